// HORALINK.COM and PROBE.COM on an emulated PC: DOSBox, run headless by
// scripts/dosbox-run. What is checked is what DOS shows: the bytes the
// program wrote to standard output (CR LF and all), files it left on C:,
// and its ERRORLEVEL. Each test skips itself when dosbox or the .COM files
// are missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/layout.h"
#include "session_shape.h"
#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// What a DOS C library makes of a text written with "\n".
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool DosBoxInstalled() { return system("command -v dosbox >/dev/null 2>&1") == 0; }

class DosBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DosBoxInstalled()) GTEST_SKIP() << "dosbox is not installed (scripts/install-dosbox)";
        ASSERT_FALSE(tmp_.Path().empty()) << "no temporary folder";
        dir_ = tmp_.Path();
        drive_ = dir_ / "c";
        fs::create_directory(drive_);
    }

    // Runs `program` with the DOS command line arguments `args` on drive C:
    // (drive_, which the test may fill first and look at afterwards).
    Outcome RunDos(const std::string& program, const std::vector<std::string>& args,
                   std::vector<std::string> options = {}) {
        std::vector<std::string> argv = {DOSBOX_RUN, "--drive", drive_.string(), "--timeout", "60"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(program);
        argv.insert(argv.end(), args.begin(), args.end());
        Outcome result = RunProcess(argv, dir_);
        EXPECT_NE(result.status, 124) << "DOSBox did not finish";
        EXPECT_NE(result.status, 125) << "dosbox-run failed";
        return result;
    }

    TempDir tmp_;
    fs::path dir_;
    fs::path drive_;
};

// ---------------------------------------------------------------------------
// The PC runtime and services, through PROBE.COM.

class ProbeTest : public DosBoxTest {
protected:
    void SetUp() override {
        DosBoxTest::SetUp();
        if (IsSkipped()) return;
        if (!fs::exists(PROBE_COM)) GTEST_SKIP() << PROBE_COM << " was not built";
    }

    Outcome Probe(const std::vector<std::string>& args, std::vector<std::string> options = {}) {
        return RunDos(PROBE_COM, args, std::move(options));
    }
};

TEST_F(ProbeTest, CommandTailSplitsAtBlanksBehindTheFixedProgramName) {
    Outcome r = Probe({"args", " one", "  TWO/x", "?", "/w  "});
    EXPECT_EQ(r.console,
              "argc 6\r\n"
              "argv[0] [HORALINK]\r\n"
              "argv[1] [args]\r\n"
              "argv[2] [one]\r\n"
              "argv[3] [TWO/x]\r\n"
              "argv[4] [?]\r\n"
              "argv[5] [/w]\r\n"
              "argv[argc] null\r\n");
    EXPECT_EQ(r.status, 0);
}

// The program before left its memory full of A5h bytes.
TEST_F(ProbeTest, BssIsZeroWhateverTheMemoryHeldBefore) {
    Outcome r = Probe({"bss"}, {"--before", "PROBE dirty"});
    EXPECT_EQ(r.console, "bss dirty 0\r\n");
}

TEST_F(ProbeTest, ConsoleFormatsAndEndsEveryLineFeedWithCrLf) {
    Outcome r = Probe({"format"});
    EXPECT_EQ(r.console,
              "[-42] [   42] [42   ] [-0042] [40000] [beef] [BEEF] [000a]\r\n"
              "[-2000000000] [4000000000] [deadbeef] [Z] [text] [ab  ] [abcd] [%]\r\n"
              "one\r\ntwo\r\r\n");
}

TEST_F(ProbeTest, HeapZeroFillsFreedBlocksAndRunsOutWithNull) {
    for (const char* size : {"1024", "5000"}) {
        SCOPED_TRACE(size);
        Outcome r = Probe({"heap", size});
        std::istringstream lines(r.console);
        std::string word;
        int first = -1;
        int second = -2;
        lines >> word >> first >> second;
        EXPECT_EQ(word, "blocks");
        // The program needs two 5000-byte rings and a record at least.
        EXPECT_GE(first * std::stoi(size), 3 * 5000);
        EXPECT_EQ(first, second) << "freed blocks were not merged back";
        EXPECT_NE(r.console.find("\r\ndirty 0\r\n"), std::string::npos) << r.console;
        EXPECT_NE(r.console.find("\r\nhuge null\r\n"), std::string::npos) << r.console;
    }
}

TEST_F(ProbeTest, FilesKeepEveryByteAndFailuresGiveMinusOne) {
    Outcome r = Probe({"files", "DATA.BIN"});
    EXPECT_EQ(r.console,
              "create ok wrote 25 read 25 then 0\r\n"
              "same 1\r\n"
              "missing -1\r\n"
              "bad name -1\r\n");
    EXPECT_EQ(ReadFile(drive_ / "DATA.BIN"), std::string("line one\r\nline two\n\x1a\0tail", 25));
}

TEST_F(ProbeTest, MemmoveCopiesOverlapsBothWays) {
    Outcome r = Probe({"memmove"});
    EXPECT_EQ(r.console, "up 0101234589\r\ndown 3456786789\r\n");
}

// Both entries, raised by a software interrupt from a state with foreign
// segment registers, a set direction flag and garbage in ESP's upper half:
// the body must run on the program's segments and a clean stack, and every
// register must come back, also when the body clobbers them all.
TEST_F(ProbeTest, InterruptEntriesSwitchToTheProgramAndRestoreEverything) {
    Outcome r = Probe({"isr"});
    EXPECT_EQ(r.console,
              "vector set 1\r\n"
              "entry segment is CS 1\r\n"
              "runs 1 changed 0\r\n"
              "body DS is CS 1 SS is CS 1 ESP high 0000 DF 0\r\n"
              "runs 1 changed 0\r\n"
              "vector restored 1\r\n");
}

