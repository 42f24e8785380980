// Modem command strings on the simulated PC: what reaches the line, what
// the console shows, and how long the pauses last in timer ticks.
#include "modem/modemstring.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/modem/modempc.h"

namespace modem_test {
namespace {

using namespace std::string_literals;

class ModemString : public ModemPc {
protected:
    int16_t Send(const std::string& text, int32_t charDelay) {
        startTicks = Ticks();
        startTime = m.Now();
        int16_t status = SendModemString(text.c_str(), charDelay);
        elapsedTicks = Ticks() - startTicks;
        elapsed = m.Now() - startTime;
        return status;
    }
    // Everything written so far, once the UART has shifted it out.
    std::string Line() {
        m.AdvanceBy(3 * m.com1.CharCycles());
        return m.com1.SentText();
    }

    uint32_t startTicks = 0;
    uint64_t startTime = 0;
    uint32_t elapsedTicks = 0;
    uint64_t elapsed = 0;
};

TEST_F(ModemString, SendsTheTextAndEchoesItInOrder) {
    struct Case {
        std::string text;
        std::string sent;
    } cases[] = {
        {"ATZ\\r   ", "ATZ\r"},          // trailing blanks are no part of it
        {"AT\\bZ", "AT"},               // \b ends the string
        {"AT\\ Z", "AT"},               // so does a backslash and a blank
        {"AT\\", "AT"},                 // and a lone backslash at the end
        {"", ""},
        {"    ", ""},
        {"A B\t", "A B\t"},             // inner blanks and a final tab are sent
        {"\\\\", "\\"},
        {"\\x", "x"},
        {"\\D\\C\\R\\N\\B", "DCRNB"},   // only lower-case letters are escapes
        {"A\\rB\\nC", "A\rB\nC"},
        {"\\0A\\5B", "AB"},             // pauses send nothing
        {"\\\x80\\\xFF\\\xE9", "\x80\xFF\xE9"},
        {"\x80" "AT\xFE", "\x80" "AT\xFE"},
    };
    for (const Case& c : cases) {
        m.com1.ClearSent();
        m.console.clear();
        EXPECT_EQ(Send(c.text, 0), 0) << c.text;
        EXPECT_EQ(Line(), c.sent) << c.text;
        EXPECT_EQ(m.console, c.sent) << c.text;
    }
}

TEST_F(ModemString, AHundredCharacterValueIsSentWhole) {
    std::string text = "AT" + std::string(96, 'x') + "\\r";
    ASSERT_EQ(text.size(), 100u);
    EXPECT_EQ(Send(text, 0), 0);
    EXPECT_EQ(Line(), "AT" + std::string(96, 'x') + "\r");
}

// WaitTicks(n) ends once the count has moved n + 1 times, so a string of
// waits lasts the sum of (n + 1) over its waits of one tick or more.
TEST_F(ModemString, PausesLastTheirTicks) {
    struct Case {
        std::string text;
        int32_t charDelay;
        uint32_t ticks;
    } cases[] = {
        {"\\3", 0, 4},                // no element delay, 3 x 1
        {"\\1", 0, 2},
        {"\\3", 2, 3 + 7},            // element delay 2, then 3 x 2
        {"\\9", 100, 101 + 901},
        {"\\3", -1, 0},               // a negative delay ends every wait at once
        {"\\9\\9A\\9", -5, 0},
        {"\\0", 7, 8 + 0},
        {"\\9", 9999, 10000 + 89992}, // the longest pause: a 32-bit product
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(c.text, c.charDelay), 0) << c.text;
        EXPECT_EQ(elapsedTicks, c.ticks) << c.text << " delay " << c.charDelay;
        if (c.ticks == 0) {
            EXPECT_LT(elapsed, kTick) << c.text;
        } else {
            EXPECT_GT(elapsed, (c.ticks - 1) * kTick) << c.text;
            EXPECT_LE(elapsed, c.ticks * kTick + kTick / 8) << c.text;
        }
    }
    Line();
    EXPECT_EQ(m.com1.SentText(), "A");
}

TEST_F(ModemString, EachElementWaitsTheDelayAfterThePreviousLeftTheRing) {
    EXPECT_EQ(Send("ABC", 2), 0);
    EXPECT_EQ(elapsedTicks, 9u);
    Line();
    const auto& sent = m.com1.Sent();
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 1; i < sent.size(); i++) {
        EXPECT_GT(sent[i].time - sent[i - 1].time, 2 * kTick) << i;
        EXPECT_LT(sent[i].time - sent[i - 1].time, 3 * kTick + m.com1.CharCycles()) << i;
    }
}

