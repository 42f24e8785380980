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
// never overwritten.
char gComment[] = "Time Profile";
char gDialString[101];
char gHangUp[101];
char gConnectMsgs[101];
char gFailMsgs[101];
char gComPort[2];
char gTimeZone[kZoneTextMax + 1];
char gSetServer[2];
char gCharDelay[5];
char gDaylight[2];
char gRedial[3];
char gSource[6];
char gBaud[7];
char gPps[4];
char gGpsWait[5];
char gGpsOffset[5];

// The longer defaults as named arrays, so that they go with the start-up
// code that alone reads them.
HL_STARTUP_DATA const char kDefaultHangUp[] = DEFAULT_HANG_UP;
HL_STARTUP_DATA const char kDefaultConnectMsgs[] = DEFAULT_CONNECT_MSGS;
HL_STARTUP_DATA const char kDefaultFailMsgs[] = DEFAULT_FAIL_MSGS;

}  // namespace

// Each row with its built-in default.
ParmEntry ParmTable[] = {
    {"*", gComment, 0, 0, nullptr},
    {"DialString", gDialString, sizeof gDialString, kMustFit, kDefaultDialString},
    {"HangUp", gHangUp, sizeof gHangUp, kMustFit, kDefaultHangUp},
    {"ConnectMsgs", gConnectMsgs, sizeof gConnectMsgs, 0, kDefaultConnectMsgs},
    {"FailMsgs", gFailMsgs, sizeof gFailMsgs, 0, kDefaultFailMsgs},
    {"ComPort", gComPort, sizeof gComPort, 0, "1"},
    {"TimeZone", gTimeZone, sizeof gTimeZone, kMustFit, "-5"},
    {"SetServer", gSetServer, sizeof gSetServer, 0, "n"},
    {"CharDelay", gCharDelay, sizeof gCharDelay, 0, "0"},
    {"Daylight", gDaylight, sizeof gDaylight, 0, "n"},
    {"Redial", gRedial, sizeof gRedial, 0, "0"},
    // A GPS receiver instead of the modem. Cut, a value could read as
    // another: refused instead.
    {"Source", gSource, sizeof gSource, kMustFit, "modem"},
    {"Baud", gBaud, sizeof gBaud, kMustFit, ""},
    {"Pps", gPps, sizeof gPps, kMustFit, "n"},
    {"GpsWait", gGpsWait, sizeof gGpsWait, kMustFit, "60"},
    {"GpsOffset", gGpsOffset, sizeof gGpsOffset, kMustFit, "0"},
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
    const char* mark;     // what the first line must be, until it has come
    bool foreign;         // the first line was not the mark
};

HL_STARTUP void EndLine(LineReader* r, ParmEntry* table) {
    r->text[r->length] = '\0';
    if (r->mark != nullptr) {
        r->foreign = !TextEqual(r->text, r->mark);
        r->mark = nullptr;
    } else {
        TakeLine(r->text, table);
    }
    r->length = 0;
}

HL_STARTUP void Append(LineReader* r, char c, ParmEntry* table) {
    if (r->length == kPieceMax) EndLine(r, table);
    r->text[r->length++] = c;
}

}  // namespace

namespace {

// The reader's refusals, in the start-up section with it.
HL_STARTUP_DATA const char kTooLarge[] = "%s is too large\n";
HL_STARTUP_DATA const char kDevice[] = "%s is a device\n";

// The open file's lines onto the table: kParmFileRead, kParmFileTooLarge
// or kParmFileForeign. Out of line: its buffers would otherwise stay on the
// stack for the whole run.
HL_STARTUP __attribute__((noinline)) int16_t ReadLines(int handle, ParmEntry* table,
                                                       const char* firstLine) {
    LineReader r;
    r.length = 0;
    r.carriageReturn = false;
    r.mark = firstLine;
    r.foreign = false;
    uint8_t chunk[kChunkSize];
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
        if (!ended && total > kParmFileMax) return kParmFileTooLarge;
    }
    for (uint8_t m = 0; m < mark && mark < 3; m++)
        Append(&r, static_cast<char>(kByteOrderMark[m]), table);
    if (r.length > 0) EndLine(&r, table);
    return r.foreign ? kParmFileForeign : kParmFileRead;
}

}  // namespace

HL_STARTUP int16_t ParmFileLoad(const char* fileName, ParmEntry* table, const char* mark) {
    int handle = FileOpenRead(fileName);
    if (handle < 0) return kParmFileMissing;
    int16_t read = FileIsDevice(handle) ? kParmFileDevice : ReadLines(handle, table, mark);
    FileClose(handle);
    return read;
}

HL_STARTUP int16_t ParmFileRead(const char* fileName, ParmEntry* table) {
    int16_t read = ParmFileLoad(fileName, table, nullptr);
    if (read == kParmFileDevice || read == kParmFileTooLarge) {
        ConPrintf(read == kParmFileDevice ? kDevice : kTooLarge, fileName);
        return kParmFileRefused;
    }
    return read;
}

// The writer is not start-up code: the clocks' state file is written after
// the call.
namespace {

struct FileOut {
    int handle;
    uint16_t used;
    bool failed;
    char buffer[128];
};

void Flush(FileOut* out) {
    // A short count is a full disk.
    if (out->used > 0 && FileWrite(out->handle, out->buffer, out->used) != out->used) {
        out->failed = true;
    }
    out->used = 0;
}

void PutText(FileOut* out, const char* text) {
    for (; *text != '\0'; text++) {
        if (out->used == sizeof out->buffer) Flush(out);
        out->buffer[out->used++] = *text;
    }
}

}  // namespace

int16_t ParmFileWrite(const char* fileName, const ParmEntry* table) {
    return ParmFileWriteRows(fileName, table, kWrittenRows);
}

// Out of line: its buffer would otherwise stay on the start-up's stack for
// the whole run.
__attribute__((noinline)) int16_t ParmFileWriteRows(const char* fileName, const ParmEntry* table,
                                                    uint16_t rows) {
    int handle = FileCreate(fileName);
    if (handle < 0) return kParmFileNotWritten;
    FileOut out;
    out.handle = handle;
    out.used = 0;
    out.failed = false;
    for (const ParmEntry* row = table; row->key != nullptr && row - table < rows; row++) {
        PutText(&out, ".");
        PutText(&out, row->key);
        PutText(&out, " ");
        PutText(&out, row->value);
        PutText(&out, "\r\n");
    }
    Flush(&out);
    FileClose(handle);
    return out.failed ? kParmFileNotWritten : kParmFileWritten;
}
