// Dialling: the outcome the scenario chose, in the words or digits the
// settings ask for, after the time a real line would take.
#include <gtest/gtest.h>

#include <string>

#include "tests/hayes/bench.h"

namespace hayes_test {
namespace {

using sim::DialOutcome;

// One dial: the scenario's outcome and speed, the settings and dial text that Bench::Dial types,
// and what must follow. The outcome alone does not decide the result: Busy under X2 goes unnoticed
// and ends as NO CARRIER, and Connect with a ';' at the end of the dial text gives OK with no
// call.
struct DialCase {
    const char* name;
    DialOutcome outcome;
    std::string setup;  // after "ATE0S11=50"
    std::string dial;   // after "ATD"
    // Goes into the result only where the settings allow it: 2400 gives "CONNECT 2400", or 10
    // under V0, but plain CONNECT or 1 under X0. An empty speed gives plain CONNECT too.
    std::string speed;
    std::string seen;
    // In cycles. T123 takes 500 ms for the dial tone, 3 * (50 + 50) ms for the digits and 6000 ms
    // to answer and train, 6800 ms together. With X0 the blind wait of 2000 ms replaces the 500,
    // which makes 8300. Where nobody answers, S7 runs from the last digit: 800 + 50000 = 50800 ms.
    uint64_t after;  // from the dial line's CR to the first byte of the result
    bool online;
};

// With the defaults: dial tone after 0.5 s; tones of 50 ms with 50 ms gaps;
// answer 4 s and training 2 s after dialling; busy tone noticed in 1.5 s;
// S6 2 s of blind wait, S7 50 s, S8 2 s.
const DialCase kDials[] = {
    {"connect", DialOutcome::Connect, "", "T123", "1200", "\r\nCONNECT 1200\r\n", Ms(6800), true},
    {"connect_numeric", DialOutcome::Connect, "V0", "T123", "1200", "5\r", Ms(6800), true},
    {"connect_2400", DialOutcome::Connect, "", "T123", "2400", "\r\nCONNECT 2400\r\n", Ms(6800),
     true},
    {"connect_2400_numeric", DialOutcome::Connect, "V0", "T123", "2400", "10\r", Ms(6800), true},
    {"connect_57600_numeric", DialOutcome::Connect, "V0", "T123", "57600", "18\r", Ms(6800), true},
    {"connect_odd_speed_numeric", DialOutcome::Connect, "V0", "T123", "1234", "1\r", Ms(6800),
     true},
    {"connect_without_speed", DialOutcome::Connect, "", "T123", "", "\r\nCONNECT\r\n", Ms(6800),
     true},
    {"connect_x0_blind", DialOutcome::Connect, "X0", "T123", "1200", "\r\nCONNECT\r\n", Ms(8300),
     true},
    {"connect_x0_numeric", DialOutcome::Connect, "X0V0", "T123", "2400", "1\r", Ms(8300), true},
    {"connect_blanks_dashes", DialOutcome::Connect, "", "T 1-2 (3)", "1200", "\r\nCONNECT 1200\r\n",
     Ms(6800), true},
    {"connect_comma", DialOutcome::Connect, "", "T1,2", "1200", "\r\nCONNECT 1200\r\n", Ms(8700),
     true},
    {"connect_comma_s8", DialOutcome::Connect, "S8=5", "T1,2", "1200", "\r\nCONNECT 1200\r\n",
     Ms(11700), true},
    {"connect_wait_dialtone", DialOutcome::Connect, "", "T9W12", "1200", "\r\nCONNECT 1200\r\n",
     Ms(7300), true},
    {"connect_long_tones", DialOutcome::Connect, "S11=100", "T123", "1200", "\r\nCONNECT 1200\r\n",
     Ms(7100), true},
    {"connect_pulse", DialOutcome::Connect, "", "P12", "1200", "\r\nCONNECT 1200\r\n", Ms(8300),
     true},
    {"connect_too_slow_for_s7", DialOutcome::Connect, "S7=5", "T123", "1200", "\r\nNO CARRIER\r\n",
     Ms(5800), false},
    {"busy", DialOutcome::Busy, "", "T123", "", "\r\nBUSY\r\n", Ms(2300), false},
    {"busy_numeric", DialOutcome::Busy, "V0", "T123", "", "7\r", Ms(2300), false},
    {"busy_unnoticed_x2", DialOutcome::Busy, "X2", "T123", "", "\r\nNO CARRIER\r\n", Ms(50800),
     false},
    {"no_carrier", DialOutcome::NoCarrier, "", "T123", "", "\r\nNO CARRIER\r\n", Ms(6800), false},
    {"no_carrier_numeric", DialOutcome::NoCarrier, "V0", "T123", "", "3\r", Ms(6800), false},
    {"no_dialtone", DialOutcome::NoDialtone, "", "T123", "", "\r\nNO DIALTONE\r\n", Ms(2000),
     false},
    {"no_dialtone_numeric", DialOutcome::NoDialtone, "V0", "T123", "", "6\r", Ms(2000), false},
    {"no_dialtone_s6", DialOutcome::NoDialtone, "S6=5", "T123", "", "\r\nNO DIALTONE\r\n", Ms(5000),
     false},
    {"no_dialtone_blind_x3", DialOutcome::NoDialtone, "X3", "T123", "", "\r\nNO CARRIER\r\n",
     Ms(52300), false},
    {"error", DialOutcome::Error, "", "T123", "", "\r\nERROR\r\n", 0, false},
    {"error_numeric", DialOutcome::Error, "V0", "T123", "", "4\r", 0, false},
    {"no_answer", DialOutcome::NoAnswer, "", "T123", "", "\r\nNO CARRIER\r\n", Ms(50800), false},
    {"no_answer_s7", DialOutcome::NoAnswer, "S7=20", "T123", "", "\r\nNO CARRIER\r\n", Ms(20800),
     false},
    {"no_answer_quiet", DialOutcome::NoAnswer, "", "T123@", "", "\r\nNO ANSWER\r\n", Ms(50800),
     false},
    {"no_answer_quiet_numeric", DialOutcome::NoAnswer, "V0", "T123@", "", "8\r", Ms(50800), false},
    {"semicolon", DialOutcome::Connect, "", "T12;", "1200", "\r\nOK\r\n", Ms(700), false},
    {"quiet", DialOutcome::Connect, "Q1", "T123", "1200", "", 0, true},
};

// Its name where gtest shows the parameter, not its bytes.
void PrintTo(const DialCase& c, std::ostream* os) { *os << c.name; }

class Dial : public ::testing::TestWithParam<DialCase> {};

TEST_P(Dial, OutcomeAfterItsTime) {
    const DialCase& c = GetParam();
    sim::HayesScenario s;
    s.outcome = c.outcome;
    s.connectSpeed = c.speed;
    Bench bench(s);
    // The setup goes on the same line as E0 and S11=50, and Dial throws away its echo and reply,
    // so what Take gives below belongs to the dial line alone.
    const uint64_t t0 = bench.Dial("ATE0S11=50" + c.setup + "\r", "ATD" + c.dial + "\r");
    // Read before time moves on, so this is the index of the result's first byte, even in the
    // error cases, where the result is due at t0 itself.
    const size_t before = bench.modem.toPc.size();

    // Longer than the slowest case, 52.3 s, so a second or late result would be seen too. The
    // service has an empty script and never drops the call, so an answered one is still up by
    // then.
    bench.RunUntil(t0 + 60 * C);
    EXPECT_EQ(bench.Take(), c.seen);
    // Under Q1 there is no result to time; the call itself is checked further down.
    if (!c.seen.empty()) {
        ASSERT_GT(bench.modem.toPc.size(), before);
        // The modem's own record of the byte: the character time the wire needs to deliver it is
        // not part of `after`.
        const uint64_t at = bench.modem.toPc[before].at;
        // Ms rounds down to whole cycles, hence the two cycles of play. A result before t0 would
        // wrap around in the unsigned subtraction and fail as a huge number.
        EXPECT_NEAR(static_cast<double>(at - t0), static_cast<double>(c.after), 2.0);
    }
    EXPECT_EQ(bench.modem.state(), c.online ? sim::CallState::Online : sim::CallState::Idle);
    EXPECT_EQ(bench.service.answers, c.online ? 1 : 0);
    EXPECT_EQ(bench.wire.Dcd(), c.online);
    EXPECT_EQ(bench.modem.dials, 1);
    EXPECT_EQ(bench.modem.dialString, c.dial);
    // A dial that fails by itself must not be recorded as a hang-up.
    EXPECT_TRUE(bench.modem.hangUps.empty());
}

INSTANTIATE_TEST_SUITE_P(Hayes, Dial, ::testing::ValuesIn(kDials),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HayesDial, RecordsTheDigitsDialled) {
    Bench bench;
    bench.Dial("ATE0\r", "atdt 0-800,*12#w9\r");
    // dialString is all that follows the D, in the case and spacing typed, while number keeps just
    // the digits, '*' and '#'. Both are there as soon as the CR has arrived, before any time is
    // spent dialling.
    EXPECT_EQ(bench.modem.dialString, "t 0-800,*12#w9");
    EXPECT_EQ(bench.modem.number, "0800*12#9");
}

TEST(HayesDial, ConnectsAtTheMomentItAnswers) {
    Bench bench;
    const uint64_t t0 = bench.Dial();
    bench.RunUntil(t0 + Ms(6800) - 10);
    // With nothing held or under way Take does not move the clock, so the two checks after it
    // still look at the instant ten cycles before the answer.
    EXPECT_EQ(bench.Take(), "");
    EXPECT_EQ(bench.modem.state(), sim::CallState::Dialling);
    EXPECT_FALSE(bench.wire.Dcd());
    bench.RunUntil(t0 + Ms(6800) + 10);
    EXPECT_EQ(bench.service.answers, 1);
    EXPECT_NEAR(static_cast<double>(bench.service.answeredAt - t0), static_cast<double>(Ms(6800)),
                2.0);
    EXPECT_TRUE(bench.wire.Dcd());
}

TEST(HayesDial, AnyByteAbandonsTheDial) {
    Bench bench;
    const uint64_t t0 = bench.Dial();
    // One second in, the three digits are out (0.8 s) and the modem is waiting for the answer.
    bench.RunUntil(t0 + C);
    bench.Type("x");
    EXPECT_EQ(bench.Take(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(bench.modem.state(), sim::CallState::Idle);
    // Far past 6.8 s, when the call would have been answered: the abandoned dial must leave no
    // event behind that still connects it.
    bench.RunUntil(t0 + 60 * C);
    EXPECT_EQ(bench.Take(), "");
    EXPECT_EQ(bench.service.answers, 0);
    // The byte was no command: the next line works as ever.
    bench.Type("AT\r");
    EXPECT_EQ(bench.Take(), "\r\nOK\r\n");
}

TEST(HayesDial, DialWhileOnlineCommandIsAnError) {
    Bench bench;
    const uint64_t t0 = bench.Dial();
    bench.RunUntil(t0 + 10 * C);
    bench.Take();
    // The escape needs silence on both sides. The call has been up and quiet since 6.8 s, and the
    // two seconds run next exceed the guard time of S12 at its default of 50, which is one second
    // in fiftieths.
    bench.Type("+++", Ms(100));
    bench.RunFor(2 * C);
    bench.Type("ATDT1\r");
    // The first OK answers the escape, the ERROR the second dial; the call that is up must survive
    // it.
    EXPECT_EQ(bench.Take(), "\r\nOK\r\n\r\nERROR\r\n");
    EXPECT_EQ(bench.modem.dials, 1);
    EXPECT_EQ(bench.modem.state(), sim::CallState::OnlineCommand);
}

TEST(HayesDial, PulseModeIsRememberedForTheNextDial) {
    Bench bench;
    // The ';' brings the modem back to command mode after dialling, so the time of the OK measures
    // the dialling alone: 500 ms of dial tone and 850 ms for a pulsed 1.
    const uint64_t t0 = bench.Dial("ATE0S11=50\r", "ATDP1;\r");
    bench.RunUntil(t0 + Ms(850 + 500) - 10);
    EXPECT_EQ(bench.Take(), "");
    bench.RunUntil(t0 + Ms(850 + 500) + 10);
    EXPECT_EQ(bench.Take(), "\r\nOK\r\n");
    // Neither P nor T this time, and a setup line that changes nothing. Had the modem gone back to
    // tones, the digit would take 100 ms and the OK would come at 600 ms instead of 1350.
    const uint64_t t1 = bench.Dial("AT\r", "ATD1;\r");
    bench.RunUntil(t1 + Ms(850 + 500) + 10);
    EXPECT_EQ(bench.Take(), "\r\nOK\r\n");
    const size_t n = bench.modem.toPc.size();
    // The OK result is six bytes long, so n - 6 is its first CR. The comparison of the text above
    // would pass with an early OK too; this one would not.
    EXPECT_NEAR(static_cast<double>(bench.modem.toPc[n - 6].at - t1), static_cast<double>(Ms(1350)),
                2.0);
}

TEST(HayesDial, EmulatorDialsAtOnce) {
    Bench bench(sim::DosboxModemScenario());
    bench.Type("ATQ0V1S11=50S12=3&C1&D2L1 DT 1270000000012323\r");
    // A single cycle is enough for the dial to go through. Take stops as soon as nothing is held,
    // so with the waits of a real line it would return the echo without the CONNECT.
    bench.RunFor(1);
    EXPECT_EQ(bench.Take(), "ATQ0V1S11=50S12=3&C1&D2L1 DT 1270000000012323\r\r\nCONNECT 57600\r\n");
    EXPECT_EQ(bench.modem.state(), sim::CallState::Online);
    EXPECT_EQ(bench.modem.number, "1270000000012323");
}

}  // namespace
}  // namespace hayes_test
