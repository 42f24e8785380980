// Whole sessions on the simulated PC in the zones users live in: the local
// time the clocks are set to, around every daylight saving transition of
// 2026 and across the new year, and the values that must stop the run
// before anything is dialled.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/testpc.h"

namespace {

// Most tests here follow one path: put the zone settings on a fresh TestPc, run the program to its
// end, then read what it left in the console, the clocks and the modem's log. A table case pairs a
// Zone, which WriteConfig turns into file lines and environment, with an Instant in UTC, which
// ServiceAt turns into the service's start. Both must be in place before Run. The expected local
// times are literals, so they do not depend on the program's own zone arithmetic. Tests about the
// bytes of the parameter file skip WriteConfig and write or read the file directly.
struct Instant {
    int year, month, day, hour, minute;
};

// The three pointers are independent, and null differs from an empty string: null leaves the
// setting out altogether. That is how the tables reach the order of choice: the file's TimeZone,
// then TZ, then the built-in UTC-5.
struct Zone {
    const char* timeZone;  // the file's TimeZone value; null: no such line
    const char* daylight;  // the file's Daylight value; null: no such line
    const char* tz;        // the TZ variable; null: not set
};

// The two times describe one moment: 6:59 UTC with kNewYork in winter time is 01:59:00 in the
// expected line.
struct Case {
    const char* what;
    Zone zone;
    Instant utc;
    const char* now;  // the Now line: month/day/year hours:minutes:seconds
};

// In these rules the offset is what is added to local time to reach UTC, so west is positive: EST5
// is UTC-5. M3.2.0 is the second Sunday of March, and with no time given the change comes at 2:00
// local time.
constexpr Zone kNewYork = {"EST5EDT,M3.2.0,M11.1.0", nullptr, nullptr};
// The /3 is in daylight time: 3:00 at UTC+2 is 1:00 UTC. With the default 2:00 the change would
// come at 0:00 UTC, and the autumn case at 0:59 would read 01:59 instead of 02:59.
constexpr Zone kParis = {"CET-1CEST,M3.5.0,M10.5.0/3", nullptr, nullptr};
// South of the equator the start date falls later in the year than the end date, so daylight time
// covers both ends of the calendar year: 13:01 UTC on December 31 plus 11 hours is 00:01 on
// January 1.
constexpr Zone kSydney = {"AEST-10AEDT,M10.1.0,M4.1.0/3", nullptr, nullptr};
constexpr Zone kAuckland = {"NZST-12NZDT,M9.5.0,M4.1.0/3", nullptr, nullptr};
// The half hour moves the changes off the full UTC hour: 2:00 plus 3:30 is 5:30 UTC in spring, and
// 2:00 daylight time plus 2:30 is 4:30 UTC in autumn.
constexpr Zone kStJohns = {"NST3:30NDT,M3.2.0,M11.1.0", nullptr, nullptr};
// The angle brackets hold names made of digits and a sign; the offset is the -12:45 after the
// first name. Both changes fall at 14:00 UTC of the day before: 2:45 less 12:45, and 3:45 less
// 13:45.
constexpr Zone kChatham = {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", nullptr, nullptr};

// Call it before Run. It writes the parameter file even when both values are null, then with no
// lines in it, and returns a description of the settings for the failure messages.
std::string WriteConfig(TestPc& pc, const Zone& zone) {
    std::string file;
    if (zone.timeZone != nullptr) file += std::string(".TimeZone ") + zone.timeZone + "\r\n";
    if (zone.daylight != nullptr) file += std::string(".Daylight ") + zone.daylight + "\r\n";
    pc.WriteFile("HORALINK.CFG", file);
    // This replaces the whole environment, so COMSPEC is given again beside TZ. With a null tz the
    // fixture's own environment stays.
    if (zone.tz != nullptr)
        pc.machine.environment = {"COMSPEC=C:\\COMMAND.COM", std::string("TZ=") + zone.tz};
    // Null must be swapped for a word first, since building a std::string from a null pointer is
    // undefined.
    return "TimeZone " + std::string(zone.timeZone ? zone.timeZone : "(none)") + ", Daylight " +
           (zone.daylight ? zone.daylight : "(none)") + ", TZ " + (zone.tz ? zone.tz : "(unset)");
}

// For 6:59 the service starts at 6:58:59, so the mark taken is 6:59:00 and the expected lines end
// in ":00".
sim::TimeServiceOptions ServiceAt(const Instant& t) {
    sim::TimeServiceOptions o = TestPc::TypicalService();
    // The first mark of a call is never taken: the second one is the instant.
    o.startUtc = sim::UtcSeconds(t.year, t.month, t.day, t.hour, t.minute, 0) - 1;
    return o;
}

TEST(LocalTime, NowLineInEachZoneAroundTheTransitionsAndTheNewYear) {
    // Most pairs lie a minute either side of a change, so two minutes of UTC show the jump: 6:59
    // less 5 hours is 01:59, 7:01 less 4 is 03:01. Plain hours have the opposite sign to rules:
    // "+5:30" and "IST-5:30" are the same zone. Daylight "y" adds an hour to plain hours ("-3:30"
    // at 2:29 UTC gives 23:59 the day before) but nothing to a rule.
    const Case cases[] = {
        // US Eastern: 2:00 standard time to 3:00, 2:00 daylight time to 1:00.
        {"US spring, before", kNewYork, {2026, 3, 8, 6, 59}, "03/08/2026 01:59:00"},
        {"US spring, after", kNewYork, {2026, 3, 8, 7, 1}, "03/08/2026 03:01:00"},
        {"US autumn, before", kNewYork, {2026, 11, 1, 5, 59}, "11/01/2026 01:59:00"},
        {"US autumn, after", kNewYork, {2026, 11, 1, 6, 1}, "11/01/2026 01:01:00"},
        {"US, no dates: the US rule",
         {"EST5EDT", nullptr, nullptr},
         {2026, 3, 8, 7, 1},
         "03/08/2026 03:01:00"},
        // Central Europe: at 1:00 UTC both times.
        {"EU spring, before", kParis, {2026, 3, 29, 0, 59}, "03/29/2026 01:59:00"},
        {"EU spring, after", kParis, {2026, 3, 29, 1, 1}, "03/29/2026 03:01:00"},
        {"EU autumn, before", kParis, {2026, 10, 25, 0, 59}, "10/25/2026 02:59:00"},
        {"EU autumn, after", kParis, {2026, 10, 25, 1, 1}, "10/25/2026 02:01:00"},
        {"a rule takes no Daylight",
         {"CET-1CEST,M3.5.0,M10.5.0/3", "y", nullptr},
         {2026, 1, 15, 12, 0},
         "01/15/2026 13:00:00"},
        // Sydney and Auckland: daylight time across the new year.
        {"Sydney autumn, before", kSydney, {2026, 4, 4, 15, 59}, "04/05/2026 02:59:00"},
        {"Sydney autumn, after", kSydney, {2026, 4, 4, 16, 1}, "04/05/2026 02:01:00"},
        {"Sydney spring, before", kSydney, {2026, 10, 3, 15, 59}, "10/04/2026 01:59:00"},
        {"Sydney spring, after", kSydney, {2026, 10, 3, 16, 1}, "10/04/2026 03:01:00"},
        {"Sydney new year, before", kSydney, {2026, 12, 31, 12, 59}, "12/31/2026 23:59:00"},
        {"Sydney new year, after", kSydney, {2026, 12, 31, 13, 1}, "01/01/2027 00:01:00"},
        {"Auckland autumn, before", kAuckland, {2026, 4, 4, 13, 59}, "04/05/2026 02:59:00"},
        {"Auckland autumn, after", kAuckland, {2026, 4, 4, 14, 1}, "04/05/2026 02:01:00"},
        {"Auckland spring, before", kAuckland, {2026, 9, 26, 13, 59}, "09/27/2026 01:59:00"},
        {"Auckland spring, after", kAuckland, {2026, 9, 26, 14, 1}, "09/27/2026 03:01:00"},
        {"Auckland new year, before", kAuckland, {2026, 12, 31, 10, 59}, "12/31/2026 23:59:00"},
        {"Auckland new year, after", kAuckland, {2026, 12, 31, 11, 1}, "01/01/2027 00:01:00"},
        // Half-hour and 45-minute zones, as hours and minutes and as rules.
        {"India, hours", {"+5:30", "n", nullptr}, {2026, 12, 31, 18, 29}, "12/31/2026 23:59:00"},
        {"India, hours, new year",
         {"+5:30", "n", nullptr},
         {2026, 12, 31, 18, 31},
         "01/01/2027 00:01:00"},
        {"India, rule",
         {"IST-5:30", nullptr, nullptr},
         {2026, 12, 31, 18, 31},
         "01/01/2027 00:01:00"},
        {"Nepal, hours",
         {"+5:45", nullptr, nullptr},
         {2026, 12, 31, 18, 14},
         "12/31/2026 23:59:00"},
        {"Nepal, rule",
         {"<+0545>-5:45", nullptr, nullptr},
         {2026, 12, 31, 18, 16},
         "01/01/2027 00:01:00"},
        {"Newfoundland spring, before", kStJohns, {2026, 3, 8, 5, 29}, "03/08/2026 01:59:00"},
        {"Newfoundland spring, after", kStJohns, {2026, 3, 8, 5, 31}, "03/08/2026 03:01:00"},
        {"Newfoundland autumn, before", kStJohns, {2026, 11, 1, 4, 29}, "11/01/2026 01:59:00"},
        {"Newfoundland autumn, after", kStJohns, {2026, 11, 1, 4, 31}, "11/01/2026 01:01:00"},
        {"Newfoundland, hours",
         {"-3:30", "y", nullptr},
         {2026, 7, 1, 2, 29},
         "06/30/2026 23:59:00"},
        {"Chatham spring, before", kChatham, {2026, 9, 26, 13, 59}, "09/27/2026 02:44:00"},
        {"Chatham spring, after", kChatham, {2026, 9, 26, 14, 1}, "09/27/2026 03:46:00"},
        {"Chatham autumn, before", kChatham, {2026, 4, 4, 13, 59}, "04/05/2026 03:44:00"},
        {"Chatham autumn, after", kChatham, {2026, 4, 4, 14, 1}, "04/05/2026 02:46:00"},
        {"Chatham new year, before", kChatham, {2026, 12, 31, 10, 14}, "12/31/2026 23:59:00"},
        {"Chatham new year, after", kChatham, {2026, 12, 31, 10, 16}, "01/01/2027 00:01:00"},
        {"Chatham, hours", {"+12:45", "y", nullptr}, {2026, 12, 31, 10, 16}, "01/01/2027 00:01:00"},
        // TZ when the file has no TimeZone line.
        {"TZ, no TimeZone line",
         {nullptr, nullptr, "CET-1CEST,M3.5.0,M10.5.0/3"},
         {2026, 3, 29, 1, 1},
         "03/29/2026 03:01:00"},
        {"TZ hours, with Daylight",
         {nullptr, "y", "-6"},
         {2026, 7, 1, 12, 0},
         "07/01/2026 07:00:00"},
        {"the file's line before TZ",
         {"+2", nullptr, "CET-1CEST,M3.5.0,M10.5.0/3"},
         {2026, 1, 15, 12, 0},
         "01/15/2026 14:00:00"},
        {"the file's -5 before TZ",
         {"-5", nullptr, "IST-5:30"},
         {2026, 1, 15, 12, 0},
         "01/15/2026 07:00:00"},
        {"no TimeZone line, no TZ",
         {nullptr, nullptr, nullptr},
         {2026, 1, 15, 12, 0},
         "01/15/2026 07:00:00"},
    };
    for (const Case& c : cases) {
        // A new machine for each case keeps one case's clocks, file and environment out of the
        // next.
        TestPc pc(sim::HayesScenario(), ServiceAt(c.utc));
        std::string zone = WriteConfig(pc, c.zone);
        int status = pc.Run();
        EXPECT_EQ(0, status) << c.what << ": " << zone;
        std::smatch m;
        // A reference, not a copy: the match holds iterators into this string, which must stay
        // alive and unchanged while m is read.
        const std::string& out = pc.machine.console;
        // ASSERT, because m[1] means nothing without a match. It leaves the whole test, so later
        // cases do not run after such a failure.
        ASSERT_TRUE(std::regex_search(out, m, std::regex("\nNow ([^\n]*)\n")))
            << c.what << ": " << out;
        EXPECT_EQ(c.now, m[1].str()) << c.what << ": " << zone;
        // The clocks hold the local time, with no daylight flag.
        sim::CalendarDate date = pc.machine.DosDateNow();
        // The fields are cut from fixed columns: month at 0, day at 3, year at 6, hour at 11,
        // minute at 14. The clock runs on after it is set, so a case at 23:59:00 relies on the run
        // ending within the minute. Seconds are not compared for the same reason.
        EXPECT_EQ(std::stoi(std::string(c.now).substr(0, 2)), date.month) << c.what;
        EXPECT_EQ(std::stoi(std::string(c.now).substr(3, 2)), date.day) << c.what;
        EXPECT_EQ(std::stoi(std::string(c.now).substr(6, 4)), date.year) << c.what;
        // Two digits and the terminating null.
        char bcd[3];
        // The clock registers hold BCD, so printing in hex gives the decimal digits: 23 hours is
        // 0x23 and prints as "23".
        snprintf(bcd, sizeof bcd, "%02X", pc.machine.cmos.time.ch);
        EXPECT_EQ(std::string(c.now).substr(11, 2), bcd) << c.what;
        snprintf(bcd, sizeof bcd, "%02X", pc.machine.cmos.time.cl);
        EXPECT_EQ(std::string(c.now).substr(14, 2), bcd) << c.what;
        EXPECT_EQ(0x00, pc.machine.cmos.time.dl) << c.what;
        EXPECT_EQ("", pc.machine.AsFoundReport()) << c.what;
    }
}

TEST(LocalTime, ABadValueIsNamedAndNothingIsDialled) {
    // A well-formed rule of 42 characters, with 19 spaces to make 61, so that length alone is at
    // fault. It must outlive the table, which keeps its c_str() pointers.
    const std::string tooLong = "CET-1CEST,M3.5.0/02:00:00,M10.5.0/03:00:00" + std::string(19, ' ');
    // The message tells which source held the value, the file or TZ. A bad TimeZone is reported
    // even with TZ set ("abc" beside "CET-1CEST"), with no fall back to TZ, and a bad Daylight
    // stops the run even where TZ holds a rule. M3.2.8 fails because weekdays run from 0 to 6, and
    // "EST5EDT,M3.2.0" because it has a start but no end.
    struct Bad {
        Zone zone;
        std::string message;
    } const cases[] = {
        {{"abc", nullptr, nullptr}, "Bad TimeZone: abc\n"},
        {{"5x", nullptr, nullptr}, "Bad TimeZone: 5x\n"},
        {{"-50", nullptr, nullptr}, "Bad TimeZone: -50\n"},
        {{"99999", nullptr, nullptr}, "Bad TimeZone: 99999\n"},
        {{"+14:30", nullptr, nullptr}, "Bad TimeZone: +14:30\n"},
        {{"-12:15", nullptr, nullptr}, "Bad TimeZone: -12:15\n"},
        {{"5:3", nullptr, nullptr}, "Bad TimeZone: 5:3\n"},
        {{"EST5EDT,M3.2.0", nullptr, nullptr}, "Bad TimeZone: EST5EDT,M3.2.0\n"},
        {{"EST5EDT,M3.2.8,M11.1.0", nullptr, nullptr}, "Bad TimeZone: EST5EDT,M3.2.8,M11.1.0\n"},
        {{"XXX-14YYY-16,M3.2.0,M11.1.0", nullptr, nullptr},
         "Bad TimeZone: XXX-14YYY-16,M3.2.0,M11.1.0\n"},
        {{tooLong.c_str(), nullptr, nullptr}, "TimeZone is too long\n"},
        {{nullptr, nullptr, tooLong.c_str()}, "TZ is too long\n"},
        {{"abc", nullptr, "CET-1CEST"}, "Bad TimeZone: abc\n"},
        {{nullptr, nullptr, "Europe/Paris"}, "Bad TZ: Europe/Paris\n"},
        {{nullptr, nullptr, "CET"}, "Bad TZ: CET\n"},
        {{nullptr, nullptr, "+15"}, "Bad TZ: +15\n"},
        {{"AEST-10AEDT,M10.1.0,M4.1.03", nullptr, nullptr},
         "Bad TimeZone: AEST-10AEDT,M10.1.0,M4.1.03\n"},
        {{nullptr, nullptr, "XXX005"}, "Bad TZ: XXX005\n"},
        {{"-5", "x", nullptr}, "Bad Daylight: x\n"},
        {{"-5", "1", nullptr}, "Bad Daylight: 1\n"},
        {{nullptr, "j", "CET-1CEST,M3.5.0,M10.5.0/3"}, "Bad Daylight: j\n"},
    };
    for (const Bad& c : cases) {
        TestPc pc;
        std::string zone = WriteConfig(pc, c.zone);
        EXPECT_EQ(1, pc.Run()) << zone;
        // The whole console is compared, so any further output, such as a dialling message, fails
        // the case too.
        EXPECT_EQ("HoraLink - sets the PC clocks from a dial-up time service\n" + c.message,
                  pc.machine.console)
            << zone;
        // No byte at all may reach the modem, so a hang-up string sent on the way out would fail
        // here.
        EXPECT_EQ("", pc.ModemHeard()) << zone;
        EXPECT_EQ(0, pc.machine.dosTimeSets) << zone;
        EXPECT_EQ("", pc.machine.AsFoundReport()) << zone;
    }
}

// A file whose lines end in CR alone, or that a host editor began with a
// UTF-8 byte-order mark, means what it says.
TEST(LocalTime, ParameterFileLineEndsAndByteOrderMark) {
    // The file is given as raw bytes because WriteConfig ends its lines in CR LF. In the literals
    // "\\r" is a backslash and an r for the program to read, while "\r" is a real line end.
    struct FileCase {
        const char* what;
        std::string file;
        const char* now;
    } const cases[] = {
        {"CR alone", ".HangUp \\6+++\\6ATH\\r\\9\r.TimeZone +1\r", "01/15/2026 13:00:00"},
        {"CR alone, last line without one", ".ComPort 1\r.TimeZone +1", "01/15/2026 13:00:00"},
        {"byte-order mark", "\xEF\xBB\xBF.TimeZone +1\r\n", "01/15/2026 13:00:00"},
        {"byte-order mark, CR alone", "\xEF\xBB\xBF.TimeZone +1\r.Daylight y\r",
         "01/15/2026 14:00:00"},
    };
    // At 12:00 UTC a TimeZone of +1 reads 13:00. If the line were missed or run into the one
    // before, the built-in UTC-5 would show 07:00.
    for (const FileCase& c : cases) {
        TestPc pc(sim::HayesScenario(), ServiceAt({2026, 1, 15, 12, 0}));
        pc.WriteFile("HORALINK.CFG", c.file);
        EXPECT_EQ(0, pc.Run()) << c.what;
        std::smatch m;
        const std::string& out = pc.machine.console;
        ASSERT_TRUE(std::regex_search(out, m, std::regex("\nNow ([^\n]*)\n"))) << c.what << out;
        EXPECT_EQ(c.now, m[1].str()) << c.what;
        EXPECT_EQ("", pc.machine.AsFoundReport()) << c.what;
    }
}

// With the mark before a first DialString line, that line is no comment:
// its number is dialled.
TEST(LocalTime, ByteOrderMarkBeforeDialString) {
    TestPc pc;
    pc.WriteFile("HORALINK.CFG", "\xEF\xBB\xBF.DialString ATDT5551234\\r\\6\r\n");
    // The status is left unchecked: only what was sent to the modem matters here.
    pc.Run();
    // The file's backslash and r must arrive as a real CR, right after the number.
    EXPECT_NE(pc.ModemHeard().find("ATDT5551234\r"), std::string::npos) << pc.ModemHeard();
    EXPECT_EQ(pc.ModemHeard().find("1270000000011995"), std::string::npos) << pc.ModemHeard();
}

// TZ changes what the run uses, never the file /w writes.
TEST(LocalTime, WriteSwitchWritesTheBuiltInZoneWhateverTzHolds) {
    TestPc pc;
    pc.machine.environment = {"TZ=CET-1CEST,M3.5.0,M10.5.0/3"};
    // Writing the file ends with status 1, though the file is there to be read afterwards.
    EXPECT_EQ(1, pc.Run({"/w"}));
    // Binary mode keeps CR LF as written on any host, which the search below depends on.
    FILE* f = fopen((pc.disk + "/HORALINK.CFG").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string file;
    // c is an int so that a byte of 0xFF is not mistaken for EOF.
    for (int c; (c = fgetc(f)) != EOF;) file += static_cast<char>(c);
    fclose(f);
    // The line ends on both sides make this match the whole line, so "-5:30" or a line with text
    // before the key would not pass.
    EXPECT_NE(file.find("\r\n.TimeZone -5\r\n"), std::string::npos) << file;
    EXPECT_EQ("", pc.ModemHeard());
}

}  // namespace
