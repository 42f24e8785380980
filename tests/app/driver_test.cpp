#include "app/driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/version.h"
#include "config/parmfile.h"
#include "config/settings.h"
#include "platform/sim/machine.h"
#include "tests/app/runsequence_stub.h"
#include "tests/support/dialstring.h"
#include "tests/support/tempdir.h"

namespace {

const char kUsage[] =
    "HORALINK - sets the system clock and real time clock     \n"
    "      correctly by calling the naval observatory.         \n"
    "syntax:  HORALINK [parmfilename] [/w]                     \n"
    "                                                          \n"
    "         parmfilename is the name of a parameter file.    \n"
    "         if a parmfile is not specified, looks for one    \n"
    "            called HORALINK.CFG in the current directory. \n"
    "                                                          \n"
    "         /w means write a default parameter file.         \n"
    "         it is written to parmfilename or to HORALINK.CFG \n"
    "            if no parmfilename was specified.             \n"
    "                                                          \n"
    " Parameters                                               \n"
    "   .DialString " TEST_DIAL_PARAMETER
    "\n"
    "   .HangUp \\6+++\\6ATH\\r                                \n"
    "   .ConnectMsgs /CONNECT/                                 \n"
    "   .FailMsgs /NO CARRIER/BUSY/NO DIALTONE/ERROR/          \n"
    "   .CharDelay 0          1 = slow modem commands (microcom\n"
    "   .ComPort 1            Com 1 or Com 2 are supported     \n"
    "   .TimeZone -5          Hours to add to Zulu for local   \n"
    "   .Daylight n           Daylight Savings time            \n"
    "   .SetServer y          y means set Novell Server clock  \n"
    "                         (requires supervisor privilege)  \n";
// After the 23 fixed lines: the release, as the package's LSM gives it.
const char kVersionLine[] = "Version " HORALINK_VERSION "\n";

const char kDefaultFile[] =
    ".* Time Profile\r\n"
    ".DialString " TEST_DIAL_PARAMETER
    "\r\n"
    ".HangUp \\6+++\\6ATH\\r\\9\r\n"
    ".ConnectMsgs /CONNECT/\r\n"
    ".FailMsgs /NO CARRIER/BUSY/NO DIALTONE/ERROR/\r\n"
    ".ComPort 1\r\n"
    ".TimeZone -5\r\n"
    ".SetServer n\r\n"
    ".CharDelay 0\r\n"
    ".Daylight n\r\n";

std::string Join(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        gRunSequenceRecord = {};
        gRunSequenceRecord.result = 1;
        machine_.diskRoot = disk_.Path();
    }

