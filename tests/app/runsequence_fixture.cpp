// Stands in for the run sequence, so that start-up can be tested without a
// port, a modem or a time service.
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
