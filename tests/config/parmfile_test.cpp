/*
 * Checks how a dotted parameter file is read into the global ParmTable and how a table is written
 * back. The fixture points a simulated machine at a temporary directory, resets the table and
 * keeps a snapshot of its values; a case then supplies raw bytes and names the keys that should
 * differ from the snapshot. Reading lays values over whatever the table already holds, so a reset
 * has to come before an independent read.
 */
#include "config/parmfile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/sim/machine.h"
#include "tests/support/dialstring.h"
#include "tests/support/tempdir.h"

using namespace std::string_literals;

namespace {

// Values() and Expected() pair names with values by position in this list, and the expected
// defaults in the first test follow the same order, so a new key goes into both at the same place.
const char* const kKeys[] = {"*",         "DialString", "HangUp",   "ConnectMsgs",
                             "FailMsgs",  "ComPort",    "TimeZone", "SetServer",
                             "CharDelay", "Daylight",   "Redial",   "Source",
                             "Baud",      "Pps",        "GpsWait",  "GpsOffset"};

std::vector<std::string> Values() {
    std::vector<std::string> v;
    // ParmValue gives null for a name the table lacks, and a std::string can't be built from null,
    // so kKeys may hold only names that exist.
    for (const char* key : kKeys) v.push_back(ParmValue(key));
    return v;
}

// One input and its effect: the changed list names just the keys that leave their defaults, so an
// empty list means the input must be ignored.
struct ReadCase {
    const char* what;
    std::string bytes;
    std::vector<std::pair<const char*, std::string>> changed;
};

class ParmFile : public ::testing::Test {
protected:
    void SetUp() override {
        machine_.diskRoot = disk_.Path();
        ParmTableReset();
        defaults_ = Values();
    }
    // ParmTable outlives the fixture, so values read here would otherwise reach the next test in
    // the process.
    void TearDown() override { ParmTableReset(); }

    // Doesn't reset the table: keys that the bytes don't set keep the values they had.
    void ReadBytes(const std::string& bytes) {
        disk_.Write("p.cfg", bytes);
        ParmFileRead("p.cfg", ParmTable);
    }
    // Every value as the defaults have it, but for the named ones.
    std::vector<std::string> Expected(
        const std::vector<std::pair<const char*, std::string>>& changed) {
        std::vector<std::string> v = defaults_;
        for (const auto& c : changed) {
            for (size_t i = 0; i < v.size(); i++) {
                // A name that isn't in kKeys matches nothing and leaves the defaults, so its
                // spelling and case must be exact.
                if (std::string(kKeys[i]) == c.first) v[i] = c.second;
            }
        }
        return v;
    }

    // Each file read over the defaults changes the named values only.
    void CheckReads(const std::vector<ReadCase>& cases) {
        for (const ReadCase& c : cases) {
            // Without this, ComPort 2 from one case would still be in the table when the next case
            // expects the default 1.
            ParmTableReset();
            ReadBytes(c.bytes);
            EXPECT_EQ(Expected(c.changed), Values()) << c.what;
        }
    }

