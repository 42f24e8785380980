// Response matching, the wait for the modem's answer, dialling and hang-up
// on the simulated PC: with bytes scripted onto the line, and with the
// Hayes modem on the far end.
#include "modem/dialogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "modem/modemstring.h"
#include "platform/sim/hayes.h"
#include "tests/support/dialstring.h"
#include "tests/support/modempc.h"

namespace modem_test {
namespace {

using namespace std::string_literals;

const char kFailMsgs[] = "/NO CARRIER/BUSY/NO DIALTONE/ERROR/";
const std::string kStoppedByKey = "\nStopped by a key\n";

TEST(MatchMsgList, WindowAgainstTheList) {
    struct Case {
        std::string window;
        int16_t count;
        const char* list;
        int16_t result;
    } cases[] = {
        {"NO", 2, kFailMsgs, 1},
        {"NO CARRIER", 10, kFailMsgs, 0},
        {"NO CARRIER", 2, kFailMsgs, 1},  // only count characters count
        {"NOX", 3, kFailMsgs, -1},
        {"NO CARRIERX", 11, kFailMsgs, -1},  // longer than every item
        {"no carrier", 10, kFailMsgs, -1},   // case-sensitive
        {"NO DIALTONE", 11, kFailMsgs, 0},   // blanks inside items
        {"NO D", 4, kFailMsgs, 1},
        {"ERROR", 5, kFailMsgs, 0},  // the last item
        {"NO", 2, nullptr, -1},
        {"NO", 2, "", -1},
        {"NO", 0, kFailMsgs, -1},
        {"C", 1, "/", -1},  // the delimiter alone: no items
        {"C", 1, "///", -1},
        {"/", 1, "/CONNECT/", -1},         // the delimiter is no part of an item
        {"BUSY", 4, "//BUSY//", 0},        // empty items are skipped
        {"BUSY", 4, "|CONNECT|BUSY|", 0},  // any first character delimits
        {"OK", 2, "xBUSYxOK", 0},          // the last item may end with the text
        {"BUSYx", 5, "xBUSYxOK", -1},
        {"CONNECT", 7, "/CONNECT/CONNECT 1200/", 0},
        {"CONNECT", 7, "/CONNECT 1200/CONNECT/", 0},  // a whole item after a longer one
        {"CONNECT ", 8, "/CONNECT/CONNECT 1200/", 1},
        {"CONNECT 2", 9, "/CONNECT/CONNECT 1200/", -1},
        {"\xC3", 1, "/\xC3\xA9/", 1},
        {"\xC3\xA9", 2, "/\xC3\xA9/", 0},
        {"\0"s, 1, "/CONNECT/", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchMsgList(c.window.data(), c.count, c.list), c.result)
            << "'" << c.window << "' " << c.count << " in " << (c.list ? c.list : "(null)");
    }
}

// The far end scripted: data set ready on, bytes at chosen times.
class ScriptPc : public ModemPc {
public:
    ScriptPc() {
        AttachLine();
        t0 = m.Now();
    }
    int16_t Wait() {
        return Timed([] { return WaitForConnect(gCurrentPort); });
    }
    // The ring once every scripted byte has had time to arrive.
    std::string RingLater(uint64_t bytes = 40) {
        m.AdvanceBy(bytes * m.com1.CharCycles());
        return RingText();
    }
    uint64_t t0 = 0;
};

TEST(WaitForConnect, FindsTheResponseInTheStream) {
    struct Case {
        std::string received;
        std::string connectMsgs;
        int16_t status;
        std::string console;
        std::string left;  // in the ring afterwards
    } cases[] = {
        {"\r\nCONNECT 1200\r\n", "/CONNECT/", 0, "\r\nCONNECT\nConnected\n", " 1200\r\n"},
        {"\r\nBUSY\r\n", "/CONNECT/", -1, "\r\nBUSY\nConnection failed: BUSY\n", "\r\n"},
        {"ATDT1\r\r\nNO CARRIER\r\n", "/CONNECT/", -1,
         "ATDT1\r\r\nNO CARRIER\nConnection failed: NO CARRIER\n", "\r\n"},
        // A failed beginning restarts the window where a response could begin.
        {"NOCONNECT", "/CONNECT/", 0, "NOCONNECT\nConnected\n", ""},
        {"CONNECCONNECT!", "/CONNECT/", 0, "CONNECCONNECT\nConnected\n", "!"},
        {"NO CARRIE NO DIALTONE", "/CONNECT/", -1,
         "NO CARRIE NO DIALTONE\nConnection failed: NO DIALTONE\n", ""},
        // Noise, NULs and bytes of 80h and above are passed over, and shown
        // as dots.
        {"\x00\xFF\x80NO\x00"
         "BU\xC2SY\x7F"
         "CONNECT\r"s,
         "/CONNECT/", 0, "...NO.BU.SY.CONNECT\nConnected\n", "\r"},
        // What the far end sends never reaches the console as a control
        // sequence: an ANSI.SYS key redefinition, a bell, a NUL.
        {"\x1B[13;\"DEL *.*\";13p\a\a\x00\x1B[2JCONNECT"s, "/CONNECT/", 0,
         ".[13;\"DEL *.*\";13p...."
         "[2JCONNECT\nConnected\n",
         ""},
        // A text of both lists counts as connected.
        {"\r\nBUSY\r\n", "/BUSY/", 0, "\r\nBUSY\nConnected\n", "\r\n"},
        // A connect list of the delimiter alone never matches.
        {"CONNECT\r\nERROR\r\n", "/", -1, "CONNECT\r\nERROR\nConnection failed: ERROR\n", "\r\n"},
        {"CONNECT 2400\r\nCONNECT 1200\r\n", "/CONNECT 1200/", 0,
         "CONNECT 2400\r\nCONNECT 1200\nConnected\n", "\r\n"},
    };
    for (const Case& c : cases) {
        ScriptPc pc;
        pc.SetParm("ConnectMsgs", c.connectMsgs);
        pc.line.At(pc.t0, c.received);
        EXPECT_EQ(pc.Wait(), c.status) << c.received;
        EXPECT_EQ(pc.m.console, c.console) << c.received;
        EXPECT_EQ(pc.RingLater(), c.left) << c.received;
    }
}

TEST(WaitForConnect, AResponseSpreadOverSecondsStillMatches) {
    ScriptPc pc;
    pc.line.At(pc.t0, "\r\nCO");
    pc.line.At(pc.t0 + 50 * kTick, "NNE");
    pc.line.At(pc.t0 + 100 * kTick, "CT 1200\r\n");
    EXPECT_EQ(pc.Wait(), 0);
    EXPECT_EQ(pc.m.console, "\r\nCONNECT\nConnected\n");
    EXPECT_GE(pc.elapsed, 100 * kTick + 2 * pc.m.com1.CharCycles());
    EXPECT_LT(pc.elapsed, 100 * kTick + 3 * pc.m.com1.CharCycles());
}

// The 540-tick limit covers the whole wait: due once the count has moved
// 541 times, however many bytes came that matched nothing.
TEST(WaitForConnect, TimeLimitHoldsWhateverComes) {
    struct Case {
        const char* what;
        std::string pattern;  // repeated to 5000 bytes, more than 541 ticks carry
        std::string connectMsgs;
    } cases[] = {
        {"silence", "", "/CONNECT/"},
        {"endless near misses", "CONNEC NO CARRIE BUSX\r\n", "/CONNECT/"},
        {"an item longer than 40", "A", "/" + std::string(41, 'A') + "/"},
    };
    const std::string tail = "\nConnection failed: TimeOut\n";
    for (const Case& c : cases) {
        ScriptPc pc;
        pc.SetParm("ConnectMsgs", c.connectMsgs);
        std::string text;
        while (!c.pattern.empty() && text.size() < 5000) text += c.pattern;
        pc.line.At(pc.t0, text);
        EXPECT_EQ(pc.Wait(), -4) << c.what;
        EXPECT_EQ(pc.elapsedTicks, 541u) << c.what;
        EXPECT_GT(pc.elapsed, 540 * kTick) << c.what;
        EXPECT_LE(pc.elapsed, 541 * kTick) << c.what;
        const std::string& out = pc.m.console;
        ASSERT_GE(out.size(), tail.size()) << c.what;
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << c.what;
        const size_t taken = out.size() - tail.size();
        EXPECT_TRUE(out.substr(0, taken) == text.substr(0, taken))
            << c.what << ": everything taken is echoed in order";
        if (!text.empty()) {
            EXPECT_GT(out.size(), 3000u) << c.what;
        }
    }
}

TEST(WaitForConnect, WindowIsCutBackToFortyCharacters) {
    const std::string a40(40, 'A');
    struct Case {
        std::string connectMsgs, failMsgs, received;
        int16_t status;
    } cases[] = {
        {"/" + a40 + "/", kFailMsgs, std::string(60, 'A'), 0},  // 40 can match
        // 41 characters that a fail item equals are cut to the 40 after the
        // X before either list is looked at again.
        {"/" + a40 + "/", "/X" + a40 + "/", "X" + a40, 0},
        {"/B/", "/X" + a40 + "/", "X" + a40, -4},
    };
    for (const Case& c : cases) {
        ScriptPc pc;
        pc.SetParm("ConnectMsgs", c.connectMsgs);
        pc.SetParm("FailMsgs", c.failMsgs);
        pc.line.At(pc.t0, c.received);
        EXPECT_EQ(pc.Wait(), c.status) << c.connectMsgs << " " << c.failMsgs;
    }
}

TEST(WaitForConnect, KeyEndsTheWaitSilently) {
    ScriptPc pc;
    pc.line.At(pc.t0, "\r\nCONNEC");
    pc.m.PressKeyAt(pc.t0 + 100 * kTick, 'k');
    EXPECT_EQ(pc.Wait(), -2);
    EXPECT_EQ(pc.m.console, "\r\nCONNEC");
    EXPECT_EQ(pc.m.KeysWaiting(), 1u);
    EXPECT_GE(pc.elapsed, 100 * kTick);
    EXPECT_LT(pc.elapsed, 101 * kTick);
}

// After the answer: 18 ticks of pause (19 counts), then up to 36 ticks
// (37 counts) of polling for carrier detect, which never fails the dial.
TEST(DialService, CarrierDetectAfterTheConnect) {
    struct Case {
        const char* what;
        int64_t dcdAt;  // ticks after CONNECT has arrived; -1: never
        int64_t keyAt;  // likewise; -1: none
        std::string tail;
        uint64_t ticks;  // from CONNECT's arrival to the return: more than
                         // ticks - 1 tick periods, at most ticks
    } cases[] = {
        {"already up", 0, -1, "\nConnected\n\nCarrier Detect\n", 19},
        {"rises in the poll", 30, -1, "\nConnected\n\nCarrier Detect\n", 31},
        {"never", -1, -1, "\nConnected\n\n\nTimeout waiting for Carrier Detect\n", 19 + 37},
        {"key in the pause", 0, 5, "\nConnected\n\nCarrier Detect\n", 6},
        {"key, no carrier", -1, 5, "\nConnected\n\n\nTimeout waiting for Carrier Detect\n", 5 + 37},
    };
    for (const Case& c : cases) {
        ScriptPc pc;
        pc.SetParm("DialString", "\\dATD1\\r");
        // After the leftovers' quiet ticks and the dial string.
        const uint64_t arrived = pc.t0 + 8 * kTick + 8 * pc.m.com1.CharCycles();
        pc.line.At(pc.t0 + 8 * kTick, "CONNECT ");
        if (c.dcdAt >= 0) pc.line.LinesAt(arrived + c.dcdAt * kTick, true, true);
        if (c.keyAt >= 0) pc.m.PressKeyAt(arrived + c.keyAt * kTick, 'k');
        EXPECT_EQ(pc.Timed(DialService), 0) << c.what;
        EXPECT_EQ(pc.m.console, "Dialing\nATD1\nCONNECT" + c.tail) << c.what;
        EXPECT_EQ(pc.line.FromPc(), "ATD1\r") << c.what;
        EXPECT_GT(pc.m.Now() - arrived, (c.ticks - 1) * kTick) << c.what;
        EXPECT_LE(pc.m.Now() - arrived, c.ticks * kTick) << c.what;
        EXPECT_EQ(pc.RingText(), " ") << c.what;
    }
}

// The whole dial with the Hayes modem on the line.
TEST(DialService, OutcomesWithTheHayesModem) {
    struct Case {
        sim::DialOutcome outcome;
        int16_t status;
        std::string tail;  // after the dial command and the modem's echo
    } cases[] = {
        {sim::DialOutcome::Connect, 0, "\r\nCONNECT\nConnected\n\nCarrier Detect\n"},
        {sim::DialOutcome::Busy, -3, "\r\nBUSY\nConnection failed: BUSY\n\n\nNo Connection\n"},
        {sim::DialOutcome::NoCarrier, -3,
         "\r\nNO CARRIER\nConnection failed: NO CARRIER\n\n\nNo Connection\n"},
        {sim::DialOutcome::NoDialtone, -3,
         "\r\nNO DIALTONE\nConnection failed: NO DIALTONE\n\n\nNo Connection\n"},
        {sim::DialOutcome::NoAnswer, -3, "\nConnection failed: TimeOut\n\n\nNo Connection\n"},
    };
    for (const Case& c : cases) {
        ModemPc pc;
        sim::HayesScenario s;
        s.outcome = c.outcome;
        sim::HayesModem& modem = pc.AttachModem(s);
        const int outcome = static_cast<int>(c.outcome);
        EXPECT_EQ(pc.Timed(DialService), c.status) << outcome;
        EXPECT_EQ(pc.m.console, "Dialing\n" + kDialEcho + kDialCommand + c.tail) << outcome;
        EXPECT_EQ(modem.FromPcText(), kDialCommand) << outcome;
        if (c.outcome == sim::DialOutcome::Connect) {
            EXPECT_EQ(pc.RingText(), " 1200\r\n") << "the rest of the modem's line waits";
            EXPECT_EQ(modem.state(), sim::CallState::Online);
        }
    }
}

TEST(DialService, NoAnswerTimesOutFromTheEndOfTheDialString) {
    ModemPc pc;
    sim::HayesScenario s;
    s.outcome = sim::DialOutcome::NoAnswer;
    sim::HayesModem& modem = pc.AttachModem(s);
    EXPECT_EQ(pc.Timed(DialService), -3);
    ASSERT_FALSE(modem.fromPc.empty());
    // The CR's 6-tick pause (7 counts), then the 540-tick limit (541).
    const uint64_t afterCr = pc.m.Now() - modem.fromPc.back().at;
    EXPECT_GT(afterCr, (7 + 540) * kTick);
    EXPECT_LE(afterCr, (7 + 541) * kTick + kTick / 4);
}

TEST(DialService, DataSetReadyMissing) {
    ModemPc pc;
    sim::HayesScenario s;
    s.dsrNeverOn = true;
    sim::HayesModem& modem = pc.AttachModem(s);
    EXPECT_EQ(pc.Timed(DialService), -2);
    EXPECT_EQ(pc.m.console, "Dialing\n\nDataset Ready not asserted\n");
    EXPECT_EQ(modem.FromPcText(), "");
}

TEST(DialService, CarrierThatNeverRisesStillConnects) {
    ModemPc pc;
    sim::HayesScenario s;
    s.carrierNeverRises = true;
    pc.AttachModem(s);
    EXPECT_EQ(pc.Timed(DialService), 0);
    EXPECT_EQ(pc.m.console, "Dialing\n" + kDialEcho + kDialCommand +
                                "\r\nCONNECT\nConnected\n\n\nTimeout waiting for Carrier Detect\n");
}

TEST(DialService, KeyDuringTheDialString) {
    ModemPc pc;
    sim::HayesModem& modem = pc.AttachModem();
    // Three ticks into the dial string, after the leftovers' quiet ticks.
    pc.m.PressKeyAt(pc.m.Now() + (kLeftoverQuiet + 4) * kTick, 'k');
    EXPECT_EQ(pc.Timed(DialService), -2);
    const std::string& out = pc.m.console;
    ASSERT_GT(out.size(), 8 + kStoppedByKey.size());
    EXPECT_EQ(out.substr(0, 8), "Dialing\n");
    EXPECT_EQ(out.substr(out.size() - kStoppedByKey.size()), kStoppedByKey);
    const std::string echoed = out.substr(8, out.size() - 8 - kStoppedByKey.size());
    EXPECT_GT(echoed.size(), 10u);
    EXPECT_LT(echoed.size(), kDialCommand.size());
    EXPECT_EQ(kDialCommand.substr(0, echoed.size()), echoed) << "what was sent, nothing after";
    pc.m.AdvanceBy(3 * pc.m.com1.CharCycles());
    EXPECT_EQ(modem.FromPcText(), echoed);
    EXPECT_EQ(pc.m.KeysWaiting(), 1u);
}

TEST(DialService, KeyDuringTheWaitForTheAnswer) {
    ModemPc pc;
    pc.AttachModem();
    pc.m.PressKeyAt(pc.m.Now() + 60 * kTick, 'k');
    EXPECT_EQ(pc.Timed(DialService), -2);
    EXPECT_EQ(pc.m.console, "Dialing\n" + kDialEcho + kDialCommand + "\n" + kStoppedByKey);
    EXPECT_EQ(pc.m.KeysWaiting(), 1u);
}

// Before the dial, what an earlier call left is read away unshown, in
// windows of 4 ticks (5 counts at most) until one passes without a byte,
// and five windows at most.
TEST(DialService, LeftoversAreDiscardedUntilTheLineIsQuiet) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint64_t, std::string>> script;  // ticks from t0
        bool endless;                                          // and a NO CARRIER every 2 ticks
        double dialFrom, dialTo;  // ticks from the last byte (or t0) to the dial
    } cases[] = {
        {"nothing waiting", {}, false, 4, 5.2},
        {"a NO CARRIER waiting", {{0, "\r\nNO CARRIER\r\n"}}, false, 4, 10.2},
        {"bytes 3 ticks apart", {{0, "x"}, {3, "y"}, {6, "z"}, {9, "w"}}, false, 4, 10.2},
        {"endless", {}, true, 20, 25.2},
    };
    for (const Case& c : cases) {
        ScriptPc pc;
        pc.SetParm("DialString", "ATD1\\r");
        uint64_t last = pc.t0;
        for (const auto& step : c.script) {
            const uint64_t at = pc.t0 + step.first * kTick;
            pc.line.At(at, step.second);
            last = std::max(last, at + step.second.size() * pc.m.com1.CharCycles());
        }
        if (c.endless) {
            for (uint64_t t = 0; t < 600; t += 2) pc.line.At(pc.t0 + t * kTick, "NO CARRIER\r\n");
        } else {
            pc.line.At(pc.t0 + 40 * kTick, "CONNECT\r\n");
        }
        pc.Timed(DialService);
        ASSERT_FALSE(pc.line.FromPcAt().empty()) << c.what;
        EXPECT_EQ(pc.line.FromPc(), "ATD1\r") << c.what;
        // The UART shifts the first byte out one character time after it
        // was written.
        const double dialAt = double(pc.line.FromPcAt()[0] - pc.m.com1.CharCycles() - last) / kTick;
        EXPECT_GE(dialAt, c.dialFrom) << c.what;
        EXPECT_LE(dialAt, c.dialTo) << c.what;
        const std::string head = "Dialing\nATD1\n";
        EXPECT_EQ(pc.m.console.substr(0, head.size()), head) << c.what << ": nothing shown";
    }
}

