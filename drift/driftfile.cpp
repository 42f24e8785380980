// The clocks' state file, read and written as a parameter table of its own.
#include "drift/driftfile.h"

#include "config/calendar.h"
#include "config/parmfile.h"
#include "drift/drifttext.h"
#include "platform/crt.h"
#include "platform/dos.h"

const char kDriftFileMark[] = ".* HoraLink drift";

namespace {

// The rows in file order; a clock's four rows follow each other.
enum Row : uint8_t {
    kMarkRow,
    kCmosSet,
    kCmosOffset,
    kCmosRate,
    kCmosSets,
    kDosSet,
    kDosOffset,
    kDosRate,
    kDosSets,
    kCorrected,
    kRowCount
};
constexpr uint8_t kClockRows = kDosSet - kCmosSet;

struct RowForm {
    const char* key;
    uint8_t size;  // the longest value's characters and its NUL
};

// "2027-01-04 15:30:00.000", "-999999.999", "-500.000", "9999".
constexpr uint8_t kTimeSize = 24;
constexpr uint8_t kOffsetSize = 12;
constexpr uint8_t kRateSize = 9;
constexpr uint8_t kSetsSize = 5;

const RowForm kRows[kRowCount] = {
    {"*", sizeof "HoraLink drift"}, {"CmosSet", kTimeSize},  {"CmosOffset", kOffsetSize},
    {"CmosRate", kRateSize},        {"CmosSets", kSetsSize}, {"DosSet", kTimeSize},
    {"DosOffset", kOffsetSize},     {"DosRate", kRateSize},  {"DosSets", kSetsSize},
    {"Corrected", kTimeSize},
};
constexpr uint16_t kTextBytes =
    sizeof "HoraLink drift" + 3 * kTimeSize + 2 * (kOffsetSize + kRateSize + kSetsSize);

// The table and the buffers its values live in.
struct Rows {
    ParmEntry row[kRowCount + 1];
    char text[kTextBytes];
};

void MakeRows(Rows* r) {
    char* p = r->text;
    for (uint8_t i = 0; i < kRowCount; i++) {
        // Every value must fit: a cut one would read as another.
        r->row[i] = {kRows[i].key, p, kRows[i].size, kMustFit, nullptr};
        p[0] = '\0';
        p += kRows[i].size;
    }
    r->row[kRowCount] = {nullptr, nullptr, 0, 0, nullptr};
}

}  // namespace

int16_t DriftTempName(const char* fileName, char* out, uint16_t size) {
    uint16_t n = TextLength(fileName);
    // The extension starts at the last dot of the name, not of a folder.
    uint16_t base = n;
    for (uint16_t i = n; i > 0; i--) {
        const char c = fileName[i - 1];
        if (c == '\\' || c == '/' || c == ':') break;
        if (c == '.') {
            base = i - 1;
            break;
        }
    }
    if (base + sizeof ".$$$" > size) return 0;
    CopyBytes(out, fileName, base);
    CopyBytes(out + base, ".$$$", sizeof ".$$$");
    return !TextEqual(out, fileName);
}