// A real hardware interrupt: the BIOS timer's hook at 1Ch, which arrives in
// the middle of the probe's DOS calls.
TEST_F(ProbeTest, InterruptEntryRunsOnEveryTimerTick) {
    Outcome r = Probe({"timer"});
    EXPECT_EQ(r.console, "timer runs match ticks 1 dos calls made\r\n");
}

TEST_F(ProbeTest, BreakTrapTurnsBreaksIntoAWaitingKeyUntilRemoved) {
    Outcome r = Probe({"break"});
    EXPECT_EQ(r.console,
              "key before 0\r\n"
              "vectors taken 1 1\r\n"
              "key after install 0\r\n"
              "key after 23h 1 1\r\n"
              "vectors back 1 1\r\n"
              "key after remove 0\r\n"
              "key after 1Bh 1\r\n");
}

// The break probe ends with the trap installed; the next program, loaded
// where it was, must not find vector 1Bh pointing into it.
TEST_F(ProbeTest, ProgramExitGivesTheBreakVectorsBack) {
    Outcome r = Probe({"afterbreak"}, {"--before", "PROBE break"});
    EXPECT_EQ(r.console, "1Bh into this segment 0\r\n");
}

TEST_F(ProbeTest, DosClockServicesReportAcceptedAndRefusedValues) {
    Outcome r = Probe({"clock"});
    EXPECT_EQ(r.console,
              "set date 0\r\n"
              "date 12/31/1999 dow 5\r\n"
              "set bad date -1\r\n"
              "set time 0\r\n"
              "set bad time -1\r\n"
              "time valid 1\r\n"
              "netware 00\r\n");
}

// DOSBox's DOS reads its time from the BIOS tick count: setting the count
// (int 1Ah, 01h) moves the DOS time. 705,147 ticks are 10:45:30.5.
TEST_F(ProbeTest, SettingTheTickCountMovesTheDosTime) {
    Outcome r = Probe({"setticks", "705147"});
    EXPECT_EQ(r.console, "dos time 10:45:30\r\n");
}

TEST_F(ProbeTest, BiosDataAreaShowsTheComPortsAndAMovingTickCount) {
    struct Case {
        const char* serial1;
        const char* serial2;
        const char* table;
    };
    for (const Case& c : {Case{"dummy", "disabled", "com1 03f8 com2 0000"},
                          Case{"disabled", "dummy", "com1 0000 com2 02f8"}}) {
        SCOPED_TRACE(c.table);
        Outcome r = Probe({"bios"}, {"--serial1", c.serial1, "--serial2", c.serial2});
        EXPECT_EQ(r.console, std::string(c.table) + "\r\nticks advance 1 below a day 1\r\n");
    }
}

TEST_F(ProbeTest, ProgramExitStatusIsTheErrorlevel) {
    for (int status : {0, 1, 3, 200, 255}) {
        SCOPED_TRACE(status);
        Outcome r = Probe({"exit", std::to_string(status)});
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.console, "");
    }
}