// The escape needs silence before and after "+++" longer than the modem's
// guard time: S12 fiftieths of a second, 3 after the built-in dial string,
// 50 in the factory profile.
TEST(HangUpModem, HangUpThatTheModemRecognises) {
    struct Case {
        std::string dialString, hangUp;  // empty: the built-in one
        int32_t charDelay;
        bool hungUp;
    } cases[] = {
        {"", "", 0, true},
        {"", "", -1, false},                  // no pauses, no guard time
        {"ATDT5551234\\r\\6", "", 0, false},  // 6 ticks are less than a second
        {"ATDT5551234\\r\\6", "\\9\\9+++\\9\\9ATH\\r\\9", 0, true},
    };
    for (const Case& c : cases) {
        ModemPc pc;
        sim::HayesModem& modem = pc.AttachModem();
        if (!c.dialString.empty()) pc.SetParm("DialString", c.dialString);
        if (!c.hangUp.empty()) pc.SetParm("HangUp", c.hangUp);
        gSettings.charDelay = c.charDelay;
        const std::string what = c.dialString + " " + c.hangUp + " " + std::to_string(c.charDelay);
        ASSERT_EQ(pc.Timed(DialService), 0) << what;
        pc.m.console.clear();
        EXPECT_EQ(pc.Timed(HangUpModem), 0) << what;
        EXPECT_EQ(pc.m.console, "+++ATH\n") << what;
        EXPECT_EQ(PortTxCount(gCurrentPort), 0) << what << ": the last byte left the ring";
        pc.m.AdvanceBy(2 * kSecond);
        const std::string heard = modem.FromPcText();
        ASSERT_GE(heard.size(), 7u);
        EXPECT_EQ(heard.substr(heard.size() - 7), "+++ATH\r") << what;
        if (c.hungUp) {
            ASSERT_EQ(modem.hangUps.size(), 1u) << what;
            EXPECT_EQ(modem.hangUps[0].cause, sim::HangUpCause::Ath) << what;
            EXPECT_EQ(modem.state(), sim::CallState::Idle) << what;
        } else {
            EXPECT_TRUE(modem.hangUps.empty()) << what;
            EXPECT_EQ(modem.state(), sim::CallState::Online) << what;
        }
    }
}

