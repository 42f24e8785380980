#pragma once
// The driver's tests stop at the run sequence: a stand-in records that the
// driver got there and what the settings were at that moment.
#include "config/settings.h"

struct RunSequenceRecord {
    int calls;
    int result;                // what the stand-in returns
    Settings settings;         // gSettings at the last call
    bool environmentReleased;  // DOS had the environment back by then
    int heapPeakBlocks;        // the most heap blocks held at once until then
};

extern RunSequenceRecord gRunSequenceRecord;