    int Run(const std::vector<std::string>& args) {
        std::vector<std::string> words = {"HORALINK"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        return machine_.Run(
            [&] { return ProgramMain(static_cast<int>(words.size()), argv.data()); });
    }

    // The banner: one line, the program's name in mixed case first.
    std::string Banner() const {
        const std::string& c = machine_.console;
        size_t end = c.find('\n');
        return end == std::string::npos ? c : c.substr(0, end + 1);
    }
    std::string AfterBanner() const { return machine_.console.substr(Banner().size()); }

    TempDir disk_;
    sim::Machine machine_;
};

TEST_F(Driver, BannerIsOneLineStartingWithTheName) {
    Run({"?"});
    EXPECT_EQ(0u, Banner().rfind("HoraLink ", 0)) << Banner();
    EXPECT_EQ('\n', Banner().back());
}

TEST_F(Driver, UsageRequestsAndUnknownSwitchesShowUsageAndExit1) {
    const std::vector<std::vector<std::string>> commandLines = {
        {"?"}, {"?x"}, {"/h"},           {"/H"},       {"/HELP"},        {"/x"},
        {"/"}, {"/?"}, {"my.cfg", "/h"}, {"/h", "/w"}, {"/x", "my.cfg"},
    };
    for (const auto& args : commandLines) {
        machine_.console.clear();
        EXPECT_EQ(1, Run(args)) << Join(args);
        EXPECT_EQ(std::string(kUsage) + kVersionLine, AfterBanner()) << Join(args);
        EXPECT_EQ(0, gRunSequenceRecord.calls) << Join(args);
        EXPECT_FALSE(disk_.Exists("HORALINK.CFG")) << Join(args);
    }
}

TEST_F(Driver, WriteSwitchWritesTheDefaultsToTheNameSoFarAndExits1) {
    struct Case {
        std::vector<std::string> args;
        const char* written;
        const char* notWritten;
    } const cases[] = {
        {{"/w"}, "HORALINK.CFG", nullptr},
        {{"/W"}, "HORALINK.CFG", nullptr},
        {{"/write"}, "HORALINK.CFG", nullptr},
        {{"my.cfg", "/w"}, "my.cfg", "HORALINK.CFG"},
        {{"/w", "my.cfg"}, "HORALINK.CFG", "my.cfg"},
    };
    for (const Case& c : cases) {
        TempDir disk;
        machine_.diskRoot = disk.Path();
        machine_.console.clear();
        EXPECT_EQ(1, Run(c.args)) << Join(c.args);
        EXPECT_EQ(std::string("Wrote ") + c.written + "\n", AfterBanner()) << Join(c.args);
        EXPECT_EQ(kDefaultFile, disk.Read(c.written)) << Join(c.args);
        if (c.notWritten != nullptr) {
            EXPECT_FALSE(disk.Exists(c.notWritten)) << Join(c.args);
        }
        EXPECT_EQ(0, gRunSequenceRecord.calls) << Join(c.args);
    }
}

TEST_F(Driver, WriteSwitchIgnoresWhatTheFileHeld) {
    disk_.Write("my.cfg", ".TimeZone 7\r\n.ComPort 2\r\nsomething else entirely\r\n");
    EXPECT_EQ(1, Run({"my.cfg", "/w"}));
    EXPECT_EQ(kDefaultFile, disk_.Read("my.cfg"));
}

// Not created, or not written whole (a full disk): said, and still 1.
TEST_F(Driver, WriteSwitchThatCannotWriteTheFileSaysSoAndExits1) {
    std::filesystem::create_symlink("/dev/full", disk_.File("FULL.CFG"));
    for (const char* name : {"no-such-folder/my.cfg", "FULL.CFG"}) {
        machine_.console.clear();
        EXPECT_EQ(1, Run({name, "/w"})) << name;
        EXPECT_EQ(std::string("Could not write ") + name + "\n", AfterBanner()) << name;
        EXPECT_EQ(0, gRunSequenceRecord.calls) << name;
    }
}

// Only HORALINK.CFG may be missing, and then the built-in values are used.
TEST_F(Driver, WithoutTheDefaultFileTheDefaultsReachTheRunSequence) {
    EXPECT_EQ(1, Run({}));
    EXPECT_EQ(1, gRunSequenceRecord.calls);
    const Settings& s = gRunSequenceRecord.settings;
    EXPECT_EQ(1, s.portNumber);
    EXPECT_EQ(-5 * 60, s.zone.standard);
    EXPECT_EQ(-5 * 60, s.zone.daylight);
    EXPECT_EQ(0, s.charDelay);
    EXPECT_EQ(540, s.connectTimeLimit);
    EXPECT_EQ("", AfterBanner());
    EXPECT_FALSE(disk_.Exists("HORALINK.CFG"));
}

// A file named on the command line that cannot be read as a parameter file
// ends the run before anything is dialled: a typo must not set the clocks
// with the built-in zone, and a device never ends. The name is shown as
// typed.
TEST_F(Driver, NamedFileThatCannotBeReadIsAnError) {
    disk_.Write("HORALINK.CFG", ".TimeZone 1\r\n");
    disk_.Write("big.cfg", std::string(kParmFileMax + 1, 'x'));
    std::string underLimit = ".TimeZone 3\r\n";
    underLimit += std::string(kParmFileMax - underLimit.size(), '*');
    disk_.Write("limit.cfg", underLimit);
    disk_.Write("ctrlz.cfg", ".TimeZone 4\r\n\x1a" + std::string(2 * kParmFileMax, 'x'));
    ASSERT_EQ(0, symlink("/dev/zero", disk_.File("zero").c_str()));
    ASSERT_EQ(0, symlink("/dev/null", disk_.File("NUL").c_str()));
    struct Case {
        std::vector<std::string> args;
        const char* message;  // null: read, the run goes on
        int16_t zone;
    } const cases[] = {
        {{"TOKYO.CF"}, "Could not open TOKYO.CF\n", 0},
        {{"-h"}, "Could not open -h\n", 0},
        {{"office"}, "Could not open office\n", 0},
        {{"no-such-folder/HORALINK.CFG"}, "Could not open no-such-folder/HORALINK.CFG\n", 0},
        {{"HORALINK.CFG", "TOKYO.CF"}, "Could not open TOKYO.CF\n", 0},
        {{"zero"}, "zero is a device\n", 0},
        {{"NUL"}, "NUL is a device\n", 0},
        {{"big.cfg"}, "big.cfg is too large\n", 0},
        {{"limit.cfg"}, nullptr, 3},
        {{"ctrlz.cfg"}, nullptr, 4},
        {{"TOKYO.CF", "HORALINK.CFG"}, nullptr, 1},
    };
    for (const Case& c : cases) {
        gRunSequenceRecord.calls = 0;
        machine_.console.clear();
        EXPECT_EQ(1, Run(c.args)) << Join(c.args);
        EXPECT_EQ(machine_.OpenFiles(), 0) << Join(c.args);
        if (c.message != nullptr) {
            EXPECT_EQ(c.message, AfterBanner()) << Join(c.args);
            EXPECT_EQ(0, gRunSequenceRecord.calls) << Join(c.args);
        } else {
            EXPECT_EQ("", AfterBanner()) << Join(c.args);
            EXPECT_EQ(1, gRunSequenceRecord.calls) << Join(c.args);
            EXPECT_EQ(c.zone * 60, gRunSequenceRecord.settings.zone.standard) << Join(c.args);
        }
    }
}

// A modem string cut at its buffer would lose its closing CR, and the
// modem would take what comes next as the rest of its command line.
TEST_F(Driver, ModemStringThatDoesNotFitIsAnError) {
    const std::string fits(100, 'A');
    const std::string cut(101, 'A');
    struct Case {
        std::string file;
        const char* message;  // null: the run goes on
    } const cases[] = {
        {".DialString " + cut + "\r\n", "DialString is too long\n"},
        {".HangUp " + cut + "\r\n", "HangUp is too long\n"},
        {".HangUp " + std::string(300, 'B') + "\r\n", "HangUp is too long\n"},
        {".DialString " + fits + "\r\n.HangUp " + fits + "\r\n", nullptr},
        // A later line replaces an earlier one, cut or not.
        {".DialString " + cut + "\r\n.DialString ATDT1\\r\r\n", nullptr},
        {".DialString ATDT1\\r\r\n.DialString " + cut + "\r\n", "DialString is too long\n"},
        // Other values are still cut as before.
        {".ConnectMsgs /" + cut + "/\r\n.ComPort 12\r\n.CharDelay 123456\r\n", nullptr},
    };
    for (const Case& c : cases) {
        disk_.Write("HORALINK.CFG", c.file);
        gRunSequenceRecord.calls = 0;
        machine_.console.clear();
        EXPECT_EQ(1, Run({})) << c.file;
        EXPECT_EQ(c.message == nullptr ? "" : c.message, AfterBanner()) << c.file;
        EXPECT_EQ(c.message == nullptr ? 1 : 0, gRunSequenceRecord.calls) << c.file;
    }
}

TEST_F(Driver, ReadsTheNamedFileExactlyAsTyped) {
    disk_.Write("HORALINK.CFG", ".TimeZone 1\r\n");
    disk_.Write("office", ".TimeZone 2\r\n");
    disk_.Write("office.cfg", ".TimeZone 3\r\n");
    disk_.Write("-h", ".TimeZone 4\r\n");
    disk_.Write("a.cfg", ".TimeZone 5\r\n");
    disk_.Write("b.cfg", ".TimeZone 6\r\n");
    struct Case {
        std::vector<std::string> args;
        int16_t zone;
    } const cases[] = {
        {{}, 1}, {{"office"}, 2}, {{"-h"}, 4}, {{"a.cfg", "b.cfg"}, 6}, {{"b.cfg", "a.cfg"}, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(1, Run(c.args)) << Join(c.args);
        EXPECT_EQ(c.zone * 60, gRunSequenceRecord.settings.zone.standard) << Join(c.args);
    }
}

TEST_F(Driver, SettingsComeFromTheFileAndEachRunStartsFromTheDefaults) {
    disk_.Write("HORALINK.CFG", ".ComPort 2\r\n.TimeZone -6\r\n.Daylight Y\r\n.CharDelay 15\r\n");
    Run({});
    Settings s = gRunSequenceRecord.settings;
    EXPECT_EQ(2, s.portNumber);
    EXPECT_EQ(-5 * 60, s.zone.standard);
    EXPECT_EQ(15, s.charDelay);
    EXPECT_EQ(540, s.connectTimeLimit);

    disk_.Write("other.cfg", "");
    Run({"other.cfg"});
    s = gRunSequenceRecord.settings;
    EXPECT_EQ(1, s.portNumber);
    EXPECT_EQ(-5 * 60, s.zone.standard);
    EXPECT_EQ(0, s.charDelay);
}

// The environment is only read while the settings are derived; from then on
// its memory is DOS's.
TEST_F(Driver, TheEnvironmentGoesBackToDosBeforeTheRunSequence) {
    Run({});
    EXPECT_EQ(1, gRunSequenceRecord.calls);
    EXPECT_TRUE(gRunSequenceRecord.environmentReleased);
}

// On the real PC the heap lies over the start-up code, which the rings
// overwrite: nothing may allocate before the run sequence, whatever the
// start-up reads, nor on the paths that end before it.
TEST_F(Driver, NothingIsAllocatedBeforeTheRunSequence) {
    machine_.environment = {"TZ=CET-1CEST,M3.5.0,M10.5.0/3"};
    disk_.Write("HORALINK.CFG", ".TimeZone\r\n.Daylight y\r\n.Redial 2\r\n");
    Run({});
    ASSERT_EQ(1, gRunSequenceRecord.calls);
    EXPECT_EQ(0, gRunSequenceRecord.heapPeakBlocks);
    const std::vector<std::vector<std::string>> ending = {
        {"?"}, {"/x"}, {"my.cfg", "/w"}, {"missing.cfg"}};
    for (const std::vector<std::string>& args : ending) {
        Run(args);
        EXPECT_EQ(0, machine_.HeapPeakBlocks()) << Join(args);
    }
    EXPECT_EQ(1, gRunSequenceRecord.calls);
}

TEST_F(Driver, ExitStatusIsTheRunSequenceResult) {
    gRunSequenceRecord.result = 0;
    EXPECT_EQ(0, Run({}));
    gRunSequenceRecord.result = 1;
    EXPECT_EQ(1, Run({}));
}

}  // namespace