TEST_F(ModemString, DataSetReadyCheck) {
    m.console.clear();
    EXPECT_EQ(Send("\\dAT", 0), -3);
    EXPECT_EQ(m.console, "\nDataset Ready not asserted\n");
    EXPECT_EQ(Line(), "");

    m.console.clear();
    EXPECT_EQ(Send("AT\\dZ", 0), -3);
    EXPECT_EQ(m.console, "AT\nDataset Ready not asserted\n");
    EXPECT_EQ(Line(), "AT");

    Dsr(true);
    m.console.clear();
    m.com1.ClearSent();
    EXPECT_EQ(Send("\\dAT", 0), 0);
    EXPECT_EQ(m.console, "AT");
    EXPECT_EQ(Line(), "AT");
}

TEST_F(ModemString, ReceivedCharactersCheckLeavesThemInTheRing) {
    EXPECT_EQ(Send("\\cAT", 0), -3);
    EXPECT_EQ(m.console, "\nNo chars received\n");
    EXPECT_EQ(Line(), "");

    m.com1.InjectReceived("OK\r\n");
    m.AdvanceBy(5 * m.com1.CharCycles());
    m.console.clear();
    EXPECT_EQ(Send("\\cAT", 0), 0);
    EXPECT_EQ(m.console, "AT");
    EXPECT_EQ(Line(), "AT");
    EXPECT_EQ(RingText(), "OK\r\n");
}

// A key ends the wait it is found in; the key itself stays waiting.
TEST_F(ModemString, KeyDuringAnElementDelay) {
    m.PressKeyAt(m.Now() + 2 * kTick, 'k');
    EXPECT_EQ(Send("AB", 5), -2);
    EXPECT_EQ(Line(), "");
    EXPECT_EQ(m.console, "");
    EXPECT_EQ(m.KeysWaiting(), 1u);
    EXPECT_LT(elapsed, 3 * kTick);
}

TEST_F(ModemString, KeyDuringADigitPause) {
    m.PressKeyAt(m.Now() + 3 * kTick, 'k');
    EXPECT_EQ(Send("A\\9B", 0), -2);
    EXPECT_EQ(Line(), "A");
    EXPECT_EQ(m.console, "A");
    EXPECT_EQ(m.KeysWaiting(), 1u);
    EXPECT_LT(elapsed, 4 * kTick);
}

TEST_F(ModemString, KeyEndsADrainWaitThatNeverEnds) {
    CutIrqLine();
    m.PressKeyAt(m.Now() + 10 * kTick, 'k');
    EXPECT_EQ(Send("AB", -1), -2);
    EXPECT_EQ(Line(), "A") << "the UART sent it, but no interrupt took it out of the ring";
    EXPECT_EQ(PortTxCount(gCurrentPort), 1);
    EXPECT_EQ(m.console, "A");
    EXPECT_EQ(m.KeysWaiting(), 1u);
    EXPECT_GE(elapsed, 10 * kTick);
    EXPECT_LT(elapsed, 11 * kTick);
}

// Only a wait of a tick or more, or a drain wait that finds bytes in the
// ring, looks at the keyboard.
TEST_F(ModemString, KeyAlreadyWaiting) {
    struct Case {
        std::string text;
        int32_t charDelay;
        int16_t status;
        std::string sent;
    } cases[] = {
        {"\\9\\9A", -1, 0, "A"},   // zero-length waits and an empty ring
        {"A", 0, 0, "A"},
        {"AB", 0, -2, "A"},        // A is still in the ring when B's turn comes
        {"\\9A\\9B", -1, -2, "A"},
        {"\\1A", 0, -2, ""},
        {"A", 1, -2, ""},
        {"", 5, 0, ""},
    };
    m.PressKeyAt(m.Now(), 'k');
    m.AdvanceBy(kTick / 8);
    for (const Case& c : cases) {
        m.com1.ClearSent();
        EXPECT_EQ(Send(c.text, c.charDelay), c.status) << c.text;
        EXPECT_EQ(Line(), c.sent) << c.text;
        EXPECT_EQ(m.KeysWaiting(), 1u);
    }
}

}  // namespace
}  // namespace modem_test
