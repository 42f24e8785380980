#include "app/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/sim/machine.h"
#include "tests/app/runsequence_stub.h"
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
    "   .DialString \\dATQ0V1S11=50S12=3&C1&D2L1 DT 1270000000011995\\r\\6\n"
    "   .HangUp \\6+++\\6ATH\\r                                \n"
    "   .ConnectMsgs /CONNECT/                                 \n"
    "   .FailMsgs /NO CARRIER/BUSY/NO DIALTONE/ERROR/          \n"
    "   .CharDelay 0          1 = slow modem commands (microcom\n"
    "   .ComPort 1            Com 1 or Com 2 are supported     \n"
    "   .TimeZone -5          Hours to add to Zulu for local   \n"
    "   .Daylight n           Daylight Savings time            \n"
    "   .SetServer y          y means set Novell Server clock  \n"
    "                         (requires supervisor privilege)  \n";

const char kDefaultFile[] =
    ".* Time Profile\r\n"
    ".DialString \\dATQ0V1S11=50S12=3&C1&D2L1 DT 1270000000011995\\r\\6\r\n"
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
        {"?"}, {"?x"}, {"/h"}, {"/H"}, {"/HELP"}, {"/x"}, {"/"}, {"/?"},
        {"my.cfg", "/h"}, {"/h", "/w"}, {"/x", "my.cfg"},
    };
    for (const auto& args : commandLines) {
        machine_.console.clear();
        EXPECT_EQ(1, Run(args)) << Join(args);
        EXPECT_EQ(kUsage, AfterBanner()) << Join(args);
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
        EXPECT_EQ("", AfterBanner()) << Join(c.args);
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

TEST_F(Driver, WriteSwitchThatCannotCreateTheFileStillExits1Silently) {
    EXPECT_EQ(1, Run({"no-such-folder/my.cfg", "/w"}));
    EXPECT_EQ("", AfterBanner());
    EXPECT_EQ(0, gRunSequenceRecord.calls);
}

TEST_F(Driver, WithoutAFileTheDefaultsReachTheRunSequence) {
    const std::vector<std::vector<std::string>> commandLines = {{}, {"-h"}, {"-w"}, {"office"}};
    for (const auto& args : commandLines) {
        gRunSequenceRecord.calls = 0;
        machine_.console.clear();
        EXPECT_EQ(1, Run(args)) << Join(args);
        EXPECT_EQ(1, gRunSequenceRecord.calls) << Join(args);
        const Settings& s = gRunSequenceRecord.settings;
        EXPECT_EQ(1, s.portNumber) << Join(args);
        EXPECT_EQ(-5 * 60, s.zone.standard) << Join(args);
        EXPECT_EQ(-5 * 60, s.zone.daylight) << Join(args);
        EXPECT_EQ(0, s.charDelay) << Join(args);
        EXPECT_EQ(540, s.connectTimeLimit) << Join(args);
        EXPECT_EQ("", AfterBanner()) << Join(args);
        EXPECT_FALSE(disk_.Exists("HORALINK.CFG")) << Join(args);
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

    Run({"other.cfg"});
    s = gRunSequenceRecord.settings;
    EXPECT_EQ(1, s.portNumber);
    EXPECT_EQ(-5 * 60, s.zone.standard);
    EXPECT_EQ(0, s.charDelay);
}

TEST_F(Driver, ExitStatusIsTheRunSequenceResult) {
    gRunSequenceRecord.result = 0;
    EXPECT_EQ(0, Run({}));
    gRunSequenceRecord.result = 1;
    EXPECT_EQ(1, Run({}));
}

}  // namespace
