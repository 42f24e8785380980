// Time mark reception on the simulated PC over any byte stream from the
// service.
//
// Input, front to back:
//   zone offset: one signed byte, in quarter hours
//   flags: 01h COM2 instead of COM1; bits 1-5 the ticks that the bytes
//          have to pile up in the receive ring before reception starts
//   the rest: the service's bytes (see fuzz::ReadScript)
//
// Beside the rules that hold for every stream (result, echo shown as text,
// marker after a line that converts, time limits, machine restored), a
// reference run of the reading rules over the bytes' arrival times gives the
// exact outcome whenever no byte arrives too close to a deadline to tell:
// among those rules, that a line is taken only one second after the line
// before it that converted.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "config/localtime.h"
#include "config/settings.h"
#include "fuzz/check.h"
#include "fuzz/serialbench.h"
#include "fuzz/timeref.h"
#include "platform/sim/machine.h"
#include "sources/reception.h"

namespace {

using fuzz::kTick;
using fuzz::Quoted;

// The program's moment is known within a band: a byte is seen up to
// kLatency after it is complete (the interrupt comes at the next platform
// call), and taking a byte costs the program up to kPerByte.
constexpr uint64_t kLatency = 512;
constexpr uint64_t kPerByte = 512;

struct Moment {
    uint64_t lo, hi;
};

// When a deadline of n ticks set at `t` falls due: the tick count is read
// once, and the deadline is due from the n + 1st timer edge after it.
Moment DueAt(Moment t, int n) {
    return {(t.lo / kTick + n + 1) * kTick, (t.hi / kTick + n + 1) * kTick + kLatency};
}

class ReferenceRun {
public:
    ReferenceRun(const std::string& bytes, const std::vector<uint64_t>& arrivals, int zone,
                 uint64_t start)
        : bytes_(bytes), arrivals_(arrivals), zone_(zone), t_{start, start} {}

    bool ambiguous = false;
    int result = 99;
    size_t taken = 0;  // bytes read
    fuzz::Fields fields = {};
    Moment end = {0, 0};

    void Run() {
        Moment deadline = DueAt(t_, 108);
        for (;;) {
            if (t_.lo >= deadline.hi) {
                Finish(-1);
                return;
            }
            if (t_.hi >= deadline.lo) return Unsure();
            std::string line;
            if (ReadLine(&line) <= 0) {
                if (ambiguous) return;
                continue;
            }
            int64_t utc;
            if (!fuzz::ReferenceUtc(line.substr(0, line.find('\0')), &utc)) continue;
            const bool trusted = havePrevious_ && utc == previous_ + 1;
            previous_ = utc;
            havePrevious_ = true;
            // A byte already there when the line is converted.
            if (i_ < bytes_.size()) {
                if (arrivals_[i_] + kLatency <= t_.lo) {
                    Take();
                    continue;
                }
                if (arrivals_[i_] <= t_.hi) return Unsure();
            }
            int n = ReadLine(&line);
            if (ambiguous) return;
            if (n == 3 && line[0] == '*' && trusted && fuzz::ReferenceLocal(utc, zone_, &fields)) {
                Finish(0);
                return;
            }
        }
    }

private:
    void Unsure() { ambiguous = true; }
    void Finish(int r) {
        result = r;
        taken = i_;
        end = t_;
    }
    void Take() {
        uint64_t a = arrivals_[i_++];
        t_.lo = (t_.lo > a ? t_.lo : a);
        t_.hi = (t_.hi > a + kLatency ? t_.hi : a + kLatency) + kPerByte;
    }
    // A line within 36 ticks and 99 bytes: its length, or -4.
    int ReadLine(std::string* line) {
        line->clear();
        Moment due = DueAt(t_, 36);
        int max = 99;
        while (max > 0) {
            if (t_.lo >= due.hi) break;
            if (t_.hi >= due.lo) {
                Unsure();
                return -4;
            }
            if (i_ >= bytes_.size() || arrivals_[i_] >= due.hi) {
                t_ = {t_.lo > due.lo ? t_.lo : due.lo, t_.hi > due.hi ? t_.hi : due.hi};
                break;
            }
            if (arrivals_[i_] + kLatency >= due.lo) {
                Unsure();
                return -4;
            }
            char c = bytes_[i_];
            Take();
            *line += c;
            max--;
            if (c == '\n') break;
        }
        if (!line->empty() && line->back() == '\n') return static_cast<int>(line->size());
        return -4;
    }

    const std::string& bytes_;
    const std::vector<uint64_t>& arrivals_;
    int zone_;
    Moment t_;
    size_t i_ = 0;
    int64_t previous_ = 0;  // the instant of the last line that converted
    bool havePrevious_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    int zone = static_cast<int8_t>(in.Byte()) * 15;
    uint8_t flags = in.Byte();
    int16_t portNumber = flags & 0x01 ? 2 : 1;
    uint64_t pileUp = ((flags >> 1) & 0x1F) * kTick;

    sim::Machine m;
    m.runTimeLimit = 0;
    ScriptedLine line;
    line.LinesOnAttach(true, true, true);
    fuzz::ReadScript(&in, &line);
    m.AttachDevice(portNumber == 1 ? COM1_BASE : COM2_BASE, &line);
    gSettings.zone = {static_cast<int16_t>(zone), static_cast<int16_t>(zone), {}, {}};