    TempDir disk_;
    sim::Machine machine_;
    std::vector<std::string> defaults_;
};

TEST_F(ParmFile, TableHoldsTheBuiltInDefaults) {
    const std::vector<std::string> expected = {"Time Profile",
                                               TEST_DIAL_PARAMETER,
                                               "\\6+++\\6ATH\\r\\9",
                                               "/CONNECT/",
                                               "/NO CARRIER/BUSY/NO DIALTONE/ERROR/",
                                               "1",
                                               "-5",
                                               "n",
                                               "0",
                                               "n",
                                               "0",
                                               "modem",
                                               "",
                                               "n",
                                               "60",
                                               "0"};
    EXPECT_EQ(expected, defaults_);
    EXPECT_EQ(nullptr, ParmValue("timezone"));
    EXPECT_EQ(nullptr, ParmValue("Nonsense"));
    // Sixteen rows, 0 to 15, match the sixteen names in kKeys; the null key after them ends loops
    // over the table.
    EXPECT_EQ(nullptr, ParmTable[16].key);
    EXPECT_STREQ(kDefaultDialString, ParmValue("DialString"));
}

TEST_F(ParmFile, LineEnds) {
    // A line is taken in pieces of at most 254 characters, and a later piece is treated as a line
    // of its own. After 254 x's the dot starts a piece, so .TimeZone 7 is read; after 253 the dot
    // ends the first piece and the rest has none. With 300 a's after the 12 characters of
    // .DialString and its blank, the first piece holds 242, cut to 100, and the other 58 are
    // ignored.
    const std::string x254(254, 'x');
    // The s suffix keeps the bytes after a NUL, which a plain literal would lose on conversion.
    // Literals are split after \x1A and \0 where a digit follows, as the digit would otherwise
    // join the escape.
    const std::vector<ReadCase> cases = {
        {"CR LF", ".TimeZone 3\r\n.ComPort 2\r\n", {{"TimeZone", "3"}, {"ComPort", "2"}}},
        {"LF alone", ".TimeZone 3\n.ComPort 2\n", {{"TimeZone", "3"}, {"ComPort", "2"}}},
        {"CR alone", ".TimeZone +1\r.ComPort 2\r", {{"TimeZone", "+1"}, {"ComPort", "2"}}},
        {"CR alone, no final CR", ".TimeZone 3\r.ComPort 2", {{"TimeZone", "3"}, {"ComPort", "2"}}},
        {"mixed",
         ".TimeZone 3\r.ComPort 2\n.Daylight y\r\n.SetServer y",
         {{"TimeZone", "3"}, {"ComPort", "2"}, {"Daylight", "y"}, {"SetServer", "y"}}},
        {"CR inside a value ends it", ".HangUp a\rb\r\n", {{"HangUp", "a"}}},
        {"CR before CR LF", ".HangUp ab\r\r\n.ComPort 2\r\n", {{"HangUp", "ab"}, {"ComPort", "2"}}},
        {"CR at end of file", ".HangUp ab\r", {{"HangUp", "ab"}}},
        {"LF CR is two ends", ".HangUp ab\n\r.ComPort 2\n\r", {{"HangUp", "ab"}, {"ComPort", "2"}}},
        {"byte-order mark, then DialString",
         "\xEF\xBB\xBF.DialString ATDT5\r\n.TimeZone 3\r\n",
         {{"DialString", "ATDT5"}, {"TimeZone", "3"}}},
        {"byte-order mark, CR alone", "\xEF\xBB\xBF.TimeZone 3\r", {{"TimeZone", "3"}}},
        {"byte-order mark alone", "\xEF\xBB\xBF", {}},
        {"byte-order mark not at the start",
         ".ComPort 2\r\n\xEF\xBB\xBF.TimeZone 3\r\n",
         {{"ComPort", "2"}}},
        {"byte-order mark after a blank", " \xEF\xBB\xBF.TimeZone 3\r\n", {}},
        {"byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF.TimeZone 3\r\n", {}},
        {"part of a mark stays",
         "\xEF\xBB.TimeZone 3\r\n.HangUp \xEF\xBB\r\n",
         {{"HangUp", "\xEF\xBB"}}},
        {"mark, then Ctrl-Z", "\xEF\xBB\xBF\x1A.TimeZone 3\r\n", {}},
        {"no final LF", ".TimeZone 12", {{"TimeZone", "12"}}},
        {"Ctrl-Z ends the file", ".TimeZone 3\r\n\x1A.ComPort 2\r\n", {{"TimeZone", "3"}}},
        {"Ctrl-Z inside a line",
         ".TimeZone 34\x1A"
         "5\r\n.ComPort 2\r\n",
         {{"TimeZone", "34"}}},
        {"empty lines", "\r\n\n\r\n.TimeZone 3\r\n\n", {{"TimeZone", "3"}}},
        {"254 characters are one line", x254 + "\r\n.TimeZone 7\r\n", {{"TimeZone", "7"}}},
        {"255th character starts a piece", x254 + ".TimeZone 7\r\n", {{"TimeZone", "7"}}},
        {"a piece is no longer", x254.substr(1) + ".TimeZone 7\r\n", {}},
        {"long value in pieces",
         ".DialString " + std::string(300, 'a') + "\r\n.ComPort 2\r\n",
         {{"DialString", std::string(100, 'a')}, {"ComPort", "2"}}},
        {"NUL ends the text", ".TimeZone 3\0 9\r\n"s, {{"TimeZone", "3"}}},
        {"NUL inside the key", ".Time\0Zone 3\r\n.ComPort 2\r\n"s, {{"ComPort", "2"}}},
        {"NUL first", "\0.TimeZone 3\r\n"s, {}},
        {"NUL value",
         ".TimeZone \0"
         "3\r\n"s,
         {{"TimeZone", ""}}},
    };
    CheckReads(cases);
}

// The first blank ends the key and the rest is the value, blanks included. With two blanks before
// the 1, ComPort gets the second blank, which fills its one-character buffer. A key without a
// blank sets nothing, while a key and one blank set an empty value.
TEST_F(ParmFile, KeysAndValues) {
    const std::vector<ReadCase> cases = {
        {"later line wins", ".TimeZone -6\r\n.TimeZone +1\r\n", {{"TimeZone", "+1"}}},
        {"keys are case-sensitive", ".timezone -6\r\n", {}},
        {"no blank after the key", ".TimeZone\r\n", {}},
        {"blank and nothing else", ".TimeZone \r\n", {{"TimeZone", ""}}},
        {"no dot", "TimeZone -6\r\n", {}},
        {"dot star", ".*TimeZone -6\r\n", {}},
        {"comment row is never read", ".* Other\r\n", {}},
        {"lone dot", ".\r\n", {}},
        {"empty key", ". TimeZone -6\r\n", {}},
        {"tab is no separator", ".TimeZone\t-6\r\n", {}},
        {"longer key", ".TimeZones 1\r\n", {}},
        {"blank before the dot", " .TimeZone 1\r\n", {}},
        {"second blank belongs to the value", ".ComPort  1\r\n", {{"ComPort", " "}}},
        {"inner and trailing blanks", ".HangUp  a b  \r\n", {{"HangUp", " a b  "}}},
        {"one-character value cut", ".ComPort 12\r\n", {{"ComPort", "1"}}},
        {"four-character value cut", ".CharDelay 123456\r\n", {{"CharDelay", "1234"}}},
        // Settings refuse a zone that was cut.
        {"61-character value cut",
         ".TimeZone " + std::string(59, '1') + "234\r\n",
         {{"TimeZone", std::string(59, '1') + "2"}}},
        {"100 characters kept",
         ".FailMsgs " + std::string(100, 'f') + "\r\n",
         {{"FailMsgs", std::string(100, 'f')}}},
        {"120 characters cut to 100",
         ".DialString " + std::string(20, 'b') + std::string(100, 'c'),
         {{"DialString", std::string(20, 'b') + std::string(80, 'c')}}},
        {"high-bit bytes", ".ConnectMsgs /\xE9\xFF/\r\n", {{"ConnectMsgs", "/\xE9\xFF/"}}},
    };
    CheckReads(cases);
}

TEST_F(ParmFile, UnreadableFilesChangeNothing) {
    std::filesystem::create_directory(disk_.File("folder"));
    ParmFileRead("folder", ParmTable);
    EXPECT_EQ(defaults_, Values());
    ParmFileRead("missing.cfg", ParmTable);
    EXPECT_EQ(defaults_, Values());
    EXPECT_EQ("", machine_.console);
}

TEST_F(ParmFile, BinaryJunkStaysInsideTheBuffers) {
    // Every byte value but Ctrl-Z, which would end the file; runs without
    // line ends, and many short lines.
    std::string junk;
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; i++) {
        seed = seed * 1103515245u + 12345u;
        char c = static_cast<char>(seed >> 16);
        junk += c == '\x1A' ? '.' : c;
        // Runs at i = 0, 7000 and 14000, adding 3000 dots each time, many times the longest piece
        // the reader takes.
        if (i % 7000 == 0) junk += std::string(3000, '.');
    }
    for (const std::string& bytes : {junk, junk + "\n.TimeZone 9"}) {
        ParmTableReset();
        ReadBytes(bytes);
        for (const ParmEntry* row = ParmTable + 1; row->key != nullptr; row++) {
            bool terminated = false;
            // Bounded by the buffer's size, so a missing terminator is reported and not run past.
            for (uint16_t i = 0; i < row->size; i++) terminated |= row->value[i] == '\0';
            EXPECT_TRUE(terminated) << row->key;
        }
    }
    // The table holds the second input's result here; its line feed closes the junk, so the last
    // line must still be found after 29000 bytes.
    EXPECT_STREQ("9", ParmValue("TimeZone"));
}

