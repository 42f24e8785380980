// The parameter table, its reader and its writer.
#include "config/parmfile.h"

#include "config/zonerule.h"
#include "platform/crt.h"

// 127.0.0.1 port 1995: DOSBox's emulated modem dials a twelve-digit IPv4
// address followed by the TCP port, which reaches the local time service.
#define DEFAULT_DIAL_STRING "\\dATQ0V1S11=50S12=3&C1&D2L1 DT 1270000000011995\\r\\6"
#define DEFAULT_HANG_UP "\\6+++\\6ATH\\r\\9"
#define DEFAULT_CONNECT_MSGS "/CONNECT/"
#define DEFAULT_FAIL_MSGS "/NO CARRIER/BUSY/NO DIALTONE/ERROR/"

HL_STARTUP_DATA const char kDefaultDialString[] = DEFAULT_DIAL_STRING;

namespace {

// The values live in uninitialised memory: ParmTableReset copies the
// defaults in at start-up, so that the image holds each default once, in
// its compact text, and not again in a 101-byte buffer. The comment row is
// never overwritten. The modem strings and the answer lists are read for
// the whole run (the settings point at them); the other values only by the
// derivation of the settings, so they lie in the start-up section with the
// table, where the heap reuses them.
HL_STARTUP_VAR char gComment[] = "Time Profile";
char gDialString[101];
char gHangUp[101];
char gConnectMsgs[101];
char gFailMsgs[101];
HL_STARTUP_VAR char gComPort[2];
HL_STARTUP_VAR char gTimeZone[kZoneTextMax + 1];
HL_STARTUP_VAR char gSetServer[2];
HL_STARTUP_VAR char gCharDelay[5];
HL_STARTUP_VAR char gDaylight[2];
HL_STARTUP_VAR char gRedial[3];
HL_STARTUP_VAR char gSource[6];
HL_STARTUP_VAR char gBaud[7];
HL_STARTUP_VAR char gPps[4];
HL_STARTUP_VAR char gGpsWait[5];
HL_STARTUP_VAR char gGpsOffset[5];

// The longer defaults as named arrays, so that they go with the start-up
// code that alone reads them.
HL_STARTUP_DATA const char kDefaultHangUp[] = DEFAULT_HANG_UP;
HL_STARTUP_DATA const char kDefaultConnectMsgs[] = DEFAULT_CONNECT_MSGS;
HL_STARTUP_DATA const char kDefaultFailMsgs[] = DEFAULT_FAIL_MSGS;

HL_STARTUP_DATA const char kCommentKey[] = "*";

}  // namespace

HL_STARTUP_DATA const char kKeyDialString[] = "DialString";
HL_STARTUP_DATA const char kKeyHangUp[] = "HangUp";
HL_STARTUP_DATA const char kKeyConnectMsgs[] = "ConnectMsgs";
HL_STARTUP_DATA const char kKeyFailMsgs[] = "FailMsgs";
HL_STARTUP_DATA const char kKeyComPort[] = "ComPort";
HL_STARTUP_DATA const char kKeyTimeZone[] = "TimeZone";
HL_STARTUP_DATA const char kKeySetServer[] = "SetServer";
HL_STARTUP_DATA const char kKeyCharDelay[] = "CharDelay";
HL_STARTUP_DATA const char kKeyDaylight[] = "Daylight";
HL_STARTUP_DATA const char kKeyRedial[] = "Redial";
HL_STARTUP_DATA const char kKeySource[] = "Source";
HL_STARTUP_DATA const char kKeyBaud[] = "Baud";
HL_STARTUP_DATA const char kKeyPps[] = "Pps";
HL_STARTUP_DATA const char kKeyGpsWait[] = "GpsWait";
HL_STARTUP_DATA const char kKeyGpsOffset[] = "GpsOffset";

// A row a key, in file order: the key, its value's buffer (above) and size,
// whether a longer value is refused, and its built-in default, written here
// only: the built-in settings are derived from these texts (settings.h).
// Only the start-up reads and writes it.
HL_STARTUP_VAR ParmEntry ParmTable[] = {
    {kCommentKey, gComment, 0, 0, nullptr},
    {kKeyDialString, gDialString, sizeof gDialString, kMustFit, kDefaultDialString},
    {kKeyHangUp, gHangUp, sizeof gHangUp, kMustFit, kDefaultHangUp},
    {kKeyConnectMsgs, gConnectMsgs, sizeof gConnectMsgs, 0, kDefaultConnectMsgs},
    {kKeyFailMsgs, gFailMsgs, sizeof gFailMsgs, 0, kDefaultFailMsgs},
    {kKeyComPort, gComPort, sizeof gComPort, 0, "1"},
    {kKeyTimeZone, gTimeZone, sizeof gTimeZone, kMustFit, "-5"},
    {kKeySetServer, gSetServer, sizeof gSetServer, 0, "n"},
    {kKeyCharDelay, gCharDelay, sizeof gCharDelay, 0, "0"},
    {kKeyDaylight, gDaylight, sizeof gDaylight, 0, "n"},
    {kKeyRedial, gRedial, sizeof gRedial, 0, "0"},
    // A GPS receiver instead of the modem. Cut, a value could read as
    // another: refused instead.
    {kKeySource, gSource, sizeof gSource, kMustFit, "modem"},
    // Empty: the source's rate (1200 bit/s with the modem, 4800 with a
    // receiver); the same from a line of the file is refused.
    {kKeyBaud, gBaud, sizeof gBaud, kMustFit, ""},
    {kKeyPps, gPps, sizeof gPps, kMustFit, "n"},
    {kKeyGpsWait, gGpsWait, sizeof gGpsWait, kMustFit, "60"},
    {kKeyGpsOffset, gGpsOffset, sizeof gGpsOffset, kMustFit, "0"},
    {nullptr, nullptr, 0, 0, nullptr},
};

