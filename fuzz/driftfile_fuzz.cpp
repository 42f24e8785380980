// Any bytes as the clocks' state file, read through the simulated PC's disk.
// The status must be the one the file's first line and size call for; a
// state read must lie within the rule's limits, be written again and read
// back the same; any other status leaves the state clear.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "config/parmfile.h"
#include "drift/driftfile.h"
#include "fuzz/check.h"
#include "fuzz/diskinput.h"
#include "fuzz/parmlines.h"
#include "platform/sim/machine.h"
#include "tests/support/driftstate.h"

namespace {

sim::Machine* gMachine;

// The calendar's last second: 17 September 2069 23:59:59.
constexpr uint32_t kLastSecond = 32768u * 86400 - 1;

bool TimeInRange(const DriftTime& t) {
    // The "never" mark must come with 0 ms. Any other time may run to second 2831155199 and 999
    // ms, the last one allowed.
    return t.seconds == kDriftNever ? t.ms == 0 : t.seconds <= kLastSecond && t.ms <= 999;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // libFuzzer calls this once before the first input, so one machine and its folder serve all
    // inputs.
    gMachine = fuzz::MachineWithDisk();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file(reinterpret_cast<const char*>(data), size);
    fuzz::WriteInput("HORALINK.DRF", file);
    // The machine outlives each input, and the check below needs a console holding this read's
    // output alone.
    gMachine->console.clear();
    DriftState cleared;
    DriftStateClear(&cleared);
    DriftState state;
    // The fill makes a field the reader leaves unwritten differ from a cleared one, so a failed
    // read that does not clear the state shows up.
    memset(&state, 0x5A, sizeof state);
    int16_t read = DriftFileRead("HORALINK.DRF", &state);

    FUZZ_CHECK(gMachine->LiveBlocks() == 0, "the reader left %d heap blocks",
               gMachine->LiveBlocks());
    FUZZ_CHECK(gMachine->OpenFiles() == 0, "the reader left %d files open", gMachine->OpenFiles());
    FUZZ_CHECK(gMachine->console.empty(), "the reader said %s",
               fuzz::Quoted(gMachine->console).c_str());

    const std::vector<std::string> lines = fuzz::Pieces(file);
    int16_t expected = kDriftFileRead;
    // Size goes before the first line: a text over the limit must be unreadable even if its first
    // line is foreign too. A text without lines keeps kDriftFileRead.
    if (fuzz::TextBytes(file) > kParmFileMax) {
        expected = kDriftFileUnreadable;
    } else if (!lines.empty() && lines[0] != kDriftFileMark) {
        expected = kDriftFileForeign;
    }
    if (expected != kDriftFileRead || read != kDriftFileRead) {
        // Only the size and the first line are judged here, so where both fit, kDriftFileMalformed
        // is accepted as well: the reader may refuse a later line. Where either does not fit, the
        // status must match exactly.
        FUZZ_CHECK(read == expected || (expected == kDriftFileRead && read == kDriftFileMalformed),
                   "status %d, expected %d; first line %s", read, expected,
                   lines.empty() ? "none" : fuzz::Quoted(lines[0]).c_str());
        FUZZ_CHECK(SameDriftState(state, cleared), "status %d left a state", read);
        return 0;
    }

    for (int c = 0; c < kDriftClocks; c++) {
        const DriftClock& k = state.clock[c];
        FUZZ_CHECK(TimeInRange(k.set), "clock %d set at %u.%u", c, k.set.seconds, k.set.ms);
        FUZZ_CHECK(k.offsetMs >= -kDriftMostOffsetMs && k.offsetMs <= kDriftMostOffsetMs,
                   "clock %d offset %d", c, k.offsetMs);
        FUZZ_CHECK(k.ratePpb >= -kDriftMostRate && k.ratePpb <= kDriftMostRate, "clock %d rate %d",
                   c, k.ratePpb);
        FUZZ_CHECK(k.sets <= kDriftMostSets, "clock %d sets %u", c, k.sets);
        // A counted set needs its time. The reverse passes: a clock may have a time while sets is
        // 0.
        FUZZ_CHECK(k.sets == 0 || k.set.seconds != kDriftNever, "clock %d: %u sets, never set", c,
                   k.sets);
    }
    FUZZ_CHECK(TimeInRange(state.corrected), "corrected at %u.%u", state.corrected.seconds,
               state.corrected.ms);

    // From here the state is known to be within the limits, so the writer must accept it, and the
    // second read must give the same state.
    FUZZ_CHECK(DriftFileWrite("AGAIN.DRF", &state) == kDriftFileWritten, "not written again");
    DriftState again;
    FUZZ_CHECK(DriftFileRead("AGAIN.DRF", &again) == kDriftFileRead, "not read again");
    FUZZ_CHECK(SameDriftState(state, again), "read again as another state");
    // Counted after the write and the second read, so a handle left by either one fails here.
    FUZZ_CHECK(gMachine->OpenFiles() == 0, "the writer left %d files open", gMachine->OpenFiles());
    return 0;
}