namespace {

// ---- Reading: with the start-up code, as the parameter file's reader.

HL_STARTUP bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `count` digits at `p` as a number; -1 when one is not a digit.
HL_STARTUP int16_t Digits(const char* p, uint8_t count) {
    int16_t v = 0;
    for (uint8_t i = 0; i < count; i++) {
        if (!IsDigit(p[i])) return -1;
        v = static_cast<int16_t>(v * 10 + (p[i] - '0'));
    }
    return v;
}

// "none", or "YYYY-MM-DD hh:mm:ss.mmm" of a real instant of 1980 to 2069.
HL_STARTUP bool ReadTime(const char* text, DriftTime* time) {
    if (TextEqual(text, "none")) {
        time->seconds = kDriftNever;
        time->ms = 0;
        return true;
    }
    if (TextLength(text) != kTimeSize - 1 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.')
        return false;
    return DriftTimeOf(Digits(text, 4), Digits(text + 5, 2), Digits(text + 8, 2),
                       Digits(text + 11, 2), Digits(text + 14, 2), Digits(text + 17, 2),
                       Digits(text + 20, 3), time) != 0;
}

// An optional "-", one to six digits, then "." and exactly `decimals`
// digits (none and no dot for 0): in thousandths (units for 0), at most
// `most` either way.
HL_STARTUP bool ReadFixed(const char* text, uint8_t decimals, int32_t most, int32_t* value) {
    const bool negative = *text == '-';
    const char* p = text + negative;
    int32_t v = 0;
    uint8_t whole = 0;
    for (; IsDigit(*p) && whole < 7; p++, whole++) v = v * 10 + (*p - '0');
    if (whole == 0 || whole > 6) return false;
    if (decimals > 0) {
        if (*p++ != '.') return false;
        for (uint8_t i = 0; i < decimals; i++, p++) {
            if (!IsDigit(*p)) return false;
            v = v * 10 + (*p - '0');
        }
    }
    if (*p != '\0' || v > most) return false;
    *value = negative ? -v : v;
    return true;
}

HL_STARTUP bool ReadClock(const Rows* r, uint8_t first, DriftClock* clock) {
    int32_t sets;
    if (!ReadTime(r->row[first].value, &clock->set) ||
        !ReadFixed(r->row[first + 1].value, 3, kDriftMostOffsetMs, &clock->offsetMs) ||
        !ReadFixed(r->row[first + 2].value, 3, kDriftMostRate, &clock->ratePpb) ||
        !ReadFixed(r->row[first + 3].value, 0, kDriftMostSets, &sets) || sets < 0)
        return false;
    clock->sets = static_cast<uint16_t>(sets);
    // A rate rests on sets.
    return sets == 0 || clock->set.seconds != kDriftNever;
}

HL_STARTUP int16_t Load(const char* fileName, DriftState* state) {
    Rows r;
    MakeRows(&r);
    switch (ParmFileLoad(fileName, r.row, kDriftFileMark)) {
    case kParmFileRead: break;
    case kParmFileMissing: return kDriftFileMissing;
    case kParmFileForeign: return kDriftFileForeign;
    default: return kDriftFileUnreadable;
    }
    for (uint8_t i = kCmosSet; i < kRowCount; i++) {
        if ((r.row[i].fit & kFromFile) == 0 || (r.row[i].fit & kWasCut) != 0)
            return kDriftFileMalformed;
    }
    DriftState read;
    if (!ReadClock(&r, kCmosSet, &read.clock[kDriftCmos]) ||
        !ReadClock(&r, kCmosSet + kClockRows, &read.clock[kDriftDos]) ||
        !ReadTime(r.row[kCorrected].value, &read.corrected))
        return kDriftFileMalformed;
    *state = read;
    return kDriftFileRead;
}

}  // namespace

HL_STARTUP int16_t DriftFileRead(const char* fileName, DriftState* state) {
    DriftStateClear(state);
    const int16_t read = Load(fileName, state);
    if (read != kDriftFileMissing) return read;
    char temp[80];
    if (DriftTempName(fileName, temp, sizeof temp) && Load(temp, state) == kDriftFileRead)
        return kDriftFileRead;
    return kDriftFileMissing;
}

namespace {

// ---- Writing: after the call, so not start-up code.

void WriteTime(char* out, uint8_t size, DriftTime t) {
    DriftText text;
    DriftTextStart(&text, out, size);
    if (t.seconds == kDriftNever) {
        DriftTextPut(&text, "none");
        return;
    }
    int16_t year, month, day;
    DayToDate(static_cast<int16_t>(t.seconds / kSecondsPerDay), &month, &day, &year);
    const uint32_t s = t.seconds % kSecondsPerDay;
    DriftTextNumber(&text, static_cast<uint32_t>(year), 4);
    DriftTextPut(&text, "-");
    DriftTextNumber(&text, static_cast<uint32_t>(month), 2);
    DriftTextPut(&text, "-");
    DriftTextNumber(&text, static_cast<uint32_t>(day), 2);
    DriftTextPut(&text, " ");
    DriftTextNumber(&text, s / 3600, 2);
    DriftTextPut(&text, ":");
    DriftTextNumber(&text, s / 60 % 60, 2);
    DriftTextPut(&text, ":");
    DriftTextNumber(&text, s % 60, 2);
    DriftTextPut(&text, ".");
    DriftTextNumber(&text, t.ms, 3);
}

void WriteFixed(char* out, uint8_t size, int32_t v) {
    const uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    DriftText text;
    DriftTextStart(&text, out, size);
    if (v < 0) DriftTextPut(&text, "-");
    DriftTextNumber(&text, m / 1000, 1);
    DriftTextPut(&text, ".");
    DriftTextNumber(&text, m % 1000, 3);
}

void WriteClock(Rows* r, uint8_t first, const DriftClock* clock) {
    WriteTime(r->row[first].value, kTimeSize, clock->set);
    WriteFixed(r->row[first + 1].value, kOffsetSize, clock->offsetMs);
    WriteFixed(r->row[first + 2].value, kRateSize, clock->ratePpb);
    DriftText sets;
    DriftTextStart(&sets, r->row[first + 3].value, kSetsSize);
    DriftTextNumber(&sets, clock->sets, 1);
}

}  // namespace

int16_t DriftFileWrite(const char* fileName, const DriftState* state) {
    char temp[80];
    if (!DriftTempName(fileName, temp, sizeof temp)) return kDriftFileNotWritten;
    Rows r;
    MakeRows(&r);
    CopyBytes(r.row[kMarkRow].value, kDriftFileMark + 3, sizeof "HoraLink drift");
    WriteClock(&r, kCmosSet, &state->clock[kDriftCmos]);
    WriteClock(&r, kDosSet, &state->clock[kDriftDos]);
    WriteTime(r.row[kCorrected].value, kTimeSize, state->corrected);
    if (ParmFileWriteRows(temp, r.row, kRowCount) != kParmFileWritten) {
        DosDeleteFile(temp);
        return kDriftFileNotWritten;
    }
    // DOS renames onto no file: the old one goes first. A power cut between
    // the two leaves the new one whole under the temporary name, where the
    // reader looks.
    DosDeleteFile(fileName);
    if (DosRenameFile(temp, fileName) == 0) return kDriftFileWritten;
    // The old file could not be deleted (read-only): the new one goes.
    // Without an old one, the new one stays for the reader.
    int old = FileOpenRead(fileName);
    if (old >= 0) {
        FileClose(old);
        DosDeleteFile(temp);
    }
    return kDriftFileNotWritten;
}
