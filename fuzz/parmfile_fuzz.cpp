// Any bytes as the parameter file: read through the simulated PC's disk,
// then the settings derived. Every value must be what an independent reading
// of the line rules gives, and the settings what those values give.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/parmfile.h"
#include "config/settings.h"
#include "fuzz/check.h"
#include "fuzz/zoneref.h"
#include "platform/sim/machine.h"

namespace {

struct Row {
    const char* key;
    size_t size;  // buffer bytes, NUL included; 0: the comment row
};

// The table as the file format defines it, in file order.
const Row kRows[] = {
    {"*", 0},          {"DialString", 101}, {"HangUp", 101},   {"ConnectMsgs", 101},
    {"FailMsgs", 101}, {"ComPort", 2},      {"TimeZone", 62},  {"SetServer", 2},
    {"CharDelay", 5},  {"Daylight", 2},
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

sim::Machine* gMachine;
std::string gDisk;
std::vector<std::string> gDefaults;
// Whether this process holds a descriptor on a file of the simulated disk.
// (Counting descriptors would also count those the sanitizers' symbolizer
// opens when the fuzzer first reports a function.)
bool DiskFileOpen() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (target.compare(0, gDisk.size(), gDisk) == 0) return true;
    }
    return false;
}

void RemoveDisk() {
    std::error_code ignored;
    std::filesystem::remove_all(gDisk, ignored);
}

// The file as the reader must see it: text up to the first Ctrl-Z, CR LF
// taken as LF, a CR without LF kept; then pieces as a C library's line
// reader with a 255-byte limit gives them (at most 254 characters, the LF
// included), and each piece as a C string, so a NUL ends its text.
std::vector<std::string> Pieces(const std::string& file) {
    std::string text = file.substr(0, file.find('\x1A'));
    std::string translated;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        translated += text[i];
    }
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < translated.size()) {
        size_t lf = translated.find('\n', at);
        size_t length = lf == std::string::npos ? translated.size() - at : lf + 1 - at;
        if (length > 254) length = 254;
        std::string piece = translated.substr(at, length);
        at += length;
        if (!piece.empty() && piece.back() == '\n') piece.pop_back();
        pieces.push_back(piece.substr(0, piece.find('\0')));
    }
    return pieces;
}

std::vector<std::string> ExpectedValues(const std::string& file) {
    std::vector<std::string> values = gDefaults;
    for (const std::string& line : Pieces(file)) {
        if (line.size() < 1 || line[0] != '.') continue;
        if (line.size() >= 2 && line[1] == '*') continue;
        size_t blank = line.find(' ', 1);
        if (blank == std::string::npos) continue;
        std::string key = line.substr(1, blank - 1);
        std::string value = line.substr(blank + 1);
        for (size_t i = 0; i < kRowCount; i++) {
            if (kRows[i].size == 0 || key != kRows[i].key) continue;
            values[i] = value.substr(0, kRows[i].size - 1);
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
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/horalink-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) fuzz::Fail("no temporary folder");
    gDisk = pattern;
    atexit(RemoveDisk);
    gMachine = new sim::Machine();
    gMachine->diskRoot = gDisk;

    ParmTableReset();
    for (size_t i = 0; i < kRowCount; i++) {
        const ParmEntry& e = ParmTable[i];
        FUZZ_CHECK(e.key != nullptr && std::string(e.key) == kRows[i].key && e.size == kRows[i].size,
                   "table row %zu is not %s of size %zu", i, kRows[i].key, kRows[i].size);
        gDefaults.push_back(e.value);
    }
    FUZZ_CHECK(ParmTable[kRowCount].key == nullptr, "the table has more rows than the file format");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(gDisk + "/p.cfg", std::ios::binary | std::ios::trunc);
        out << file;
    }
    ParmTableReset();
    ParmFileRead("p.cfg", ParmTable);

    FUZZ_CHECK(gMachine->LiveBlocks() == 0, "the reader left %d heap blocks", gMachine->LiveBlocks());
    FUZZ_CHECK(!DiskFileOpen(), "the reader left the file open");

    std::vector<std::string> expected = ExpectedValues(file);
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
    gMachine->console.clear();
    int16_t status = DeriveSettings(ParmTable, &s);
    const std::string& comPort = expected[5];
    int16_t port = !comPort.empty() && comPort[0] == '1' ? 1 : 2;
    const std::string& daylight = expected[9];
    bool summer = !daylight.empty() && (daylight[0] == 'y' || daylight[0] == 'Y');
    // No TZ on this PC: the zone is the TimeZone value, of at most 60
    // characters; Daylight must be y, Y, n, N or empty.
    const std::string& timeZone = expected[6];
    fuzz::RefZone zone;
    bool zoneTaken = timeZone.size() <= 60 && fuzz::RefRead(timeZone, &zone);
    bool daylightTaken = daylight.empty() || std::string("yYnN").find(daylight[0]) != std::string::npos;
    if (!zoneTaken || !daylightTaken) {
        std::string message = !zoneTaken ? "Bad TimeZone: " + timeZone + "\n" : "Bad Daylight: " + daylight + "\n";
        FUZZ_CHECK(status == -1 && gMachine->console == message, "status %d and %s for TimeZone %s, Daylight %s",
                   status, fuzz::Quoted(gMachine->console).c_str(), fuzz::Quoted(timeZone).c_str(),
                   fuzz::Quoted(daylight).c_str());
        return 0;
    }
    FUZZ_CHECK(status == 0 && gMachine->console.empty(), "status %d and %s for TimeZone %s, Daylight %s", status,
               fuzz::Quoted(gMachine->console).c_str(), fuzz::Quoted(timeZone).c_str(),
               fuzz::Quoted(daylight).c_str());
    if (summer && !zone.rule) zone.daylight = zone.standard += 60;
    int32_t delay = static_cast<int32_t>(Decimal(expected[8]));
    FUZZ_CHECK(s.portNumber == port, "port number %d, expected %d", s.portNumber, port);
    FUZZ_CHECK(s.zone.standard == zone.standard && s.zone.daylight == zone.daylight,
               "zone offsets %d and %d, expected %d and %d from %s and Daylight %s", s.zone.standard,
               s.zone.daylight, zone.standard, zone.daylight, fuzz::Quoted(timeZone).c_str(),
               fuzz::Quoted(daylight).c_str());
    FUZZ_CHECK(s.charDelay == delay, "character delay %d, expected %d from %s", s.charDelay, delay,
               fuzz::Quoted(expected[8]).c_str());
    FUZZ_CHECK(s.charDelay >= -999 && s.charDelay <= 9999, "character delay %d out of range", s.charDelay);
    FUZZ_CHECK(s.connectTimeLimit == 540, "connect time limit %d", s.connectTimeLimit);
    return 0;
}