TEST_F(ProbeTest, AbnormalTerminationWritesStandardErrorAndEndsWithStatus3) {
    // The probe points handle 2 at ERR.TXT, since DOS cannot redirect it.
    Outcome r = Probe({"abort", "ERR.TXT"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.console, "before abort\r\n");
    EXPECT_EQ(ReadFile(drive_ / "ERR.TXT"), "\r\nAbnormal program termination\r\n");
}

// A block that holds the image but not the main stack above it: the
// start-up ends the program before it runs any C++ on memory that is not
// its own. DOSBox loads a .COM into as little as its size and 512 bytes;
// the file holds BSS (zeros, for the start-up section comes after it), and
// the main stack (start.cpp) does not fit in the 512 bytes and 60
// paragraphs more.
TEST_F(ProbeTest, ABlockTooSmallForTheStackEndsWithStatus3AndTheMessage) {
    uintmax_t paragraphs = (fs::file_size(PROBE_COM) + 16) / 16 + 32 + 60;
    Outcome r = Probe({"lowmem", std::to_string(paragraphs), "ERR.TXT", "PROBE.COM", "args"});
    EXPECT_EQ(r.console, "free " + std::to_string(paragraphs) + " paragraphs\r\nexit 3\r\n");
    EXPECT_EQ(ReadFile(drive_ / "ERR.TXT"), "\r\nAbnormal program termination\r\n");
}

// ---------------------------------------------------------------------------
// HORALINK.COM: the paths that need no modem.

class HoraLinkComTest : public DosBoxTest {
protected:
    void SetUp() override {
        DosBoxTest::SetUp();
        if (IsSkipped()) return;
        if (!fs::exists(HORALINK_COM)) GTEST_SKIP() << HORALINK_COM << " was not built";
        hostDir_ = dir_ / "host";
        fs::create_directory(hostDir_);
    }

    // The same command line for the program on the simulated PC, in a
    // folder of its own.
    Outcome RunHost(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {HOST_HORALINK};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProcess(argv, hostDir_);
    }

    std::string Banner() {
        std::string usage = RunHost({"?"}).console;
        return WithCrLf(usage.substr(0, usage.find('\n') + 1));
    }

    fs::path hostDir_;
};

TEST_F(HoraLinkComTest, UsageIsTheSimulatedPcsTextWithCrLf) {
    for (const char* arg : {"?", "/h", "/H", "?anything"}) {
        SCOPED_TRACE(arg);
        Outcome host = RunHost({arg});
        ASSERT_NE(host.console.find(" Parameters "), std::string::npos) << host.console;
        Outcome dos = RunDos(HORALINK_COM, {arg});
        EXPECT_EQ(dos.console, WithCrLf(host.console));
        EXPECT_EQ(dos.status, 1);
    }
}

TEST_F(HoraLinkComTest, WriteSwitchWritesTheDefaultFileWithCrLf) {
    struct Case {
        std::vector<std::string> args;
        const char* file;
    };
    for (const Case& c : {Case{{"/w"}, "HORALINK.CFG"}, Case{{"MY.CFG", "/W"}, "MY.CFG"}}) {
        SCOPED_TRACE(c.file);
        Outcome host = RunHost(c.args);
        std::string expected = ReadFile(hostDir_ / c.file);
        ASSERT_NE(expected, "");
        Outcome dos = RunDos(HORALINK_COM, c.args);
        EXPECT_EQ(dos.console, WithCrLf(host.console));
        EXPECT_EQ(dos.status, 1);
        std::string written = ReadFile(drive_ / c.file);
        EXPECT_EQ(written, expected);
        size_t lineFeeds = 0;
        for (size_t i = 0; i < written.size(); i++) {
            if (written[i] != '\n') continue;
            lineFeeds++;
            EXPECT_TRUE(i > 0 && written[i - 1] == '\r') << "bare line feed at " << i;
        }
        EXPECT_GT(lineFeeds, 5u);
        EXPECT_EQ(written.back(), '\n');
    }
}

// DOS refuses to create a file in a folder that does not exist.
TEST_F(HoraLinkComTest, WriteSwitchSaysWhenDosDoesNotTakeTheFile) {
    Outcome r = RunDos(HORALINK_COM, {"NODIR\\MY.CFG", "/w"});
    EXPECT_EQ(r.console, Banner() + "Could not write NODIR\\MY.CFG\r\n");
    EXPECT_EQ(r.status, 1);
    Outcome ok = RunDos(HORALINK_COM, {"MY.CFG", "/w"});
    EXPECT_EQ(ok.console, Banner() + "Wrote MY.CFG\r\n");
    EXPECT_EQ(ok.status, 1);
}

// The BIOS table has no port at the chosen slot: nothing to dial, nothing
// to close, two messages run together.
TEST_F(HoraLinkComTest, AbsentComPortIsReportedAndEndsWithStatus1) {
    struct Case {
        const char* name;
        const char* parmFile;  // null: none, the built-in port 1
        const char* serial1;
        const char* serial2;
    };
    for (const Case& c : {Case{"COM2 absent", ".ComPort 2\r\n", "dummy", "disabled"},
                          Case{"COM1 absent", nullptr, "disabled", "dummy"}}) {
        SCOPED_TRACE(c.name);
        fs::remove(drive_ / "HORALINK.CFG");
        if (c.parmFile != nullptr) WriteFile(drive_ / "HORALINK.CFG", c.parmFile);
        Outcome r = RunDos(HORALINK_COM, {},
                           {"--serial1", c.serial1, "--serial2", c.serial2, "--timeout", "30"});
        EXPECT_EQ(r.console,
                  Banner() + "\r\nCould not open com portCould not initialize communications\r\n");
        EXPECT_EQ(r.status, 1);
    }
}

// Room to load HORALINK.COM (DOSBox loads a .COM into as little as its size
// and 512 bytes) but not to unpack it: the unpacker ends it as the runtime
// would, before the program prints anything.
TEST_F(HoraLinkComTest, TooLittleMemoryToUnpackEndsWithStatus3AndTheMessage) {
    fs::copy_file(HORALINK_COM, drive_ / "HORALINK.COM");
    uintmax_t paragraphs = (fs::file_size(HORALINK_COM) + 16) / 16 + 32 + 40;
    Outcome r =
        RunDos(PROBE_COM, {"lowmem", std::to_string(paragraphs), "ERR.TXT", "HORALINK.COM"});
    EXPECT_EQ(r.console, "free " + std::to_string(paragraphs) + " paragraphs\r\nexit 3\r\n");
    EXPECT_EQ(ReadFile(drive_ / "ERR.TXT"), "\r\nAbnormal program termination\r\n");
}

// Room for the unpacked image (HORALINK.BIN, beside the .COM), its stack
// and 2 KiB more, but not for the rings: opening the port runs out of
// memory, as on a PC that a resident program or a shell left short of it.
// DOS's copy of the environment comes out of the free memory first.
TEST_F(HoraLinkComTest, TooLittleMemoryForTheRingsEndsWithStatus3AndTheMessage) {
    fs::copy_file(HORALINK_COM, drive_ / "HORALINK.COM");
    const fs::path image = fs::path(HORALINK_COM).parent_path() / "HORALINK.BIN";
    ASSERT_TRUE(fs::exists(image)) << image;
    uintmax_t paragraphs = (0x100 + fs::file_size(image) + HL_PC_MAIN_STACK + 2048) / 16 + 16;
    Outcome r =
        RunDos(PROBE_COM, {"lowmem", std::to_string(paragraphs), "ERR.TXT", "HORALINK.COM"});
    EXPECT_EQ(r.console,
              "free " + std::to_string(paragraphs) + " paragraphs\r\n" + Banner() + "exit 3\r\n");
    EXPECT_EQ(ReadFile(drive_ / "ERR.TXT"), "\r\nAbnormal program termination\r\n");
}

// PROBE runs a whole session and, at the set-time call, reads DOS's memory
// chain: the program holds one block, shrunk from all of memory to well
// under its 64 KiB segment, and has given its environment back.
TEST_F(HoraLinkComTest, WhileItRunsItHoldsOneShrunkBlockAndNoEnvironment) {
    if (!fs::exists(TIMESERVICE)) GTEST_SKIP() << TIMESERVICE << " was not built";
    fs::copy_file(HORALINK_COM, drive_ / "HORALINK.COM");
    Outcome r = RunDos(PROBE_COM, {"trace", "HORALINK.COM"},
                       {"--serial1", "modem listenport:0", "--service",
                        std::string(TIMESERVICE) + " --start '1995-10-10 15:44:58' --once"});
    EXPECT_NE(r.console.find("\r\nNow 10/10/1995 10:4"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("\r\nexit 0\r\nset time seen 1\r\n"), std::string::npos) << r.console;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.console, m, std::regex("program block ([0-9]+) bytes")))
        << r.console;
    const unsigned long held = std::stoul(m[1]);
    EXPECT_GT(held, fs::file_size(HORALINK_COM));
    EXPECT_LE(held, 32768u);
    EXPECT_NE(r.console.find("other blocks 0 of 0 bytes"), std::string::npos) << r.console;
    // The figure that HoraLinkCom.HoldsAtMost32KiBAndTheFileAtMost16KiB
    // computes from the build's files, without DOSBox, is what DOS shows.
    Outcome computed = RunProcess({(fs::path(DOSBOX_RUN).parent_path() / "footprint").string(),
                                   fs::path(HORALINK_COM).parent_path().string()},
                                  dir_);
    ASSERT_EQ(computed.status, 0);
    ASSERT_TRUE(std::regex_search(computed.console, m, std::regex("held_bytes ([0-9]+)")))
        << computed.console;
    EXPECT_EQ(std::stoul(m[1]), held) << computed.console;
}

