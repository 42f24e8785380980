#!/usr/bin/env bash
# run_test.sh SCRIPTS_DIR: scripts/run gives the DOSBox run the files of the
# folder it is started from, as --sim does: that folder's HORALINK.CFG is
# read, what /w writes comes back to it, and a parameter file named by an
# absolute host path is a file, not a switch; --gps's own parameter file
# stands in only where there is none. A copy of the scripts runs
# against stand-ins: cmake that builds nothing, a HORALINK.COM and a time
# service that are placeholders, and a dosbox that acts as HORALINK would
# on the drive it is given (reads or writes the parameter file, says what
# it did), recording each DOS command line.
set -uo pipefail
scripts=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/horalink-run-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
root="$work/root"
mkdir -p "$root/scripts" "$root/build/pc" "$root/build/tools/timeservice" "$work/bin"
cp "$scripts/run" "$scripts/dosbox-run" "$scripts/install-dosbox" "$root/scripts/"
echo placeholder > "$root/build/pc/HORALINK.COM"
printf '#!/bin/sh\necho listening\nexec sleep 60\n' > "$root/build/tools/timeservice/horalink-timeservice"
chmod +x "$root/build/tools/timeservice/horalink-timeservice"

printf '#!/bin/sh\nexit 0\n' > "$work/bin/cmake"
# No private network: the run then uses the host's, which it never touches.
printf '#!/bin/sh\nexit 1\n' > "$work/bin/unshare"
cat > "$work/bin/dosbox" <<EOF
#!/usr/bin/env bash
# HORALINK as far as its parameter file goes.
conf=\$2
drive=\$(sed -n 's/^mount c "\\(.*\\)"\$/\\1/p' "\$conf")
line=\$(tr -d '\\r' < "\$drive/DOSBOXRC/RUN.BAT" | sed -n 's/ > DOSBOXRC\\\\CONSOLE.TXT\$//p')
echo "\$line" >> "$work/commands"
read -r -a args <<<"\$line"
file=HORALINK.CFG
out="\$drive/DOSBOXRC/CONSOLE.TXT"
: > "\$out"
for a in "\${args[@]:1}"; do
    case "\$a" in
        /w) printf '.TimeZone -5\\r\\n' > "\$drive/\$file"; echo "Wrote \$file" >> "\$out" ;;
        [/?]*) echo usage >> "\$out" ;;
        *) file=\$a ;;
    esac
done
if ! grep -q . "\$out"; then
    if [ -f "\$drive/\$file" ]; then
        echo "read \$file: \$(tr -d '\\r' < "\$drive/\$file")" >> "\$out"
    else
        echo "no \$file" >> "\$out"
    fi
fi
echo done > "\$drive/DOSBOXRC/DONE"
EOF
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# run FOLDER ARGUMENT...: scripts/run started in FOLDER; its output.
run() {
    local folder=$1
    shift
    (cd "$folder" && "$root/scripts/run" "$@" 2>/dev/null)
}

# The start folder's HORALINK.CFG is the one HORALINK reads.
mkdir "$work/a"
printf '.TimeZone +9\r\n' > "$work/a/HORALINK.CFG"
out=$(run "$work/a")
[ "$out" = "read HORALINK.CFG: .TimeZone +9" ] || fail "the start folder's HORALINK.CFG: $out"

# /w writes it back there.
mkdir "$work/b"
out=$(run "$work/b" /w)
[ "$out" = "Wrote HORALINK.CFG" ] || fail "/w: $out"
[ "$(cat "$work/b/HORALINK.CFG" 2>/dev/null)" = $'.TimeZone -5\r' ] ||
    fail "/w left no HORALINK.CFG in the start folder"

# A file named by absolute path is a file, read and written back.
mkdir -p "$work/c/sub"
printf '.TimeZone +3\r\n' > "$work/c/sub/my.cfg"
out=$(run "$work/b" "$work/c/sub/my.cfg")
[ "$out" = "read MY.CFG: .TimeZone +3" ] || fail "absolute path: $out"
[ "$(tail -n 1 "$work/commands")" = "HORALINK MY.CFG" ] || fail "absolute path: $(tail -n 1 "$work/commands")"
out=$(run "$work/b" "$work/c/sub/new.cfg" /w)
[ "$out" = "Wrote NEW.CFG" ] || fail "absolute path, /w: $out"
[ -f "$work/c/sub/new.cfg" ] || fail "absolute path, /w: nothing written back"

# --gps gives HORALINK the receiver's keys where the start folder has no
# HORALINK.CFG, and leaves none behind; the start folder's file wins.
mkdir "$work/d"
out=$(run "$work/d" --gps)
[ "$out" = $'read HORALINK.CFG: .Source gps\n.Pps dsr' ] || fail "--gps: $out"
[ ! -e "$work/d/HORALINK.CFG" ] || fail "--gps left its HORALINK.CFG in the start folder"
out=$(run "$work/a" --gps)
[ "$out" = "read HORALINK.CFG: .TimeZone +9" ] || fail "--gps with the start folder's file: $out"

# Switches stay switches.
for switch in /w /W /h "/?" "?" /write; do
    run "$work/b" "$switch" > /dev/null
    [ "$(tail -n 1 "$work/commands")" = "HORALINK $switch" ] ||
        fail "$switch: $(tail -n 1 "$work/commands")"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "scripts/run uses the start folder's files"
