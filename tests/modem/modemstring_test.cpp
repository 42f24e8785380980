// Modem command strings on the simulated PC: what reaches the line, what
// the console shows, and how long the pauses last in timer ticks.
#include "modem/modemstring.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/modempc.h"

namespace modem_test {
namespace {

int16_t Send(ModemPc& pc, const std::string& text, int32_t charDelay) {
    return pc.Timed([&] { return SendModemString(text.c_str(), charDelay); });
}

// The bytes go out as written; the echo shows each CR as a line end, so
// that nothing overwrites the command, and any byte that is no text as a dot.
TEST(ModemString, SendsTheTextAndEchoesItInOrder) {
    struct Case {
        std::string text;
        std::string sent;
        std::string echo;
    } cases[] = {
        {"ATZ\\r   ", "ATZ\r", "ATZ\n"},  // trailing blanks are no part of it
        {"AT\\bZ", "AT", "AT"},           // \b ends the string
        {"AT\\ Z", "AT", "AT"},           // so does a backslash and a blank
        {"AT\\", "AT", "AT"},             // and a lone backslash at the end
        {"", "", ""},
        {"    ", "", ""},
        {"A B\t", "A B\t", "A B."},  // inner blanks and a final tab are sent
        {"\\\\", "\\", "\\"},
        {"\\x", "x", "x"},
        {"\\D\\C\\R\\N\\B", "DCRNB", "DCRNB"},  // only lower-case letters are escapes
        {"A\\rB\\nC", "A\rB\nC", "A\nB\nC"},
        {"\\0A\\5B", "AB", "AB"},  // pauses send nothing
        {"\\\x80\\\xFF\\\xE9", "\x80\xFF\xE9", "..."},
        {"\x80"
         "AT\xFE",
         "\x80"
         "AT\xFE",
         ".AT."},
        {"\x1B[2J\a~\x7F", "\x1B[2J\a~\x7F", ".[2J.~."},
        {"AT" + std::string(96, 'x') + "\\r", "AT" + std::string(96, 'x') + "\r",
         "AT" + std::string(96, 'x') + "\n"},  // 100
    };
    for (const Case& c : cases) {
        ModemPc pc;
        EXPECT_EQ(Send(pc, c.text, 0), 0) << c.text;
        EXPECT_EQ(pc.Line(), c.sent) << c.text;
        EXPECT_EQ(pc.m.console, c.echo) << c.text;
    }
}

// WaitTicks(n) ends once the count has moved n + 1 times, so a string of
// waits lasts the sum of (n + 1) over its waits of one tick or more.
TEST(ModemString, PausesLastTheirTicks) {
    struct Case {
        std::string text;
        int32_t charDelay;
        uint32_t ticks;
    } cases[] = {
        {"\\3", 0, 4},  // no element delay, 3 x 1
        {"\\1", 0, 2},
        {"\\3", 2, 3 + 7},  // element delay 2, then 3 x 2
        {"\\9", 100, 101 + 901},
        {"\\0", 7, 8},
        {"\\3", -1, 0},  // a negative delay ends every wait at once
        {"\\9\\9A\\9", -5, 0},
        {"\\9", 9999, 10000 + 89992},  // the longest pause: a 32-bit product
    };
    for (const Case& c : cases) {
        ModemPc pc;
        EXPECT_EQ(Send(pc, c.text, c.charDelay), 0) << c.text;
        EXPECT_EQ(pc.elapsedTicks, c.ticks) << c.text << " delay " << c.charDelay;
        if (c.ticks == 0) {
            EXPECT_LT(pc.elapsed, kTick) << c.text;
        } else {
            EXPECT_GT(pc.elapsed, (c.ticks - 1) * kTick) << c.text;
            EXPECT_LE(pc.elapsed, c.ticks * kTick + kTick / 8) << c.text;
        }
        EXPECT_EQ(pc.Line(), c.text.find('A') != std::string::npos ? "A" : "") << c.text;
    }
}

TEST(ModemString, EachElementWaitsTheDelayAfterThePreviousLeftTheRing) {
    ModemPc pc;
    EXPECT_EQ(Send(pc, "ABC", 2), 0);
    EXPECT_EQ(pc.elapsedTicks, 9u);
    pc.Line();
    const auto& sent = pc.m.com1.Sent();
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 1; i < sent.size(); i++) {
        EXPECT_GT(sent[i].time - sent[i - 1].time, 2 * kTick) << i;
        EXPECT_LT(sent[i].time - sent[i - 1].time, 3 * kTick + pc.m.com1.CharCycles()) << i;
    }
}

TEST(ModemString, DataSetReadyCheck) {
    struct Case {
        std::string text;
        bool dsr;
        int16_t status;
        std::string console;
    } cases[] = {
        {"\\dAT", false, -3, "\nDataset Ready not asserted\n"},
        {"AT\\dZ", false, -3, "AT\nDataset Ready not asserted\n"},
        {"\\dAT", true, 0, "AT"},
    };
    for (const Case& c : cases) {
        ModemPc pc;
        pc.Dsr(c.dsr);
        EXPECT_EQ(Send(pc, c.text, 0), c.status) << c.text;
        EXPECT_EQ(pc.m.console, c.console) << c.text;
        EXPECT_EQ(pc.Line(), c.status == 0 ? "AT" : c.text.substr(0, c.text.find('\\')));
    }
}

TEST(ModemString, ReceivedCharactersCheckLeavesThemInTheRing) {
    ModemPc pc;
    EXPECT_EQ(Send(pc, "\\cAT", 0), -3);
    EXPECT_EQ(pc.m.console, "\nNo chars received\n");
    EXPECT_EQ(pc.Line(), "");

    pc.m.com1.InjectReceived("OK\r\n");
    pc.m.AdvanceBy(5 * pc.m.com1.CharCycles());
    pc.m.console.clear();
    EXPECT_EQ(Send(pc, "\\cAT", 0), 0);
    EXPECT_EQ(pc.m.console, "AT");
    EXPECT_EQ(pc.Line(), "AT");
    EXPECT_EQ(pc.RingText(), "OK\r\n");
}

// A key ends the wait it is found in, the rest unsent; it stays waiting.
TEST(ModemString, KeyDuringAWait) {
    struct Case {
        const char* what;
        std::string text;
        int32_t charDelay;
        bool neverDrains;
        uint64_t keyAt;  // ticks from the call
        std::string sent;
    } cases[] = {
        {"element delay", "AB", 5, false, 2, ""},
        {"digit pause", "A\\9B", 0, false, 3, "A"},
        {"drain wait", "AB", -1, true, 10, "A"},  // sent, but never out of the ring
    };
    for (const Case& c : cases) {
        ModemPc pc;
        if (c.neverDrains) pc.CutIrqLine();
        pc.m.PressKeyAt(pc.m.Now() + c.keyAt * kTick, 'k');
        EXPECT_EQ(Send(pc, c.text, c.charDelay), -2) << c.what;
        EXPECT_GE(pc.elapsed, c.keyAt * kTick) << c.what;
        EXPECT_LT(pc.elapsed, (c.keyAt + 1) * kTick) << c.what;
        EXPECT_EQ(pc.Line(), c.sent) << c.what;
        EXPECT_EQ(pc.m.console, c.sent) << c.what;
        EXPECT_EQ(pc.m.KeysWaiting(), 1u) << c.what;
    }
}

// Only a wait of a tick or more, or a drain wait that finds bytes in the
// ring, looks at the keyboard.
TEST(ModemString, KeyAlreadyWaiting) {
    struct Case {
        std::string text;
        int32_t charDelay;
        int16_t status;
        std::string sent;
    } cases[] = {
        {"\\9\\9A", -1, 0, "A"},                        // zero-length waits and an empty ring
        {"A", 0, 0, "A"},          {"AB", 0, -2, "A"},  // A is still in the ring when B's turn comes
        {"\\9A\\9B", -1, -2, "A"}, {"\\1A", 0, -2, ""}, {"A", 1, -2, ""}, {"", 5, 0, ""},
    };
    for (const Case& c : cases) {
        ModemPc pc;
        pc.m.PressKeyAt(pc.m.Now(), 'k');
        pc.m.AdvanceBy(kTick / 8);
        EXPECT_EQ(Send(pc, c.text, c.charDelay), c.status) << c.text;
        EXPECT_EQ(pc.Line(), c.sent) << c.text;
        EXPECT_EQ(pc.m.KeysWaiting(), 1u) << c.text;
    }
}

}  // namespace
}  // namespace modem_test
