#!/usr/bin/env bash
# scripts_test.sh SCRIPTS_DIR: each script answers --help with its usage and
# runs nothing; scripts/fuzz refuses a duration that is not a whole number of
# seconds above 0, scripts/test any argument, scripts/run a file name DOS
# cannot hold, each before building. Every program a script could start
# (cmake, dosbox, apt-get ...) is replaced by one that leaves a mark.
set -uo pipefail
scripts=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/horalink-scripts-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in cmake ctest dosbox apt-get sudo clang++ clang++-14 gnuplot unshare timeout; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/ran"\nexit 99\n' "$tool" "$work" > "$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done
export PATH="$work/bin:$PATH"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for path in "$scripts"/*; do
    name=$(basename "$path")
    [ -x "$path" ] || continue
    rm -f "$work/ran"
    out=$(cd "$work" && "$path" --help 2>&1)
    status=$?
    [ "$status" = 0 ] || fail "$name --help: status $status"
    grep -q -- "$name" <<<"$out" || fail "$name --help does not show how to call $name: $out"
    [ ! -e "$work/ran" ] || fail "$name --help ran $(cat "$work/ran")"
done

# A bad argument: status 2, a message naming the script, nothing run.
refused() {
    local want=$1
    shift
    rm -f "$work/ran"
    local out status
    out=$(cd "$work" && "$@" 2>&1 >/dev/null)
    status=$?
    [ "$status" = 2 ] || fail "$*: status $status, not 2 ($out)"
    grep -q -- "$want" <<<"$out" || fail "$*: no '$want' in: $out"
    [ ! -e "$work/ran" ] || fail "$* ran $(cat "$work/ran")"
}
for seconds in 0 00 -5 abc 1.5 1e3 " " "" "+3" "3s"; do
    refused "scripts/fuzz: the duration must be" "$scripts/fuzz" "$seconds"
done
refused "scripts/fuzz: the duration must be" "$scripts/fuzz" 10 20
refused "scripts/test: no arguments" "$scripts/test" --sanitize
refused "scripts/run: averylongname.cfg: DOS needs" "$scripts/run" averylongname.cfg
refused "scripts/run: my.config: DOS needs" "$scripts/run" my.config

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all scripts behave"