HL_STARTUP void ParmTableReset() {
    for (ParmEntry* row = ParmTable; row->key != nullptr; row++) {
        if (row->size == 0) continue;
        uint16_t n = TextLength(row->builtIn) + 1;
        if (n > row->size) n = row->size;
        CopyBytes(row->value, row->builtIn, n);
        row->value[row->size - 1] = '\0';
        row->fit &= kMustFit;
    }
}

HL_STARTUP const ParmEntry* ParmRow(const ParmEntry* table, const char* key) {
    if (key == nullptr) return nullptr;
    for (const ParmEntry* row = table; row->key != nullptr; row++) {
        if (TextEqual(row->key, key)) return row;
    }
    return nullptr;
}

HL_STARTUP const char* ParmLookup(const ParmEntry* table, const char* key) {
    const ParmEntry* row = ParmRow(table, key);
    return row == nullptr ? nullptr : row->value;
}

const char* ParmValue(const char* key) { return ParmLookup(ParmTable, key); }

namespace {

constexpr uint16_t kPieceMax = 254;  // characters handled as one line
constexpr uint16_t kChunkSize = 128;
static_assert(kParmFileMax + kChunkSize <= 0xFFFF, "the count of bytes read fits");
constexpr uint8_t kCtrlZ = 0x1A;
// What host editors that save UTF-8 with a mark put first.
HL_STARTUP_DATA const uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// `line` is NUL-terminated; a NUL inside it ends the text there, as it
// would for any C string.
HL_STARTUP void TakeLine(char* line, ParmEntry* table) {
    if (line[0] != '.' || line[1] == '*') return;
    char* blank = line + 1;
    while (*blank != '\0' && *blank != ' ') blank++;
    if (*blank == '\0') return;
    *blank = '\0';
    const char* key = line + 1;
    const char* value = blank + 1;
    for (ParmEntry* row = table; row->key != nullptr; row++) {
        if (!TextEqual(row->key, key)) continue;
        if (row->size == 0) return;
        uint16_t n = TextLength(value) + 1;
        row->fit = static_cast<uint8_t>((row->fit & kMustFit) | kFromFile);
        if (n > row->size) {
            n = row->size;
            row->fit |= kWasCut;
        }
        CopyBytes(row->value, value, n);
        row->value[row->size - 1] = '\0';
        return;
    }
}

struct LineReader {
    char text[kPieceMax + 2];
    uint16_t length;
    bool carriageReturn;  // the line just ended with CR: an LF now ends nothing
};

HL_STARTUP void EndLine(LineReader* r, ParmEntry* table) {
    r->text[r->length] = '\0';
    TakeLine(r->text, table);
    r->length = 0;
}

HL_STARTUP void Append(LineReader* r, char c, ParmEntry* table) {
    if (r->length == kPieceMax) EndLine(r, table);
    r->text[r->length++] = c;
}

}  // namespace

namespace {

// The open file's lines onto the table; the refusal to print, or null. Out
// of line: its buffers would otherwise stay on the stack for the whole run.
// The reader's refusals, in the start-up section with it.
HL_STARTUP_DATA const char kTooLarge[] = "%s is too large\n";
HL_STARTUP_DATA const char kDevice[] = "%s is a device\n";

HL_STARTUP const char* ReadLines(int handle, ParmEntry* table) {
    // In the start-up section, which the heap reuses, rather than on the
    // main stack, which the deepest calls of all size.
    HL_STARTUP_VAR static LineReader r;
    r.length = 0;
    r.carriageReturn = false;
    HL_STARTUP_VAR static uint8_t chunk[kChunkSize];
    bool ended = false;
    uint16_t total = 0;
    // How much of a UTF-8 byte-order mark the file has begun with; 3 once
    // it is past, or once the file showed it has none.
    uint8_t mark = 0;
    while (!ended) {
        int got = FileRead(handle, chunk, kChunkSize);
        if (got <= 0) break;
        total = static_cast<uint16_t>(total + got);
        for (int i = 0; i < got; i++) {
            uint8_t b = chunk[i];
            if (mark < 3) {
                if (b == kByteOrderMark[mark]) {
                    mark++;
                    continue;
                }
                for (uint8_t m = 0; m < mark; m++)
                    Append(&r, static_cast<char>(kByteOrderMark[m]), table);
                mark = 3;
            }
            if (b == kCtrlZ) {
                ended = true;
                break;
            }
            // CR, LF and CR LF each end a line: old Mac editors and some DOS
            // tools write CR alone, and no value holds a raw CR (a modem
            // string writes it as \r).
            bool pair = r.carriageReturn && b == '\n';
            r.carriageReturn = b == '\r';
            if (pair) continue;
            if (b == '\n' || b == '\r') {
                EndLine(&r, table);
            } else {
                Append(&r, static_cast<char>(b), table);
            }
        }
        // Every read takes at least a byte, so this ends whatever it is.
        if (!ended && total > kParmFileMax) return kTooLarge;
    }
    for (uint8_t m = 0; m < mark && mark < 3; m++)
        Append(&r, static_cast<char>(kByteOrderMark[m]), table);
    if (r.length > 0) EndLine(&r, table);
    return nullptr;
}

}  // namespace

