// Stands in for the run sequence, so that start-up can be tested without a
// port, a modem or a time service. The seam is the link: this definition is
// in the test program, app/runsequence.cpp's is in the hl_app archive and is
// never pulled in (tests/app/CMakeLists.txt).
#include "app/runsequence.h"
#include "tests/app/runsequence_stub.h"

#include "platform/sim/machine.h"

RunSequenceRecord gRunSequenceRecord = {0, 1, {}, false, 0};

int RunSequence() {
    gRunSequenceRecord.calls++;
    gRunSequenceRecord.settings = gSettings;
    gRunSequenceRecord.environmentReleased = sim::Machine::Current().environmentReleased;
    gRunSequenceRecord.heapPeakBlocks = sim::Machine::Current().HeapPeakBlocks();
    return gRunSequenceRecord.result;
}
