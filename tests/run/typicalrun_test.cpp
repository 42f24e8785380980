// A whole session on the simulated PC, as a user and the machine see it.
#include <gtest/gtest.h>

#include <regex>

#include "pc_fixture.h"

namespace {

const std::string kDialCommand = "ATQ0V1S11=50S12=3&C1&D2L1 DT 1270000000011995\r";
// Its echo: the CR shown as a line end, so that the modem's echo does not
// overwrite it.
const std::string kDialEcho = "ATQ0V1S11=50S12=3&C1&D2L1 DT 1270000000011995\n";

TEST(TypicalRun, SetsTheClocksFromTheServiceAndHangsUp) {
    TestPc pc;
    int status = pc.Run();
    EXPECT_EQ(status, 0);

    const std::string& out = pc.machine.console;
    const std::string head =
        "HoraLink - sets the PC clocks from a dial-up time service\n"
        "Dialing\n" +
        kDialEcho +          // sent
        kDialCommand +       // the modem's echo
        "\r\nCONNECT"        // up to the matched response
        "\nConnected\n"
        "\n"
        "Carrier Detect\n"
        " 1200\r\n"          // the rest of the modem's line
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
    EXPECT_EQ(pc.modem.number, "1270000000011995");
    EXPECT_EQ(pc.machine.AsFoundReport(), "");
}

}  // namespace