namespace {

// Whether the open file's first line is `mark` as the reader sees lines
// (after a byte-order mark; a NUL ends the text); a file without any line
// passes.
HL_STARTUP bool FirstLineIs(int handle, const char* mark) {
    const char* m = mark;
    uint8_t bom = 0;  // bytes of a byte-order mark so far; 3 once past it
    for (;;) {
        uint8_t b;
        const bool end = FileRead(handle, &b, 1) != 1 || b == kCtrlZ;
        if (bom < 3 && !end && b == kByteOrderMark[bom]) {
            bom++;
            continue;
        }
        // The first bytes of a mark that stops short are text.
        if (bom > 0 && bom < 3) return false;
        bom = 3;
        if (end) return m == mark || *m == '\0';
        if (b == '\r' || b == '\n' || b == '\0') return *m == '\0';
        if (b != static_cast<uint8_t>(*m)) return false;
        m++;
    }
}

}  // namespace

HL_STARTUP int16_t ParmFileLoad(const char* fileName, ParmEntry* table, const char* mark) {
    int handle = FileOpenRead(fileName);
    if (handle < 0) return kParmFileMissing;
    if (FileIsDevice(handle)) {
        FileClose(handle);
        return kParmFileDevice;
    }
    bool foreign = false;
    if (mark != nullptr) {
        foreign = !FirstLineIs(handle, mark);
        // Then from the start: the mark, a comment line, sets no row.
        FileClose(handle);
        handle = FileOpenRead(fileName);
        if (handle < 0) return kParmFileMissing;
    }
    const char* refusal = ReadLines(handle, table);
    FileClose(handle);
    if (refusal != nullptr) return kParmFileTooLarge;
    return foreign ? kParmFileForeign : kParmFileRead;
}

HL_STARTUP int16_t ParmFileRead(const char* fileName, ParmEntry* table) {
    const int16_t read = ParmFileLoad(fileName, table, nullptr);
    if (read == kParmFileDevice || read == kParmFileTooLarge) {
        ConPrintf(read == kParmFileDevice ? kDevice : kTooLarge, fileName);
        return kParmFileRefused;
    }
    return read;
}

// The writer is start-up code while only /w writes.
// FIXME: the clocks' state file is to be written after the call, which
// needs the writer out of the start-up section.
namespace {

// A written row: ".", the key, a blank, the value, CR LF.
HL_STARTUP_DATA const char kLineStart[] = ".";
HL_STARTUP_DATA const char kKeyEnd[] = " ";
HL_STARTUP_DATA const char kLineEnd[] = "\r\n";

struct FileOut {
    int handle;
    uint16_t used;
    bool failed;
    char buffer[128];
};

HL_STARTUP void Flush(FileOut* out) {
    // A short count is a full disk.
    if (out->used > 0 && FileWrite(out->handle, out->buffer, out->used) != out->used) {
        out->failed = true;
    }
    out->used = 0;
}

HL_STARTUP void PutText(FileOut* out, const char* text) {
    for (; *text != '\0'; text++) {
        if (out->used == sizeof out->buffer) Flush(out);
        out->buffer[out->used++] = *text;
    }
}

}  // namespace

HL_STARTUP int16_t ParmFileWriteRows(const char* fileName, const ParmEntry* table, uint16_t rows) {
    int handle = FileCreate(fileName);
    if (handle < 0) return kParmFileNotWritten;
    FileOut out;
    out.handle = handle;
    out.used = 0;
    out.failed = false;
    for (const ParmEntry* row = table; row->key != nullptr && row - table < rows; row++) {
        PutText(&out, kLineStart);
        PutText(&out, row->key);
        PutText(&out, kKeyEnd);
        PutText(&out, row->value);
        PutText(&out, kLineEnd);
    }
    Flush(&out);
    FileClose(handle);
    return out.failed ? kParmFileNotWritten : kParmFileWritten;
}
