// Any bytes as the parameter file: read through the simulated PC's disk,
// then the settings derived. Every value must be what an independent reading
// of the line rules gives, and the settings what those values give.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "config/parmfile.h"
#include "config/settings.h"
#include "fuzz/check.h"
#include "fuzz/diskinput.h"
#include "fuzz/parmlines.h"
#include "fuzz/zoneref.h"
#include "platform/sim/machine.h"

namespace {

struct Row {
    const char* key;
    size_t size;  // buffer bytes, NUL included; 0: the comment row
};

// The table as the file format defines it, in file order.
const Row kRows[] = {
    {"*", 0},          {"DialString", 101}, {"HangUp", 101},  {"ConnectMsgs", 101},
    {"FailMsgs", 101}, {"ComPort", 2},      {"TimeZone", 61}, {"SetServer", 2},
    {"CharDelay", 5},  {"Daylight", 2},     {"Redial", 3},    {"Source", 6},
    {"Baud", 7},       {"Pps", 4},          {"GpsWait", 5},   {"GpsOffset", 5},
};
// Rows whose value must fit: a longer one is an error, not cut.
bool MustFit(size_t row) { return row == 1 || row == 2 || row == 6 || row >= 11; }
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

sim::Machine* gMachine;
std::vector<std::string> gDefaults;

// The values, whether the last value of each row was cut, and whether a
// line set it.
std::vector<std::string> ExpectedValues(const std::string& file, std::vector<bool>* cut,
                                        std::vector<bool>* set) {
    std::vector<std::string> values = gDefaults;
    cut->assign(kRowCount, false);
    set->assign(kRowCount, false);
    for (const std::string& line : fuzz::Pieces(file)) {
        if (line.size() < 1 || line[0] != '.') continue;
        if (line.size() >= 2 && line[1] == '*') continue;
        size_t blank = line.find(' ', 1);
        if (blank == std::string::npos) continue;
        std::string key = line.substr(1, blank - 1);
        std::string value = line.substr(blank + 1);
        for (size_t i = 0; i < kRowCount; i++) {
            if (kRows[i].size == 0 || key != kRows[i].key) continue;
            values[i] = value.substr(0, kRows[i].size - 1);
            (*cut)[i] = value.size() > kRows[i].size - 1;
            (*set)[i] = true;
        }
    }
    return values;
}

// Blanks and tabs, a sign, digits; kept exact in 64 bits (at most ten
// characters come), the callers take the low bits they keep.
int64_t Decimal(const std::string& text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// `text` is one of `names` (lower case), its letters in any case.
bool OneOf(const std::string& text, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        std::string lower = text;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (lower == name) return true;
    }
    return false;
}

// An optional "-", one to four digits and nothing else, from lo to hi.
bool WholeIn(const std::string& text, int lo, int hi) {
    size_t i = !text.empty() && text[0] == '-';
    size_t digits = text.size() - i;
    if (digits < 1 || digits > 4) return false;
    for (size_t k = i; k < text.size(); k++) {
        if (text[k] < '0' || text[k] > '9') return false;
    }
    int64_t v = Decimal(text);
    return v >= lo && v <= hi;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gMachine = fuzz::MachineWithDisk();

    ParmTableReset();
    for (size_t i = 0; i < kRowCount; i++) {
        const ParmEntry& e = ParmTable[i];
        FUZZ_CHECK(
            e.key != nullptr && std::string(e.key) == kRows[i].key && e.size == kRows[i].size,
            "table row %zu is not %s of size %zu", i, kRows[i].key, kRows[i].size);
        gDefaults.push_back(e.value);
    }
    FUZZ_CHECK(ParmTable[kRowCount].key == nullptr, "the table has more rows than the file format");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file(reinterpret_cast<const char*>(data), size);
    fuzz::WriteInput("p.cfg", file);
    ParmTableReset();
    gMachine->console.clear();
    int16_t read = ParmFileRead("p.cfg", ParmTable);

    FUZZ_CHECK(gMachine->LiveBlocks() == 0, "the reader left %d heap blocks",
               gMachine->LiveBlocks());
    // The handles the program opened through the simulated PC, not the
    // process's descriptors, which the fuzzing engine opens and closes too.
    FUZZ_CHECK(gMachine->OpenFiles() == 0, "the reader left %d files open", gMachine->OpenFiles());
    if (fuzz::TextBytes(file) > kParmFileMax) {
        FUZZ_CHECK(read == -1 && gMachine->console == "p.cfg is too large\n",
                   "a text of %zu bytes: result %d, console %s", fuzz::TextBytes(file), read,
                   fuzz::Quoted(gMachine->console).c_str());
        return 0;
    }
    FUZZ_CHECK(read == 0 && gMachine->console.empty(), "result %d, console %s", read,
               fuzz::Quoted(gMachine->console).c_str());

    std::vector<bool> cut;
    std::vector<bool> set;
    std::vector<std::string> expected = ExpectedValues(file, &cut, &set);
    for (size_t i = 0; i < kRowCount; i++) {
        const ParmEntry& e = ParmTable[i];
        size_t limit = e.size == 0 ? gDefaults[i].size() + 1 : e.size;
        size_t length = 0;
        while (length < limit && e.value[length] != '\0') length++;
        FUZZ_CHECK(length < limit, "%s: no NUL within its %zu bytes", kRows[i].key, limit);
        std::string got(e.value, length);
        FUZZ_CHECK(got == expected[i], "%s: value %s, expected %s", kRows[i].key,
                   fuzz::Quoted(got).c_str(), fuzz::Quoted(expected[i]).c_str());
    }

    Settings s = {};
    int16_t derived = DeriveSettings(ParmTable, &s);
    for (size_t i = 0; i < kRowCount; i++) {
        if (!MustFit(i) || !cut[i]) continue;
        const std::string message = std::string(kRows[i].key) + " is too long\n";
        FUZZ_CHECK(derived == -1 && gMachine->console == message, "%s cut: result %d, console %s",
                   kRows[i].key, derived, fuzz::Quoted(gMachine->console).c_str());
        return 0;
    }
    const std::string& comPort = expected[5];
    int16_t port = !comPort.empty() && comPort[0] == '1' ? 1 : 2;
    const std::string& daylight = expected[9];
    bool summer = !daylight.empty() && (daylight[0] == 'y' || daylight[0] == 'Y');
    // No TZ on this PC: the zone is the TimeZone value, of at most 60
    // characters; Daylight must be y, Y, n, N or empty.
    const std::string& timeZone = expected[6];
    fuzz::RefZone zone;
    bool zoneTaken = timeZone.size() <= 60 && fuzz::RefRead(timeZone, &zone);
    bool daylightTaken =
        daylight.empty() || std::string("yYnN").find(daylight[0]) != std::string::npos;
    if (!zoneTaken || !daylightTaken) {
        std::string message =
            !zoneTaken ? "Bad TimeZone: " + timeZone + "\n" : "Bad Daylight: " + daylight + "\n";
        FUZZ_CHECK(derived == -1 && gMachine->console == message,
                   "status %d and %s for TimeZone %s, Daylight %s", derived,
                   fuzz::Quoted(gMachine->console).c_str(), fuzz::Quoted(timeZone).c_str(),
                   fuzz::Quoted(daylight).c_str());
        return 0;
    }
    // The receiver's keys, in this order; the first bad one is named. Baud
    // without a line is the source's rate; an empty line is no rate.
    const char* const rates[] = {"300",   "1200",  "2400",  "4800",  "9600",
                                 "19200", "38400", "57600", "115200"};
    const uint8_t rateCodes[] = {1, 3, 4, 5, 6, 7, 8, 10, 9};
    int rate = set[12] ? -1 : (OneOf(expected[11], {"gps"}) ? 3 : 1);
    for (int r = 0; r < 9; r++) {
        if (OneOf(expected[12], {rates[r]})) rate = r;
    }
    const struct {
        const char* key;
        bool taken;
    } gpsKeys[] = {
        {"Source", OneOf(expected[11], {"modem", "gps"})},
        {"Baud", rate >= 0},
        {"Pps", OneOf(expected[13], {"n", "dcd", "cts", "dsr"})},
        {"GpsWait", WholeIn(expected[14], 1, 3600)},
        {"GpsOffset", WholeIn(expected[15], -999, 999)},
    };
    for (size_t k = 0; k < sizeof gpsKeys / sizeof gpsKeys[0]; k++) {
        if (gpsKeys[k].taken) continue;
        const std::string message =
            std::string("Bad ") + gpsKeys[k].key + ": " + expected[11 + k] + "\n";
        FUZZ_CHECK(derived == -1 && gMachine->console == message, "status %d and %s for %s %s",
                   derived, fuzz::Quoted(gMachine->console).c_str(), gpsKeys[k].key,
                   fuzz::Quoted(expected[11 + k]).c_str());
        return 0;
    }
    FUZZ_CHECK(derived == 0 && gMachine->console.empty(),
               "status %d and %s for TimeZone %s, Daylight %s", derived,
               fuzz::Quoted(gMachine->console).c_str(), fuzz::Quoted(timeZone).c_str(),
               fuzz::Quoted(daylight).c_str());
    if (summer && !zone.rule) zone.daylight = zone.standard += 60;
    int32_t delay = static_cast<int32_t>(Decimal(expected[8]));
    FUZZ_CHECK(s.portNumber == port, "port number %d, expected %d", s.portNumber, port);
    FUZZ_CHECK(s.zone.standard == zone.standard && s.zone.daylight == zone.daylight,
               "zone offsets %d and %d, expected %d and %d from %s and Daylight %s",
               s.zone.standard, s.zone.daylight, zone.standard, zone.daylight,
               fuzz::Quoted(timeZone).c_str(), fuzz::Quoted(daylight).c_str());
    FUZZ_CHECK(s.charDelay == delay, "character delay %d, expected %d from %s", s.charDelay, delay,
               fuzz::Quoted(expected[8]).c_str());
    FUZZ_CHECK(s.charDelay >= -999 && s.charDelay <= 9999, "character delay %d out of range",
               s.charDelay);
    FUZZ_CHECK(s.connectTimeLimit == 540, "connect time limit %d", s.connectTimeLimit);
    FUZZ_CHECK(s.gps == OneOf(expected[11], {"gps"}), "source %d from %s", s.gps,
               fuzz::Quoted(expected[11]).c_str());
    FUZZ_CHECK(s.speedCode == rateCodes[rate], "speed code %d from Source %s and Baud %s",
               s.speedCode, fuzz::Quoted(expected[11]).c_str(), fuzz::Quoted(expected[12]).c_str());
    FUZZ_CHECK(s.gpsWait == Decimal(expected[14]) && s.gpsOffset == Decimal(expected[15]),
               "GpsWait %d and GpsOffset %d from %s and %s", s.gpsWait, s.gpsOffset,
               fuzz::Quoted(expected[14]).c_str(), fuzz::Quoted(expected[15]).c_str());
    int64_t redial = Decimal(expected[10]);
    FUZZ_CHECK(s.redial == (redial < 0 ? 0 : redial), "redial %d from %s", s.redial,
               fuzz::Quoted(expected[10]).c_str());
    return 0;
}