// A transmitter that never drains: a key ends the drain wait it is found
// in; without one the wait ends once the bytes have had their line time and
// a margin, saying so, and the port is then closed with the bytes still in
// the ring.
TEST(HangUpModem, DrainWaitsEndByAKeyOrAtTheirBound) {
    const std::string kNoResponse = "\nCOM1 (IRQ 4) does not respond\n";
    struct Case {
        const char* what;
        std::string hangUp;
        bool uartAbsent;
        bool key;
        std::string sent;
        std::string console;
    } cases[] = {
        {"the final drain wait, a key", "X", false, true, "X", "X"},
        {"inside the hang-up string, a key", "\\6+++\\6ATH\\r\\9", false, true, "+", "+"},
        {"no UART at the address, a key", "\\6+++\\6ATH\\r\\9", true, true, "", "+"},
        {"the final drain wait", "X", false, false, "X", "X" + kNoResponse},
        {"inside the hang-up string", "\\6+++\\6ATH\\r\\9", false, false, "+", "+" + kNoResponse},
        {"no UART at the address", "\\6+++\\6ATH\\r\\9", true, false, "", "+" + kNoResponse},
    };
    for (const Case& c : cases) {
        ModemPc pc;
        pc.SetParm("HangUp", c.hangUp);
        pc.CutIrqLine();
        pc.m.com1.present = !c.uartAbsent;
        const uint64_t keyAt = pc.m.Now() + 10 * kTick;
        if (c.key) pc.m.PressKeyAt(keyAt, 'k');
        const uint64_t start = pc.m.Now();
        EXPECT_EQ(pc.Timed(HangUpModem), 0) << c.what;
        if (c.key) {
            EXPECT_GE(pc.m.Now(), keyAt) << c.what;
            EXPECT_LT(pc.m.Now(), keyAt + kTick) << c.what;
        } else {
            // From the byte's write: its line time, 18 ticks, the tick under way.
            EXPECT_LT(pc.m.Now() - start, 6 * kTick + 20 * kTick) << c.what;
        }
        EXPECT_EQ(pc.m.console, c.console) << c.what;
        EXPECT_EQ(PortTxCount(gCurrentPort), 1) << c.what;
        EXPECT_EQ(pc.m.KeysWaiting(), c.key ? 1u : 0u) << c.what;
        EXPECT_EQ(pc.Line(), c.sent) << c.what;
        pc.m.com1.present = true;
    }
}

TEST(HangUpModem, KeyAlreadyWaitingSendsNothing) {
    ModemPc pc;
    pc.m.PressKeyAt(pc.m.Now(), 'k');
    pc.m.AdvanceBy(kTick / 8);
    EXPECT_EQ(pc.Timed(HangUpModem), 0);
    EXPECT_EQ(pc.m.console, "");
    EXPECT_EQ(pc.Line(), "");
    EXPECT_EQ(pc.m.KeysWaiting(), 1u);
}

}  // namespace
}  // namespace modem_test
