#pragma once
// The parameter table and its file: DOS text lines of a dot, a key, a blank
// and a value.
#include <stdint.h>

struct ParmEntry {
    const char* key;  // null in the end row
    char* value;      // owned by the table for the life of the program
    uint16_t size;    // bytes in value, NUL included; 0: never overwritten
    uint8_t fromFile = 0;  // a line of the file set it
};

// The rows in file order, then the end row. Starts out holding the built-in
// defaults.
extern ParmEntry ParmTable[];

// The built-in dial string, shown by the usage text whatever the table holds.
extern const char kDefaultDialString[];

// Overlays the file's lines onto the table. A file that cannot be opened
// changes nothing and is not reported.
void ParmFileRead(const char* fileName, ParmEntry* table);

// Creates or truncates the file and writes one line per row, CR LF ended.
// Failures are not reported.
void ParmFileWrite(const char* fileName, const ParmEntry* table);

// The value buffer of the row with that key in `table`; null for a key the
// table does not have.
const char* ParmLookup(const ParmEntry* table, const char* key);

// The row with that key in `table`; null for a key the table does not have.
const ParmEntry* ParmRow(const ParmEntry* table, const char* key);

// ParmLookup in ParmTable.
const char* ParmValue(const char* key);

// Puts every built-in default back into ParmTable, as set by no file.
void ParmTableReset();
