// A whole session on the simulated PC, as a user and the machine see it.
#include <gtest/gtest.h>

#include <regex>

#include "platform/crt.h"
#include "tests/support/dialstring.h"
#include "tests/support/testpc.h"

namespace {

TEST(TypicalRun, SetsTheClocksFromTheServiceAndHangsUp) {
    TestPc pc;
    int status = pc.Run();
    EXPECT_EQ(status, 0);

    const std::string& out = pc.machine.console;
    const std::string head =
        "HoraLink - sets the PC clocks from a dial-up time service\n"
        "Dialing\n" +
        kDialEcho +     // sent
        kDialCommand +  // the modem's echo
        "\r\nCONNECT"   // up to the matched response
        "\nConnected\n"
        "\n"
        "Carrier Detect\n"
        " 1200\r\n"                 // the rest of the modem's line
        "50000 283 154459 UTC\r\n"  // the first mark of a call is never taken
        "*\r\n"
        "50000 283 154500 UTC\r\n"
        "*\r\n"
        "\nWas ";
    const std::string tail =
        "\n"
        "\nNow 10/10/1995 10:45:00\n"
        "+++ATH\n";
    ASSERT_GE(out.size(), head.size() + tail.size());
    EXPECT_EQ(out.substr(0, head.size()), head);
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    // The old DOS clock, a few seconds of dialling after 10:41:17 on the 9th.
    std::string was = out.substr(head.size(), out.size() - head.size() - tail.size());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(was, m, std::regex("10/09/1995 10:41:([0-9]{2})"))) << was;
    EXPECT_GE(std::stoi(m[1]), 17);
    EXPECT_LE(std::stoi(m[1]), 47);

    // 15:45:00 UTC at zone offset -5, set at the marker.
    sim::CalendarDate date = pc.machine.DosDateNow();
    sim::ClockTime time = pc.machine.DosTimeNow();
    EXPECT_EQ(date.year, 1995);
    EXPECT_EQ(date.month, 10);
    EXPECT_EQ(date.day, 10);
    EXPECT_EQ(time.hour, 10);
    EXPECT_EQ(time.minute, 45);
    EXPECT_LE(time.second, 2) << "only the hang-up ran after the setting";
    EXPECT_EQ(pc.machine.cmos.time.ch, 0x10);
    EXPECT_EQ(pc.machine.cmos.time.cl, 0x45);
    EXPECT_EQ(pc.machine.cmos.time.dh, 0x00);
    EXPECT_EQ(pc.machine.cmos.time.dl, 0x00);
    EXPECT_EQ(pc.machine.cmos.date.ch, 0x19);
    EXPECT_EQ(pc.machine.cmos.date.cl, 0x95);
    EXPECT_EQ(pc.machine.cmos.date.dh, 0x10);
    EXPECT_EQ(pc.machine.cmos.date.dl, 0x10);
    EXPECT_EQ(pc.machine.netware.calls, 0);

    // The modem got the dial command, then an escape it took with its guard
    // times, and ATH.
    EXPECT_EQ(pc.ModemHeard(), kDialCommand + "+++ATH\r");
    ASSERT_EQ(pc.modem.hangUps.size(), 1u);
    EXPECT_EQ(pc.modem.hangUps[0].cause, sim::HangUpCause::Ath);
    EXPECT_EQ(pc.modem.number, kDialNumber);
    EXPECT_EQ(pc.machine.AsFoundReport(), "");
}

// The real PC sizes its heap from what the program declares it needs; a run
// that held more would end there with status 3.
TEST(TypicalRun, HoldsNoMoreHeapThanTheProgramDeclares) {
    TestPc pc;
    EXPECT_EQ(pc.Run(), 0);
    EXPECT_LE(pc.machine.HeapPeakBlocks(), kHeapNeed.blocks);
    EXPECT_LE(pc.machine.HeapPeakBytes(), kHeapNeed.bytes);
    EXPECT_GT(pc.machine.HeapPeakBytes(), 0u);
}