TEST_F(ParmFile, WriterPutsOneCrLfLinePerRow) {
    char one[] = "value one";
    char two[400];
    std::string long_(300, 'L');
    snprintf(two, sizeof two, "%s", long_.c_str());
    ParmEntry table[] = {{"*", one, 0, 0, nullptr},
                         {"Key", two, sizeof two, 0, nullptr},
                         {nullptr, nullptr, 0, 0, nullptr}};
    // Older and longer contents must vanish: the two lines take 321 bytes, and z's left after them
    // would fail the comparison.
    disk_.Write("out.cfg", std::string(2000, 'z'));
    ParmFileWrite("out.cfg", table);
    EXPECT_EQ(".* value one\r\n.Key " + long_ + "\r\n", disk_.Read("out.cfg"));
}

TEST_F(ParmFile, WriterThatCannotCreateTheFileDoesNothing) {
    ParmFileWrite("no-such-folder/out.cfg", ParmTable);
    EXPECT_EQ("", machine_.console);
    EXPECT_FALSE(disk_.Exists("no-such-folder"));
}

TEST_F(ParmFile, WrittenFileReadsBackUnchanged) {
    // Defaults, then values with blanks, backslashes and full buffers.
    for (int round = 0; round < 2; round++) {
        ParmTableReset();
        // The value's own leading blank survives because the writer puts one blank after the key
        // and the reader removes just one. HangUp and CharDelay fill their buffers to the last
        // character.
        if (round == 1)
            ReadBytes(".DialString  \\dATDT 555 \\r \r\n.HangUp " + std::string(100, 'h') +
                      "\r\n.ComPort 2\r\n.TimeZone  +10\r\n.CharDelay -999\r\n.Daylight y\r\n");
        std::vector<std::string> written = Values();
        ParmFileWrite("round.cfg", ParmTable);
        // Otherwise a reader that did nothing would pass, as the table would still hold the
        // written values.
        ReadBytes(".TimeZone 0\r\n.ComPort 1\r\n.HangUp x\r\n");  // disturb the table
        ParmFileRead("round.cfg", ParmTable);
        EXPECT_EQ(written, Values()) << "round " << round;
    }
}

}  // namespace