// A GPS receiver's session: the time service plays the receiver behind
// DOSBox's null-modem cable, which connects once HORALINK raises DTR, and
// drives its pulse through the cable's escape; the clock is set from the
// pulse (no "No pulse" line), on DSR and on CTS. The receiver is timed by
// DOSBox's clock (--cable-rate, at the 4,800 bit/s a receiver gets by
// default): timed by the host's, a loaded host moved the edges further than
// the millisecond the run allows from a second apart on the PC's clock, and
// the run rightly passed them over.
TEST_F(HoraLinkComTest, GpsReceiverBehindTheNullModemCableSetsTheClock) {
    if (!fs::exists(TIMESERVICE)) GTEST_SKIP() << TIMESERVICE << " was not built";
    for (const char* line : {"dsr", "cts"}) {
        SCOPED_TRACE(line);
        {
            std::ofstream cfg(drive_ / "HORALINK.CFG", std::ios::binary);
            cfg << ".Source gps\r\n.Pps " << line << "\r\n.GpsWait 20\r\n";
        }
        Outcome r =
            RunDos(HORALINK_COM, {},
                   {"--serial1", "nullmodem server:127.0.0.1 port:1995 transparent:0 usedtr:1",
                    "--service",
                    std::string(TIMESERVICE) + " --code nmea --pps " + line +
                        " --cable-rate 4800 --start '2027-03-14 15:30:00' --once"});
        EXPECT_EQ(r.status, 0) << r.console;
        EXPECT_NE(r.console.find("\r\n$GPRMC,153001.00,A,"), std::string::npos) << r.console;
        EXPECT_EQ(r.console.find("No pulse"), std::string::npos) << r.console;
        EXPECT_NE(r.console.find("\r\nNow 03/14/2027 10:30:0"), std::string::npos) << r.console;
    }
}

// A TTL receiver behind a MAX232: the pulse on DSR drops on the second and
// rises 100 ms later, while its RMC comes (from 50 ms on, a byte each of the
// cable's milliseconds). The clock is set in phase with the dropping edge,
// with no "No pulse" line: the rising edge, 950 ms before the next RMC, is
// no pulse of its. Timed by DOSBox's clock at the run's 19,200 bit/s, as the
// receiver above.
TEST_F(HoraLinkComTest, GpsReceiverWithAnInvertedPulseSetsTheClockInPhase) {
    if (!fs::exists(TIMESERVICE)) GTEST_SKIP() << TIMESERVICE << " was not built";
    {
        std::ofstream cfg(drive_ / "HORALINK.CFG", std::ios::binary);
        cfg << ".Source gps\r\n.Pps dsr\r\n.Baud 19200\r\n.GpsWait 20\r\n";
    }
    Outcome r = RunDos(
        HORALINK_COM, {},
        {"--serial1", "nullmodem server:127.0.0.1 port:1995 transparent:0 usedtr:1", "--service",
         std::string(TIMESERVICE) +
             " --code nmea --pps dsr --inverted --width 100 --offset 50 --sentences RMC"
             " --cable-rate 19200 --start '2027-03-14 15:30:00' --once"});
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.find("No pulse"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("\r\nNow 03/14/2027 10:30:0"), std::string::npos) << r.console;
}

