/*
 * Runs DeriveSettings on parameter tables and checks the status, the settings and the exact
 * console text it leaves. The input is built in two ways: Derive fills a small table of its own
 * and can give the simulated PC an environment, while DeriveFromLines writes into the program's
 * global ParmTable and resets it before and after. Both mark a row as set by the file, because an
 * empty value from a line and a built-in empty value are treated differently. The tests then go
 * through the built-in defaults, the GPS keys, port and delay, accepted zones and refused ones.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "config/parmfile.h"
#include "platform/sim/machine.h"

namespace {

constexpr const char* kNoLine = nullptr;  // the file has no line for the key

// What one call of DeriveSettings leaves behind. The console text is copied out because the
// simulated machine ends with the helper that made it.
struct Derived {
    int16_t status;
    Settings settings;
    std::string console;
};

// A table shaped like ParmTable, sized as it is; a value given here was set
// by a line of the file. `environment` is the PC's.
Derived Derive(const char* comPort, const char* timeZone, const char* daylight,
               const char* charDelay, std::vector<std::string> environment = {}) {
    // DeriveSettings is not handed the machine, yet reads the environment from it and writes to
    // its console, so the machine has to exist before the call and outlive it.
    sim::Machine machine;
    machine.environment = environment;
    // The values that stand when a case gives no line: port 1, zone -5, no daylight time, no
    // delay. Order is that of `given`, `sizes` and `fit`: port, zone, daylight, delay.
    char values[4][kZoneTextMax + 1] = {"1", "-5", "n", "0"};
    const char* given[4] = {comPort, timeZone, daylight, charDelay};
    // Sizes count the closing NUL, so a CharDelay holds four characters: "9999" and "-999" just
    // fit.
    const uint16_t sizes[4] = {2, kZoneTextMax + 1, 2, 5};
    uint8_t fit[4] = {0, kMustFit, 0, 0};
    for (int i = 0; i < 4; i++) {
        // A null leaves both the default and the flags alone. Without kFromFile on the TimeZone
        // row, the TZ variable gets its turn.
        if (given[i] == kNoLine) continue;
        // As the file's reader leaves them.
        snprintf(values[i], sizes[i], "%s", given[i]);
        // Set for an empty string too: TimeZone "" from a line means UTC, and is not the same as
        // having no line.
        fit[i] |= kFromFile;
        // The cut can't be told from the stored text, which is whole and terminated either way. A
        // 61-character zone in its 61-byte buffer loses one character, and only this flag shows
        // it.
        if (strlen(given[i]) >= sizes[i]) fit[i] |= kWasCut;
    }
    // Neither y nor n. Cases that expect success run with it, so such a SetServer value must not
    // make DeriveSettings refuse the table.
    char other[2] = "x";
    // These rows carry no kFromFile, so the empty Baud here is the built-in default and not a bad
    // value.
    char gps[5][7] = {"modem", "", "n", "60", "0"};
    ParmEntry table[] = {
        {"Source", gps[0], 7, kMustFit, nullptr},
        {"Baud", gps[1], 7, kMustFit, nullptr},
        {"Pps", gps[2], 7, kMustFit, nullptr},
        {"GpsWait", gps[3], 7, kMustFit, nullptr},
        {"GpsOffset", gps[4], 7, kMustFit, nullptr},
        {"SetServer", other, sizeof other, 0, nullptr},
        {"Daylight", values[2], sizes[2], fit[2], nullptr},
        {"CharDelay", values[3], sizes[3], fit[3], nullptr},
        {"TimeZone", values[1], sizes[1], fit[1], nullptr},
        {"ComPort", values[0], sizes[0], fit[0], nullptr},
        {nullptr, nullptr, 0, 0, nullptr},
    };
    Derived d;
    // 9 is a result no case expects in these three fields, so a field that DeriveSettings failed
    // to write shows up as a mismatch.
    d.settings.portNumber = 9;
    d.settings.charDelay = 9;
    d.settings.connectTimeLimit = 9;
    d.status = DeriveSettings(table, &d.settings);
    d.console = machine.console;
    return d;
}

// ParmTable as ParmTableReset leaves it, then each line as the file's
// reader takes it; derived on a PC without TZ.
struct Line {
    const char* key;
    const char* value;
};
// ParmTable is shared by the whole process: the reset at the start keeps earlier changes out of
// this run, the one at the end keeps this run's lines out of later tests. Lines are applied in
// order, so a repeated key takes its last value.
Derived DeriveFromLines(std::vector<Line> lines) {
    sim::Machine machine;
    ParmTableReset();
    for (const Line& l : lines) {
        ParmEntry* row = ParmTable;
        while (row->key != nullptr && strcmp(row->key, l.key) != 0) row++;
        EXPECT_NE(row->key, nullptr) << l.key;
        // EXPECT_NE records the failure but does not stop, so this skip keeps the code below from
        // writing through the null-key row that ends the table.
        if (row->key == nullptr) continue;
        // This helper never sets kWasCut, so a value has to fit whole with its NUL. A longer one
        // would be cut below with nothing to tell DeriveSettings.
        EXPECT_LT(strlen(l.value), row->size) << l.key;
        snprintf(row->value, row->size, "%s", l.value);
        row->fit |= kFromFile;
    }
    Derived d;
    d.settings = {};
    d.status = DeriveSettings(ParmTable, &d.settings);
    d.console = machine.console;
    ParmTableReset();
    return d;
}

// The defaults the manual gives, each written once, in its row of the
// table: no second copy of them holds these values.
TEST(DeriveSettings, TheBuiltInTableGivesTheBuiltInSettings) {
    Derived d = DeriveFromLines({});
    ASSERT_EQ(d.status, kSettingsDerived) << d.console;
    EXPECT_EQ(d.console, "");
    const Settings& s = d.settings;
    EXPECT_EQ(s.portNumber, 1);
    EXPECT_EQ(s.zone.standard, -5 * 60);
    EXPECT_EQ(s.zone.daylight, -5 * 60);
    EXPECT_EQ(s.charDelay, 0);
    EXPECT_EQ(s.connectTimeLimit, 540);
    EXPECT_EQ(s.redial, 0);
    // The table is back at its built-in rows by now, so ParmValue gives the defaults to compare
    // with.
    EXPECT_EQ(s.dialString, ParmValue("DialString"));
    EXPECT_EQ(s.hangUp, ParmValue("HangUp"));
    EXPECT_EQ(s.connectMsgs, ParmValue("ConnectMsgs"));
    EXPECT_EQ(s.failMsgs, ParmValue("FailMsgs"));
    EXPECT_FALSE(s.setServer);
    EXPECT_FALSE(s.gps);
    EXPECT_EQ(s.speedCode, 3);  // 1200 bit/s
    EXPECT_EQ(s.ppsLine, 0);
    EXPECT_EQ(s.gpsWait, 60);
    EXPECT_EQ(s.gpsOffset, 0);
}

// Each GPS key's line with an empty value is none of its values: named and
// refused, as the manual says of any value a key does not take. Without the
// line, Baud's built-in empty value is the source's rate.
TEST(DeriveSettings, AGpsKeysEmptyValueIsRefusedAndNoLineIsItsDefault) {
    // `gps` and `speedCode` count only when `message` is empty. Bad GPS keys are refused even with
    // no Source line, and a Baud line sets the speed for the modem as well: 115200 gives code 9
    // with gps false.
    struct Case {
        std::vector<Line> lines;
        const char* message;  // "": derived
        bool gps;
        int16_t speedCode;
    } const cases[] = {
        {{{"Source", ""}}, "Bad Source: \n", false, 0},
        {{{"Baud", ""}}, "Bad Baud: \n", false, 0},
        {{{"Source", "gps"}, {"Baud", ""}}, "Bad Baud: \n", false, 0},
        {{{"Baud", "9600"}, {"Baud", ""}}, "Bad Baud: \n", false, 0},
        {{{"Pps", ""}}, "Bad Pps: \n", false, 0},
        {{{"GpsWait", ""}}, "Bad GpsWait: \n", false, 0},
        {{{"GpsOffset", ""}}, "Bad GpsOffset: \n", false, 0},
        {{}, "", false, 3},
        {{{"Source", "modem"}}, "", false, 3},
        {{{"Source", "gps"}}, "", true, 5},
        {{{"Source", "gps"}, {"Baud", "1200"}}, "", true, 3},
        {{{"Baud", "115200"}}, "", false, 9},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const Line& l : c.lines) what += std::string(".") + l.key + " " + l.value + "|";
        Derived d = DeriveFromLines(c.lines);
        EXPECT_EQ(d.console, c.message) << what;
        if (c.message[0] != '\0') {
            EXPECT_EQ(d.status, kSettingsRefused) << what;
            continue;
        }
        EXPECT_EQ(d.status, kSettingsDerived) << what;
        EXPECT_EQ(d.settings.gps, c.gps) << what;
        EXPECT_EQ(d.settings.speedCode, c.speedCode) << what;
    }
}

// Of the ports tried, only "1" gives port 1; "3", an empty value and a blank all give 2 without an
// error. In CharDelay leading blanks and tabs are skipped, and an empty value is 0.
TEST(DeriveSettings, PortAndCharacterDelayFollowTheirValues) {
    struct Case {
        const char* comPort;
        const char* charDelay;
        int16_t portNumber;
        int32_t ticks;
    } const cases[] = {
        {"1", "0", 1, 0},       {"2", "0", 2, 0},   {"3", "0", 2, 0},    {"", "0", 2, 0},
        {" ", "0", 2, 0},       {"1", "15", 1, 15}, {"1", "-5", 1, -5},  {"1", "9999", 1, 9999},
        {"1", "-999", 1, -999}, {"1", "", 1, 0},    {"1", "\t 7", 1, 7},
    };
    for (const Case& c : cases) {
        // Without a TimeZone line and with an empty environment the built-in zone applies, so a
        // failure here comes from the port or the delay.
        Derived d = Derive(c.comPort, kNoLine, kNoLine, c.charDelay);
        std::string what =
            std::string("ComPort '") + c.comPort + "' CharDelay '" + c.charDelay + "'";
        EXPECT_EQ(0, d.status) << what;
        EXPECT_EQ(c.portNumber, d.settings.portNumber) << what;
        EXPECT_EQ(c.ticks, d.settings.charDelay) << what;
        EXPECT_EQ(540, d.settings.connectTimeLimit) << what;
    }
}

struct ZoneCase {
    const char* timeZone;  // kNoLine: no TimeZone line
    const char* daylight;
    const char* tz;    // the TZ variable; null: not set
    // -1 marks a case that must be refused; no accepted case has an offset of one minute behind
    // UTC.
    int16_t standard;  // minutes added to UTC
    // Differs from `standard` only for rules with a daylight name. For plain hours Daylight y
    // moves both: "-3:30" is -210, plus 60 gives -150 twice. The rule "NST3:30NDT,..." has the
    // opposite sign and gives -210 and -150.
    int16_t summer;
};

TEST(DeriveSettings, ZoneFromTheLineThenTzThenTheBuiltInHours) {
    const ZoneCase cases[] = {
        {kNoLine, kNoLine, nullptr, -300, -300},
        {"-5", "n", nullptr, -300, -300},
        {"-5", "N", nullptr, -300, -300},
        {"-5", "", nullptr, -300, -300},
        {"-6", "Y", nullptr, -300, -300},  // Daylight adds an hour to hours
        {"+1", "y", nullptr, 120, 120},
        {"0", "n", nullptr, 0, 0},
        {"", "n", nullptr, 0, 0},  // empty is UTC, as it always was
        {"", "y", nullptr, 60, 60},
        {" \t -6", "n", nullptr, -360, -360},
        {"-6 ", "n", nullptr, -360, -360},
        {"+05", "n", nullptr, 300, 300},
        {"+5:30", "n", nullptr, 330, 330},
        {"5:30", "n", nullptr, 330, 330},
        {"-3:30", "y", nullptr, -150, -150},
        {"+5:45", "n", nullptr, 345, 345},
        {"+12:45", "n", nullptr, 765, 765},
        {"+12:45", "y", nullptr, 825, 825},
        {"+14", "y", nullptr, 900, 900},  // +15:00 with daylight time is the limit
        {"-12", "n", nullptr, -720, -720},
        {"-12:00", "y", nullptr, -660, -660},
        {"+5:30:00", "n", nullptr, 330, 330},
        // A rule: the POSIX sign, and Daylight is not used.
        {"EST5EDT,M3.2.0,M11.1.0", "n", nullptr, -300, -240},
        {"EST5EDT,M3.2.0,M11.1.0", "y", nullptr, -300, -240},
        {"EST5EDT", "n", nullptr, -300, -240},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "n", nullptr, 60, 120},
        {"IST-5:30", "y", nullptr, 330, 330},
        {"<+0545>-5:45", "n", nullptr, 345, 345},
        {"NST3:30NDT,M3.2.0,M11.1.0", "n", nullptr, -210, -150},
        {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", "n", nullptr, 765, 825},
        {"  AEST-10AEDT,M10.1.0,M4.1.0/3\t", "n", nullptr, 600, 660},
        // TZ counts only when the file has no TimeZone line.
        {kNoLine, kNoLine, "CET-1CEST,M3.5.0,M10.5.0/3", 60, 120},
        {kNoLine, "y", "IST-5:30", 330, 330},
        {kNoLine, "y", "+2", 180, 180},
        {"-5", "n", "CET-1CEST,M3.5.0,M10.5.0/3", -300, -300},
        {"", "n", "CET-1CEST,M3.5.0,M10.5.0/3", 0, 0},
        {"abc", "n", "", -1, -1},        // an empty TZ does not hide the bad line
        {kNoLine, "n", "", -300, -300},  // an empty TZ is none
    };
    for (const ZoneCase& c : cases) {
        // TZA begins like TZ and stands before it, so a search that compared only the first
        // letters would take "x" as the zone.
        std::vector<std::string> env = {"PATH=C:\\DOS", "TZA=x", "PROMPT=$P$G"};
        if (c.tz != nullptr) env.push_back(std::string("TZ=") + c.tz);
        std::string what = std::string("TimeZone ") + (c.timeZone ? c.timeZone : "(none)") +
                           " Daylight " + (c.daylight ? c.daylight : "(none)") + " TZ " +
                           (c.tz ? c.tz : "(unset)");
        Derived d = Derive(kNoLine, c.timeZone, c.daylight, kNoLine, env);
        if (c.standard == -1) {
            EXPECT_EQ(-1, d.status) << what;
            continue;
        }
        EXPECT_EQ(0, d.status) << what;
        EXPECT_EQ("", d.console) << what;
        EXPECT_EQ(c.standard, d.settings.zone.standard) << what;
        EXPECT_EQ(c.summer, d.settings.zone.daylight) << what;
    }
}

// The limits are tried from just outside: +14 and -12 are taken elsewhere, +14:01 and -12:30 are
// refused here. 65537 would become 1, a good hour, if the number wrapped at 16 bits. A blank
// Daylight is refused although an empty one counts as n.
TEST(DeriveSettings, ABadZoneOrDaylightIsNamedInOneLineAndRefused) {
    // One character more than a zone value may hold, whether cut or whole.
    const std::string longRule =
        "EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00" + std::string(22, ' ') + "x";
    // Cut to 60 characters, the first string is a valid rule followed by blanks, which a zone may
    // have, so it would pass if only the text were looked at. This one, at 64 characters, loses
    // four.
    const std::string longerRule = longRule + "EST";
    struct Case {
        const char* timeZone;
        const char* daylight;
        const char* tz;
        // The whole console output, so a second message would fail the case too. A bad value is
        // repeated as given, even with a line feed in it, but one that is too long is only named.
        std::string message;
    } const cases[] = {
        {"abc", "n", nullptr, "Bad TimeZone: abc\n"},
        {"5x", "n", nullptr, "Bad TimeZone: 5x\n"},
        {"7x3", "n", nullptr, "Bad TimeZone: 7x3\n"},
        {"- 5", "n", nullptr, "Bad TimeZone: - 5\n"},
        {"+-5", "n", nullptr, "Bad TimeZone: +-5\n"},
        {"-50", "n", nullptr, "Bad TimeZone: -50\n"},
        {"99999", "n", nullptr, "Bad TimeZone: 99999\n"},
        {"65537", "n", nullptr, "Bad TimeZone: 65537\n"},
        {"+15", "n", nullptr, "Bad TimeZone: +15\n"},
        {"+14:01", "n", nullptr, "Bad TimeZone: +14:01\n"},
        {"-12:30", "n", nullptr, "Bad TimeZone: -12:30\n"},
        {"5:3", "n", nullptr, "Bad TimeZone: 5:3\n"},
        {"5:60", "n", nullptr, "Bad TimeZone: 5:60\n"},
        {"5:30:10", "n", nullptr, "Bad TimeZone: 5:30:10\n"},
        {"5.5", "n", nullptr, "Bad TimeZone: 5.5\n"},
        {"EST", "n", nullptr, "Bad TimeZone: EST\n"},
        {"ES5", "n", nullptr, "Bad TimeZone: ES5\n"},
        {"EST5EDT,M3.2.0", "n", nullptr, "Bad TimeZone: EST5EDT,M3.2.0\n"},
        {"EST5EDT,M13.2.0,M11.1.0", "n", nullptr, "Bad TimeZone: EST5EDT,M13.2.0,M11.1.0\n"},
        {"XXX-15", "n", nullptr, "Bad TimeZone: XXX-15\n"},
        {"XXX-14YYY-16", "n", nullptr, "Bad TimeZone: XXX-14YYY-16\n"},
        {"XXX13", "n", nullptr, "Bad TimeZone: XXX13\n"},
        {"Europe/Berlin", "n", nullptr, "Bad TimeZone: Europe/Berlin\n"},
        {"\n5", "n", nullptr, "Bad TimeZone: \n5\n"},
        {longRule.c_str(), "n", nullptr, "TimeZone is too long\n"},
        {longerRule.c_str(), "n", nullptr, "TimeZone is too long\n"},
        {kNoLine, "n", "CET", "Bad TZ: CET\n"},
        {kNoLine, "n", "Europe/Berlin", "Bad TZ: Europe/Berlin\n"},
        {kNoLine, "n", ":/etc/localtime", "Bad TZ: :/etc/localtime\n"},
        {kNoLine, "n", "-13", "Bad TZ: -13\n"},
        {kNoLine, "n", longRule.c_str(), "TZ is too long\n"},
        {kNoLine, "n", longerRule.c_str(), "TZ is too long\n"},
        {"-5", "x", nullptr, "Bad Daylight: x\n"},
        {"-5", "1", nullptr, "Bad Daylight: 1\n"},
        {"-5", " ", nullptr, "Bad Daylight:  \n"},
        {"EST5EDT", "j", nullptr, "Bad Daylight: j\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env;
        // TZ goes in at full length, with no table row and no kWasCut to mark it, so
        // DeriveSettings has to find out for itself that it is too long.
        if (c.tz != nullptr) env.push_back(std::string("TZ=") + c.tz);
        Derived d = Derive(kNoLine, c.timeZone, c.daylight, kNoLine, env);
        EXPECT_EQ(-1, d.status) << c.message;
        EXPECT_EQ(c.message, d.console);
    }
}

}  // namespace
