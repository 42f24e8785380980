#pragma once
// The parameter table and its file: DOS text lines of a dot, a key, a blank
// and a value.
#include <stdint.h>

struct ParmEntry {
    const char* key;      // null in the end row
    char* value;          // owned by the table for the life of the program
    uint16_t size;        // bytes in value, NUL included; 0: never overwritten
    uint8_t fit;          // kMustFit; kWasCut when the value last read was cut;
                          // kFromFile once a line of the file has set it
    const char* builtIn;  // what ParmTableReset puts in value (ParmTable only)
};

// A value of this row that does not fit its buffer is an error, not cut
// (the modem strings: cut, they lose their closing "\r").
const uint8_t kMustFit = 1;
const uint8_t kWasCut = 2;
const uint8_t kFromFile = 4;

// The rows in file order, then the end row. Holds the built-in defaults
// once ParmTableReset has run (the program calls it first); before that
// every value but the comment is empty.
extern ParmEntry ParmTable[];

// The rows' keys, spelt once: the settings look their rows up by these.
extern const char kKeyDialString[];
extern const char kKeyHangUp[];
extern const char kKeyConnectMsgs[];
extern const char kKeyFailMsgs[];
extern const char kKeyComPort[];
extern const char kKeyTimeZone[];
extern const char kKeySetServer[];
extern const char kKeyCharDelay[];
extern const char kKeyDaylight[];
extern const char kKeyRedial[];
extern const char kKeySource[];
extern const char kKeyBaud[];
extern const char kKeyPps[];
extern const char kKeyGpsWait[];
extern const char kKeyGpsOffset[];

// The built-in dial string, shown by the usage text whatever the table holds.
extern const char kDefaultDialString[];

// Overlays the file's lines onto the table. kParmFileRead read;
// kParmFileMissing the file could not be opened: nothing changed, nothing
// said (whether that matters is the caller's business); kParmFileRefused
// refused after a message: a device, or more than kParmFileMax bytes before
// a Ctrl-Z or the end.
const int16_t kParmFileRead = 0;
const int16_t kParmFileMissing = 1;
const int16_t kParmFileRefused = -1;
int16_t ParmFileRead(const char* fileName, ParmEntry* table);

// The same reading, for a file of the program's own in this form: nothing
// said, the refusal told by its status. `mark`, when not null, is what the
// file's first line must be (that line is not a row); kParmFileForeign
// when it is another (the lines are still read). A file without any
// line is not foreign.
const int16_t kParmFileDevice = -2;
const int16_t kParmFileTooLarge = -3;
const int16_t kParmFileForeign = -4;
int16_t ParmFileLoad(const char* fileName, ParmEntry* table, const char* mark);

// A character device never ends; no parameter file comes near this.
const uint16_t kParmFileMax = 32767;

// The rows a default file holds. Keys added since (after these rows) are
// read like any other but not written, so that the file /w writes stays
// the one that every version writes and reads.
const uint16_t kWrittenRows = 10;

// Creates or truncates the file and writes one line for each of the first
// `rows` rows (fewer where the table ends sooner), CR LF ended.
// kParmFileWritten, or kParmFileNotWritten when the file could not be
// created or written whole (not reported here).
const int16_t kParmFileWritten = 0;
const int16_t kParmFileNotWritten = -1;
int16_t ParmFileWriteRows(const char* fileName, const ParmEntry* table, uint16_t rows);
// The rows /w writes.
inline int16_t ParmFileWrite(const char* fileName, const ParmEntry* table) {
    return ParmFileWriteRows(fileName, table, kWrittenRows);
}

// The value buffer of the row with that key in `table`; null for a key the
// table does not have. The settings are derived from the table by key; the
// rest of the program uses the settings.
const char* ParmLookup(const ParmEntry* table, const char* key);

// The row with that key in `table`; null for a key the table does not have.
const ParmEntry* ParmRow(const ParmEntry* table, const char* key);

// ParmLookup in ParmTable.
const char* ParmValue(const char* key);

// Puts every built-in default back into ParmTable.
void ParmTableReset();