// Two runs at once in the host's network, each with its service on the
// built-in port: one at a time, so that neither's service fails to bind nor
// its modem dials the other's (a service named by its start).
TEST_F(HoraLinkComTest, RunsInTheHostsNetworkTakeTurns) {
    if (!fs::exists(TIMESERVICE)) GTEST_SKIP() << TIMESERVICE << " was not built";
    auto run = [](const char* start) {
        TempDir tmp;
        const fs::path drive = fs::path(tmp.Path()) / "c";
        fs::create_directory(drive);
        Outcome r =
            RunProcess({DOSBOX_RUN, "--drive", drive.string(), "--timeout", "60", "--no-netns",
                        "--serial1", "modem listenport:0", "--service",
                        std::string(TIMESERVICE) + " --start '" + start + "' --once", HORALINK_COM},
                       tmp.Path());
        return r;
    };
    auto first = std::async(std::launch::async, run, "1995-10-10 15:44:58");
    auto second = std::async(std::launch::async, run, "2001-05-06 15:44:58");
    const Outcome a = first.get();
    const Outcome b = second.get();
    EXPECT_EQ(a.status, 0) << a.console;
    EXPECT_NE(a.console.find("\r\nNow 10/10/1995 10:4"), std::string::npos) << a.console;
    EXPECT_EQ(b.status, 0) << b.console;
    EXPECT_NE(b.console.find("\r\nNow 05/06/2001 10:4"), std::string::npos) << b.console;
}

// A parameter file named on the command line that cannot be one ends the
// run before the port is opened: a device (whose reads never end in DOSBox)
// or a name that is not there.
TEST_F(HoraLinkComTest, NamedParameterFileThatIsADeviceOrMissingIsRefused) {
    struct Case {
        const char* name;
        const char* message;
    };
    for (const Case& c : {Case{"NUL", " is a device"}, Case{"PRN", " is a device"},
                          Case{"LPT1", " is a device"}, Case{"TOKYO.CF", ""}}) {
        SCOPED_TRACE(c.name);
        Outcome r =
            RunDos(HORALINK_COM, {c.name}, {"--serial1", "modem listenport:0", "--timeout", "30"});
        const std::string line = *c.message != '\0' ? std::string(c.name) + c.message
                                                    : std::string("Could not open ") + c.name;
        EXPECT_EQ(r.console, Banner() + line + "\r\n");
        EXPECT_EQ(r.status, 1);
    }
}

// COM1's UART raises IRQ5, so the program's IRQ4 handler never hears from
// it: the first byte goes out, the next waits for an interrupt that never
// comes, and about a second later the run says so and ends.
TEST_F(HoraLinkComTest, PortWhoseInterruptNeverComesIsReportedWithinItsBound) {
    Outcome r =
        RunDos(HORALINK_COM, {}, {"--serial1", "modem listenport:0 irq:5", "--timeout", "20"});
    EXPECT_EQ(r.console, Banner() + "Dialing\r\nA\r\nCOM1 (IRQ 4) does not respond\r\n");
    EXPECT_EQ(r.status, 1);
}

// The whole run through DOSBox's modem, which dials the time service on
// this run's own loopback: the serial driver's interrupts on a real-mode
// CPU, at 1200 bit/s.
TEST_F(HoraLinkComTest, DialsTheServiceThroughTheEmulatedModemAndSetsTheClock) {
    if (!fs::exists(TIMESERVICE)) GTEST_SKIP() << TIMESERVICE << " was not built";
    const fs::path serviceLog = dir_ / "service.log";
    Outcome r = RunDos(HORALINK_COM, {},
                       {"--serial1", "modem listenport:0", "--service",
                        std::string(TIMESERVICE) + " --start '1995-10-10 15:44:58' --once",
                        "--service-log", serviceLog.string()});
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.rfind(Banner() + "Dialing\r\nATQ0V1", 0), 0u) << r.console;
    EXPECT_NE(r.console.find("CONNECT\r\nConnected\r\n"), std::string::npos) << r.console;
    // TimeZone -5: one of the first lines, 15:44:58 UTC or a little later.
    EXPECT_NE(r.console.find("\r\nNow 10/10/1995 10:4"), std::string::npos) << r.console;
    // Each command sent ends in a line end on the screen, so that nothing
    // that follows overwrites it: the modem's echo of the dial command, and
    // the shell's prompt after the hang-up.
    EXPECT_EQ(r.console.rfind(Banner() + "Dialing\r\n" + session::kDialCommand + "\n" +
                                  session::kDialCommand + "\r\r\nCONNECT",
                              0),
              0u)
        << r.console;
    EXPECT_EQ(r.console.substr(r.console.size() - 8), "+++ATH\r\n") << r.console;
    EXPECT_NE(ReadFile(serviceLog).find("connected"), std::string::npos) << ReadFile(serviceLog);
}

// DOSBox has no NetWare shell: with .SetServer y the run sets the DOS
// clock, says that the server's was not set, and still ends with 0.
TEST_F(HoraLinkComTest, SetServerWithoutTheShellSaysTheServerClockWasNotSet) {
    if (!fs::exists(TIMESERVICE)) GTEST_SKIP() << TIMESERVICE << " was not built";
    WriteFile(drive_ / "HORALINK.CFG", ".SetServer y\r\n");
    Outcome r = RunDos(HORALINK_COM, {},
                       {"--serial1", "modem listenport:0", "--service",
                        std::string(TIMESERVICE) + " --start '1995-10-10 15:44:58' --once"});
    EXPECT_EQ(r.status, 0) << r.console;
    size_t now = r.console.find("\r\nNow 10/10/1995 10:4");
    ASSERT_NE(now, std::string::npos) << r.console;
    // After the Now line and what it says of the other clocks (DOSBox's
    // CMOS clock keeps no time that is set).
    size_t line = r.console.find("\r\nServer clock not set\r\n+++ATH");
    EXPECT_NE(line, std::string::npos) << r.console;
    EXPECT_GT(line, now) << r.console;
    EXPECT_EQ(r.console.find("Server clock"), line + 2) << r.console;
}