// .SetServer y: without the shell, or with a refusal, the run says the
// server's clock was not set, after the Now line; the status stays 0 and
// the other clocks are set.
TEST(TypicalRun, SaysWhenTheServerClockWasNotSet) {
    struct Shell {
        const char* name;
        bool loaded;
        uint8_t code;
        size_t requests;
        std::string tail;
    } shells[] = {
        {"no shell", false, 0x00, 0, "Server clock not set\n"},
        {"no console operator rights", true, 0xC6, 1, "Server clock not set\n"},
        {"set", true, 0x00, 1, ""},
    };
    for (const Shell& k : shells) {
        TestPc pc;
        pc.WriteFile("HORALINK.CFG", ".SetServer y\r\n");
        pc.machine.netware.loaded = k.loaded;
        pc.machine.netware.completionCode = k.code;
        EXPECT_EQ(pc.Run(), 0) << k.name;
        const std::string tail = "\nNow 10/10/1995 10:45:00\n" + k.tail + "+++ATH\n";
        const std::string& out = pc.machine.console;
        ASSERT_GE(out.size(), tail.size()) << k.name;
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << k.name;
        EXPECT_EQ(pc.machine.netware.requests.size(), k.requests) << k.name;
        EXPECT_EQ(pc.machine.DosTimeNow().minute, 45) << k.name;
        EXPECT_EQ(pc.machine.cmos.time.cl, 0x45) << k.name;
        EXPECT_EQ(pc.machine.AsFoundReport(), "") << k.name;
    }
}

}  // namespace

// Whole runs on PCs whose DOS or BIOS do not take what they are given: the
// clocks are read back, the tick count stands in for a time DOS did not
// apply, a line names each clock that still shows another value, and the
// status stays 0 once the clocks were set.
TEST(TypicalRun, SaysWhichClockDidNotTakeTheTime) {
    using Dos = sim::Machine::DosTimeSetting;
    struct Kind {
        const char* name;
        Dos dos;
        bool cmosIgnores;
        int year;  // of the service's instant taken, 15:45:00 UTC on 10 October
        std::string tail;
    } kinds[] = {
        {"DOS refuses the time", Dos::Refuses, false, 1995, ""},
        {"DOSBox", Dos::Ignores, true, 1995, "CMOS clock not set\n"},
        {"BIOS ignores 03h and 05h", Dos::Applies, true, 2068, "CMOS clock not set\n"},
    };
    for (const Kind& k : kinds) {
        sim::TimeServiceOptions service = TestPc::TypicalService();
        service.startUtc = sim::UtcSeconds(k.year, 10, 10, 15, 44, 59);
        TestPc pc(sim::HayesScenario(), service);
        pc.machine.dosTimeSetting = k.dos;
        pc.machine.cmos.ignoresSets = k.cmosIgnores;
        EXPECT_EQ(pc.Run(), 0) << k.name;

        const std::string tail =
            "\nNow 10/10/" + std::to_string(k.year) + " 10:45:00\n" + k.tail + "+++ATH\n";
        const std::string& out = pc.machine.console;
        ASSERT_GE(out.size(), tail.size()) << k.name;
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << k.name;
        const sim::CalendarDate date = pc.machine.DosDateNow();
        const sim::ClockTime time = pc.machine.DosTimeNow();
        EXPECT_TRUE(date.year == k.year && date.month == 10 && date.day == 10) << k.name;
        EXPECT_EQ(time.hour * 100 + time.minute, 1045) << k.name;
        EXPECT_LE(time.second, 2) << k.name;
        EXPECT_EQ(pc.machine.cmos.time.cl, k.cmosIgnores ? 0x00 : 0x45) << k.name;
        EXPECT_EQ(pc.machine.AsFoundReport(), "") << k.name;
    }
}