    const int16_t kPoison = -0x5A5B;
    TimeFields local = {kPoison, kPoison, kPoison, kPoison, kPoison, kPoison};
    int16_t result = 99;
    uint64_t start = 0, end = 0, charCycles = 0;
    bool finished = false;
    SerialPort* port = nullptr;
    int status = m.Run([&]() -> int {
        port = fuzz::OpenPortAndStart(&m, &line, portNumber, &charCycles);
        m.AdvanceBy(pileUp);
        start = m.Now();
        Sample sample;
        result = ReceiveTimeMark(&sample);
        // As the run takes it: in local time under the settings' zone.
        if (result == 0) UtcToLocal(&sample.utc, &gSettings.zone, &local);
        end = m.Now();
        finished = true;
        return 0;
    });
    FUZZ_CHECK(finished && status == 0, "the program ended early with status %d (%s), console %s",
               status, m.crashReason.c_str(), Quoted(m.console).c_str());

    const fuzz::Fields got = {local.year, local.month,  local.day,
                              local.hour, local.minute, local.second};

    // Only the echo of what was read, in order, each byte that is no text
    // shown as a dot.
    std::string stream = line.Bytes();
    const std::string& echo = m.console;
    FUZZ_CHECK(echo.size() <= stream.size() && fuzz::Shown(stream.substr(0, echo.size())) == echo,
               "the console shows %s, the service sent %s", Quoted(echo).c_str(),
               Quoted(stream.substr(0, echo.size() + 8)).c_str());

    FUZZ_CHECK(result == 0 || result == -1, "ReceiveTimeMark returned %d", result);
    uint64_t took = end - start;
    // An on-time marker of NIST's code read (a "*" or "#" after ") ") puts
    // reception under NIST's rules, with their 364-tick limit, which the
    // reading rules here do not model: for such a stream only the rules for
    // every stream hold.
    const bool nist =
        echo.find(") *") != std::string::npos || echo.find(") #") != std::string::npos;
    const uint64_t limit = nist ? 364 : 108;
    FUZZ_CHECK(took <= (limit + 1 + 2 * 37) * kTick + kTick / 4, "ReceiveTimeMark took %.2f ticks",
               took / double(kTick));
    if (nist) {
        FUZZ_CHECK(result == 0 || took >= 108 * kTick, "ReceiveTimeMark gave up after %.2f ticks",
                   took / double(kTick));
        fuzz::ClosePortAndCheck(&m, port);
        return 0;
    }
    if (result == -1) {
        FUZZ_CHECK(took >= 108 * kTick, "ReceiveTimeMark gave up after %.2f ticks",
                   took / double(kTick));
        const int16_t* p = &got.year;
        for (int i = 0; i < 6; i++) {
            FUZZ_CHECK(p[i] == kPoison, "ReceiveTimeMark -1 but wrote output %d", i);
        }
    } else {
        // A marker line right after a line that converts, and not one byte more.
        FUZZ_CHECK(echo.size() >= 25 && echo[echo.size() - 3] == '*' && echo.back() == '\n',
                   "ReceiveTimeMark 0 after %s, which ends in no marker line",
                   Quoted(echo).c_str());
        std::string timeLine = stream.substr(echo.size() - 25, 22);
        fuzz::Fields want;
        FUZZ_CHECK(fuzz::ReferenceTimeLine(timeLine, zone, &want),
                   "ReceiveTimeMark 0 with the marker after %s, which must not convert (zone %d)",
                   Quoted(timeLine).c_str(), zone);
        FUZZ_CHECK(memcmp(&got, &want, sizeof got) == 0,
                   "ReceiveTimeMark gave %s for %s (zone %d), expected %s", fuzz::Show(got).c_str(),
                   Quoted(timeLine).c_str(), zone, fuzz::Show(want).c_str());
    }

    std::vector<uint64_t> arrivals = line.Arrivals(charCycles);
    ReferenceRun reference(stream, arrivals, zone, start);
    reference.Run();
    if (!reference.ambiguous) {
        FUZZ_CHECK(reference.result == result && reference.taken == echo.size(),
                   "ReceiveTimeMark %d after reading %zu bytes in %.2f ticks, the reading rules "
                   "give %d after "
                   "%zu bytes; stream %s",
                   result, echo.size(), took / double(kTick), reference.result, reference.taken,
                   Quoted(stream).c_str());
        if (result == 0) {
            FUZZ_CHECK(memcmp(&got, &reference.fields, sizeof got) == 0,
                       "ReceiveTimeMark gave %s, the reading rules %s", fuzz::Show(got).c_str(),
                       fuzz::Show(reference.fields).c_str());
        }
        FUZZ_CHECK(
            end >= reference.end.lo && end <= reference.end.hi + kTick / 8,
            "ReceiveTimeMark ended %.3f ticks after its start, the reading rules give %.3f to %.3f",
            took / double(kTick), (reference.end.lo - start) / double(kTick),
            (reference.end.hi - start) / double(kTick));
    }

    fuzz::ClosePortAndCheck(&m, port);
    return 0;
}