// The zone from SET TZ in the batch file, read from the environment block
// the PSP names: a rule with half an hour and daylight time; and a TZ that
// is no zone, refused before anything is dialled.
TEST_F(HoraLinkComTest, TzFromTheEnvironmentSetsLocalTime) {
    if (!fs::exists(TIMESERVICE)) GTEST_SKIP() << TIMESERVICE << " was not built";
    Outcome r = RunDos(
        HORALINK_COM, {},
        {"--serial1", "modem listenport:0", "--before", "SET T=-8", "--before", "SET TZA=IST-5:30",
         "--before", "SET TZ=NST3:30NDT,M3.2.0,M11.1.0", "--before", "SET OTHER=x", "--service",
         std::string(TIMESERVICE) + " --start '2026-07-01 11:59:58' --once"});
    EXPECT_EQ(r.status, 0) << r.console;
    // Newfoundland daylight time, 2:30 behind UTC: one of the first lines,
    // from 11:59:59 UTC on.
    size_t now = r.console.find("\r\nNow 07/01/2026 09:");
    ASSERT_NE(now, std::string::npos) << r.console;
    std::string time = r.console.substr(now + 20, 5);
    EXPECT_TRUE(time == "29:59" || time.substr(0, 4) == "30:0") << r.console;

    Outcome bad = RunDos(HORALINK_COM, {}, {"--before", "SET TZ=Europe/Paris"});
    EXPECT_EQ(bad.status, 1) << bad.console;
    EXPECT_EQ(bad.console, Banner() + "Bad TZ: Europe/Paris\r\n");

    // 61 characters, one more than a zone may have (SET drops trailing
    // blanks, so none are among them).
    Outcome tooLong = RunDos(
        HORALINK_COM, {},
        {"--before", "SET TZ=CET-1CEST,M3.5.0/02:00:00,M10.5.0/03:00:00" + std::string(19, 'x')});
    EXPECT_EQ(tooLong.status, 1) << tooLong.console;
    EXPECT_EQ(tooLong.console, Banner() + "TZ is too long\r\n");
}

