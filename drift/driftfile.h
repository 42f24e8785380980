#pragma once
// The clocks' state file: DOS text in the parameter file's form, one value
// a line, after a first line that marks it as this program's own:
//
//   .* HoraLink drift
//   .CmosSet 2027-01-04 15:30:00.000     true UTC of the last set, or none
//   .CmosOffset 0.512                    s the clock was off then: + fast
//   .CmosRate 12.345                     ppm learned: + fast
//   .CmosSets 3                          how many rates it rests on
//   .DosSet, .DosOffset, .DosRate, .DosSets   the same for the DOS clock
//   .Corrected none                      true UTC of the last correction
// FIXME: not yet called by the program; the run and /A come next.
#include <stdint.h>

#include "drift/drift.h"

// The file's first line.
extern const char kDriftFileMark[];

// Reads the state. Its reader is the parameter file's: call it with the
// start-up code, before the port is opened. When the file is missing but a
// whole one lies under the temporary name (a power cut between the two
// steps of DriftFileWrite), that one is read. Anything but kDriftFileRead
// leaves `state` clear (DriftStateClear); nothing is printed.
const int16_t kDriftFileRead = 0;
const int16_t kDriftFileMissing = -1;     // not there
const int16_t kDriftFileUnreadable = -2;  // a device, or 32 KB or more
const int16_t kDriftFileForeign = -3;     // its first line is not the mark
const int16_t kDriftFileMalformed = -4;   // a value missing, out of its form or range
int16_t DriftFileRead(const char* fileName, DriftState* state);

// Writes the state whole under the temporary name (the file's name with
// the extension $$$), then deletes the old file and renames the new one:
// at every moment one of them is whole. kDriftFileNotWritten when the new
// file could not be written whole (a full disk: it is deleted again and the
// old one stays as it was), the old one could not be replaced (read-only),
// or the name is too long or itself ends in .$$$. Nothing is printed, and
// nothing else depends on it.
const int16_t kDriftFileWritten = 0;
const int16_t kDriftFileNotWritten = -1;
int16_t DriftFileWrite(const char* fileName, const DriftState* state);

// `fileName` with the extension $$$ into `out`: 1, or 0 when it does not
// fit in `size` bytes or is `fileName` itself.
int16_t DriftTempName(const char* fileName, char* out, uint16_t size);
