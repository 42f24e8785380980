#pragma once
// The parameter table and its file: DOS text lines of a dot, a key, a blank
// and a value.
#include <stdint.h>

struct ParmEntry {
    const char* key;  // null in the end row
    char* value;      // owned by the table for the life of the program
    uint16_t size;    // bytes in value, NUL included; 0: never overwritten
};

// The rows in file order, then the end row. Holds the built-in defaults
// once ParmTableReset has run (the program calls it first); before that
// every value but the comment is empty.
extern ParmEntry ParmTable[];

// The built-in dial string, shown by the usage text whatever the table holds.
extern const char kDefaultDialString[];

// Overlays the file's lines onto the table. A file that cannot be opened
// changes nothing and is not reported.
void ParmFileRead(const char* fileName, ParmEntry* table);

// The rows a default file holds. Keys added since (after these rows) are
// read like any other but not written, so that the file /w writes stays
// the one that every version writes and reads.
const uint16_t kWrittenRows = 10;

// Creates or truncates the file and writes one line per row, CR LF ended.
// Failures are not reported.
void ParmFileWrite(const char* fileName, const ParmEntry* table);

// The value buffer of the row with that key in `table`; null for a key the
// table does not have.
const char* ParmLookup(const ParmEntry* table, const char* key);

// ParmLookup in ParmTable.
const char* ParmValue(const char* key);

// Puts every built-in default back into ParmTable.
void ParmTableReset();