// NIST's codes through the emulated modem: a daytime server's one line sets
// the clock at its OTM; ACTS's lines at a "#" mark once the echoed OTMs
// have calibrated the advance (the service's log says so).
TEST_F(HoraLinkComTest, NistCodesSetTheClockThroughTheEmulatedModem) {
    if (!fs::exists(TIMESERVICE)) GTEST_SKIP() << TIMESERVICE << " was not built";
    struct Case {
        const char* code;
        const char* line;  // the line taken, up to its OTM
        const char* log;   // what the service says of the call
    };
    const Case cases[] = {
        {"daytime", "\n50000 95-10-10 15:45:00 00 0 0 045.0 UTC(NIST) *", " served after 1 lines"},
        {"nist", " UTC(NIST) #", " (echo)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const fs::path serviceLog = dir_ / (std::string(c.code) + ".log");
        Outcome r = RunDos(HORALINK_COM, {},
                           {"--serial1", "modem listenport:0", "--timeout", "50", "--service",
                            std::string(TIMESERVICE) + " --code " + c.code +
                                " --start '1995-10-10 15:45:00' --once",
                            "--service-log", serviceLog.string()});
        EXPECT_EQ(r.status, 0) << r.console;
        EXPECT_NE(r.console.find("CONNECT\r\nConnected\r\n"), std::string::npos) << r.console;
        EXPECT_NE(r.console.find(c.line), std::string::npos) << r.console;
        EXPECT_NE(r.console.find("\r\nNow 10/10/1995 10:4"), std::string::npos) << r.console;
        EXPECT_EQ(r.console.substr(r.console.size() - 8), "+++ATH\r\n") << r.console;
        EXPECT_NE(ReadFile(serviceLog).find(c.log), std::string::npos) << ReadFile(serviceLog);
    }
}

// ---------------------------------------------------------------------------
// Whole sessions against each kind of far end. Every one rests on these
// facts of DOSBox 0.74's modem: echo on, results as CR LF text CR LF,
// "CONNECT 57600" with the carrier at once, and "NO CARRIER" (carrier off)
// for a refused connection and for a far end that closes. The console is
// compared in the shape session_shape.h gives, which the simulated PC's
// tests hold it to as well.

using session::Far;

struct FarEnd {
    const char* name;
    const char* serviceOptions;  // null: nothing listens at the dialled port
    Far far;
    const char* serviceEnding;  // what the service says of the call
};
void PrintTo(const FarEnd& end, std::ostream* os) { *os << end.name; }

class SessionTest : public HoraLinkComTest, public ::testing::WithParamInterface<FarEnd> {
protected:
    void SetUp() override {
        HoraLinkComTest::SetUp();
        if (IsSkipped()) return;
        if (!fs::exists(TIMESERVICE)) GTEST_SKIP() << TIMESERVICE << " was not built";
    }

    // Dials the time service at its fixed start with `serviceOptions`
    // (null: no service) and gives the console as the program wrote it.
    Outcome Call(const char* serviceOptions, std::vector<std::string> options = {},
                 bool once = true, const std::vector<std::string>& args = {}) {
        options.insert(options.end(), {"--serial1", "modem listenport:0", "--timeout", "40"});
        if (serviceOptions != nullptr) {
            options.insert(options.end(),
                           {"--service",
                            std::string(TIMESERVICE) + " --start '1995-10-10 15:45:00'" +
                                (once ? " --once " : " ") + serviceOptions,
                            "--service-log", ServiceLog().string()});
        }
        Outcome r = RunDos(HORALINK_COM, args, options);
        r.console = session::FromDosConsole(r.console);
        return r;
    }

    // A whole session of HORALINK with its console in `first`, then PROBE
    // `command` in the same DOSBox, whose outcome is given.
    Outcome SessionThenProbe(const char* command, std::string* first) {
        Outcome r = RunDos(PROBE_COM, {command},
                           {"--copy", HORALINK_COM, "--before", "HORALINK > FIRST.TXT", "--serial1",
                            "modem listenport:0", "--timeout", "40", "--service",
                            std::string(TIMESERVICE) + " --start '1995-10-10 15:45:00' --once",
                            "--service-log", ServiceLog().string()});
        *first = session::FromDosConsole(ReadFile(drive_ / "FIRST.TXT"));
        return r;
    }

    fs::path ServiceLog() const { return dir_ / "service.log"; }
};

// The bound on a session that never gets a mark is the runner's time limit
// (40 s against about 11 s taken): a status of 124 fails in RunDos.
TEST_P(SessionTest, ConsoleAndErrorlevelFollowTheFarEnd) {
    const FarEnd& end = GetParam();
    Outcome r = Call(end.serviceOptions);
    EXPECT_TRUE(session::IsSession(end.far, r.console, r.status));
    if (end.serviceOptions != nullptr) {
        const std::string log = ReadFile(ServiceLog());
        EXPECT_NE(log.find(end.serviceEnding), std::string::npos) << log;
    }
}

// "hung up": the caller ended the call, which with the emulator's escape
// rule (no escape while the far end sends) is the DTR drop at the close.
INSTANTIATE_TEST_SUITE_P(
    FarEnds, SessionTest,
    ::testing::Values(FarEnd{"NothingListening", nullptr, Far::NothingListening, ""},
                      FarEnd{"DropInFirstLine", "--drop-after 0", Far::DropInFirstLine,
                             "dropped after 0 lines"},
                      FarEnd{"DropInSecondLine", "--drop-after 1", Far::DropInSecondLine,
                             "dropped after 1 lines"},
                      FarEnd{"NoMarker", "--no-marker", Far::NoMarker, "hung up after"},
                      FarEnd{"Garbage", "--garbage", Far::Garbage, "hung up after"}),
    [](const ::testing::TestParamInfo<FarEnd>& info) { return std::string(info.param.name); });

// DOSBox's DOS accepts a time (function 2Dh) without applying it, and its
// BIOS ignores the calls that set the CMOS clock: the program finds the DOS
// time still old, sets the tick count DOS reads it from, and says that the
// CMOS clock was not set. The next program reads the new date and time.
TEST_F(SessionTest, NextProgramReadsTheDateAndTimeSet) {
    if (!fs::exists(PROBE_COM)) GTEST_SKIP() << PROBE_COM << " was not built";
    std::string first;
    Outcome r = SessionThenProbe("now", &first);
    session::Session one;
    ASSERT_TRUE(session::IsSession(Far::Lines, first, 0, &one));
    EXPECT_EQ(first.find("DOS clock not set"), std::string::npos) << first;
    // The next program: the date and time of the mark, plus the seconds of
    // the hang-up (the escape's guard times) and of DOSBox's start of it.
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(r.console, m, std::regex("^dos 10/10/1995 10:45:([0-9]{2})\r\nrtc 0 0 ")))
        << r.console;
    const int shown = std::stoi(m[1]);
    const int set = std::stoi(one.now.substr(17, 2));
    EXPECT_GE(shown, set) << r.console;
    EXPECT_LE(shown, set + 15) << r.console;
}

// The DOS clock put in phase on DOSBox's 8254: channel 0 restarted and read
// back without a fallback, and left as the BIOS had it, mode 3 with the
// count 65536, for the next program. DOSBox's CMOS clock takes no write, so
// that clock is reported not set, as before.
TEST_F(SessionTest, TimerIsRestartedInPhaseAndLeftAsTheBiosHadIt) {
    if (!fs::exists(PROBE_COM)) GTEST_SKIP() << PROBE_COM << " was not built";
    std::string first;
    Outcome r = SessionThenProbe("pit", &first);
    session::Session one;
    ASSERT_TRUE(session::IsSession(Far::Lines, first, 0, &one));
    EXPECT_EQ(first.find("DOS clock"), std::string::npos) << first;
    EXPECT_NE(first.find("CMOS clock not set\n"), std::string::npos) << first;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.console, m, std::regex("pit status 36 top ([0-9]+)\r\n")))
        << r.console;
    EXPECT_GE(std::stoul(m[1]), 0xF000u) << r.console;
}

// Standard input redirected, as schedulers and menu programs start it: DOS
// then reports a key waiting on every status call, which must not abandon
// the call.
TEST_F(SessionTest, RedirectedStandardInputStillSetsTheClock) {
    Outcome r = Call("", {"--stdin", "NUL"});
    session::Session s;
    EXPECT_TRUE(session::IsSession(Far::Lines, r.console, r.status, &s)) << r.console;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(s.now.substr(0, 17), "10/10/1995 10:45:");
}

// DOSBox's DOS keeps a date set by function 2Bh for the next program, but
// function 2Dh leaves its clock alone, and its shell has no DATE command:
// so a second session reads the date back in its "Was" line. The service
// starts every call at the same instant.
//
// The emulated modem queues CR LF NO CARRIER CR LF when the first run's
// close drops DTR, and since it waits for the UART to take each byte, the
// next program finds all but the CR that sat in the receive register (its
// port set-up reads that one away). The second run reads it away, unshown,
// before it dials, and sets the clock with the same parameters.
TEST_F(SessionTest, SecondRunInTheSameSessionSetsTheClockAndSeesTheDate) {
    Outcome second = Call(
        "", {"--before", "HORALINK > FIRST.TXT", "--before", "IF ERRORLEVEL 1 ECHO 1> FIRSTRC.TXT"},
        false);
    const std::string first = session::FromDosConsole(ReadFile(drive_ / "FIRST.TXT"));
    ASSERT_TRUE(fs::exists(drive_ / "FIRSTRC.TXT")) << "the first run did not end";
    const int firstStatus = ReadFile(drive_ / "FIRSTRC.TXT").empty() ? 0 : 1;
    session::Session one;
    ASSERT_TRUE(session::IsSession(Far::Lines, first, firstStatus, &one));
    EXPECT_NE(one.was.substr(0, 10), "10/10/1995") << "the host's date, not the one to set";
    EXPECT_EQ(one.now.substr(0, 17), "10/10/1995 10:45:");

    EXPECT_EQ(second.console.find("NO CARRIER"), std::string::npos) << second.console;
    session::Session two;
    EXPECT_EQ(second.status, 0);
    ASSERT_TRUE(session::IsSession(Far::Lines, second.console, second.status, &two));
    EXPECT_EQ(two.was.substr(0, 10), "10/10/1995");
    EXPECT_EQ(two.now.substr(0, 17), "10/10/1995 10:45:");
    EXPECT_EQ(ReadFile(ServiceLog()).find("dropped"), std::string::npos);
}

// ---------------------------------------------------------------------------
// DOSBox's BIOS never wraps its tick count at midnight: past the day's
// 1,573,040 (001800B0h) it runs on, and DOS gives the time as 24:00:00 and
// on. A wait that compared the count with deadlines within the day never
// ended there; the runner's time limit (30 or 40 s against about 5 s
// taken) then fails the run in RunDos.

// PROBE sets the count to 001800C0h (int 1Ah, 01h) before HORALINK starts:
// the whole run takes place past the day, and the "Was" line shows the time
// as DOS gave it.
TEST_F(SessionTest, RunStartedWithTheCountPastTheDaySetsTheClock) {
    if (!fs::exists(PROBE_COM)) GTEST_SKIP() << PROBE_COM << " was not built";
    Outcome r = Call("", {"--copy", PROBE_COM, "--before", "PROBE setticks 1573056 > TICKS.TXT"});
    EXPECT_EQ(ReadFile(drive_ / "TICKS.TXT"), "dos time 24:00:00\r\n") << "not past the day";
    session::Session s;
    ASSERT_TRUE(session::IsSession(Far::Lines, r.console, r.status, &s)) << r.console;
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(s.was, std::regex("[0-9]{2}/[0-9]{2}/[0-9]{4} 24:00:[0-5][0-9]")))
        << s.was;
    EXPECT_EQ(s.now.substr(0, 17), "10/10/1995 10:45:");
}

// The service starts at 04:59:58 UTC, 23:59:58 on the 9th at the built-in
// zone -5. The first mark of a call is never taken, so the second line's is:
// the program sets 23:59:59, finds DOSBox's DOS ignoring the time, and sets
// the count to 1,573,022, DOS's count for that second; 18 ticks later it
// stands past the day, while the hang-up waits out its guard times. The
// next program sees the date set and the count past the day.
TEST_F(SessionTest, ClocksSetInTheLastSecondBeforeMidnightEndTheRun) {
    if (!fs::exists(PROBE_COM)) GTEST_SKIP() << PROBE_COM << " was not built";
    Outcome next = RunDos(
        PROBE_COM, {"now"},
        {"--copy", HORALINK_COM, "--before", "HORALINK > FIRST.TXT", "--before",
         "IF ERRORLEVEL 1 ECHO 1> FIRSTRC.TXT", "--serial1", "modem listenport:0", "--timeout",
         "30", "--service", std::string(TIMESERVICE) + " --start '1995-10-10 04:59:58' --once",
         "--service-log", ServiceLog().string()});
    const std::string first = session::FromDosConsole(ReadFile(drive_ / "FIRST.TXT"));
    ASSERT_TRUE(fs::exists(drive_ / "FIRSTRC.TXT")) << "the run did not end:\n" << first;
    EXPECT_EQ(ReadFile(drive_ / "FIRSTRC.TXT"), "") << "ERRORLEVEL not 0";
    const std::string lines = "50000 283 045958 UTC\r\n*\r\n50000 283 045959 UTC\r\n*\r\n";
    EXPECT_NE(first.find("\n 57600\r\n" + lines + "\nWas "), std::string::npos) << first;
    EXPECT_NE(first.find("\nNow 10/09/1995 23:59:59\nCMOS clock not set\n+++ATH\n"),
              std::string::npos)
        << first;
    EXPECT_EQ(first.find("DOS clock not set"), std::string::npos) << first;
    EXPECT_TRUE(std::regex_search(next.console, std::regex("^dos 10/09/1995 24:00:[0-5][0-9]\r\n")))
        << "the count did not run past the day:\n"
        << next.console;
}

}  // namespace
