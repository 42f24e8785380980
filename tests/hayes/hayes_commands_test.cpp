// The modem in command mode: what the PC sees for what it types.
#include <gtest/gtest.h>

#include <string>

#include "tests/hayes/bench.h"

namespace hayes_test {
namespace {

// One case: `typed` goes to a new modem, and `seen` is all that comes back, echo and results in
// one string in the order the wire carries them. For ATE0 and then AT that is the echo of the
// first line, its OK, and a second OK with no echo before it.
struct Exchange {
    // Becomes part of the gtest test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::string typed;
    std::string seen;
};

// Printable names, so that a failing case shows its line ends.
std::string Visible(const std::string& s) {
    std::string v;
    for (char c : s) {
        // Where char is signed, the byte 0xe9 would otherwise come out as <-23> instead of <233>.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r') {
            v += "<CR>";
        } else if (c == '\n') {
            v += "<LF>";
        } else if (u < 0x20 || u >= 0x7f) {
            v += "<" + std::to_string(u) + ">";
        } else {
            v += c;
        }
    }
    return v;
}

// Must stand before kExchanges: the table is built from these strings at start-up, and the globals
// of one source file are initialized in the order they are written. They hold for word results
// with CR and LF as line ends; cases that change V, S3 or S4 spell their replies out.
const std::string OK = "\r\nOK\r\n";
const std::string ERR = "\r\nERROR\r\n";

// A register counts from the reply to the line that sets it: after S3=33 the OK already has '!' in
// place of CR, and the next line must end with '!'. S5=35 makes '#' the backspace, so ATK# runs as
// a bare AT. Under V0 an information reply loses the CR LF before it but keeps the one after it.
// "\x01" and "1" are separate literals because a hex escape would swallow the digit.
const Exchange kExchanges[] = {
    {"upper", "AT\r", "AT\r" + OK},
    {"lower", "at\r", "at\r" + OK},
    {"mixed1", "At\r", "At\r" + OK},
    {"mixed2", "aT\r", "aT\r" + OK},
    {"noise_before_at", "x\nAT\r", "x\nAT\r" + OK},
    {"a_then_at", "AAT\r", "AAT\r" + OK},
    {"not_a_command", "AX\rT\r", "AX\rT\r"},
    {"blanks_between", "AT E1 V1\r", "AT E1 V1\r" + OK},
    {"unknown", "ATK\r", "ATK\r" + ERR},
    {"bad_argument", "ATE2\r", "ATE2\r" + ERR},
    {"echo_off", "ATE0\rAT\r", "ATE0\r" + OK + OK},
    {"quiet", "ATQ1\rAT\rATQ0\r", "ATQ1\rAT\rATQ0\r" + OK},
    {"quiet_keeps_info", "ATE0Q1\rATS7?\r", "ATE0Q1\r\r\n050\r\n"},
    {"numeric", "ATV0\rATK\r", "ATV0\r0\rATK\r4\r"},
    {"numeric_info", "ATV0S8?\r", "ATV0S8?\r002\r\n0\r"},
    {"error_keeps_earlier", "ATE0K\rAT\r", "ATE0K\r" + ERR + OK},
    {"register_set_and_read", "ATS7=30S7?\r", "ATS7=30S7?\r\r\n030\r\n" + OK},
    {"register_selected", "ATS8\rAT=7?\r", "ATS8\r" + OK + "AT=7?\r\r\n007\r\n" + OK},
    {"register_out_of_range", "ATS28=1\r", "ATS28=1\r" + ERR},
    {"register_value_too_big", "ATS7=256\r", "ATS7=256\r" + ERR},
    {"line_end_register", "ATS3=33\rAT!", "ATS3=33\r!\nOK!\nAT!!\nOK!\n"},
    {"line_feed_register", "ATS4=64\rAT\r", "ATS4=64\r\r@OK\r@AT\r\r@OK\r@"},
    {"backspace_edits", "ATK\b\r", "ATK\b\r" + OK},
    {"backspace_into_at", "AT\b\bAT\r", "AT\b\bAT\r" + OK},
    {"backspace_register", "ATS5=35\rATK#\r", "ATS5=35\r" + OK + "ATK#\r" + OK},
    {"repeat", "ATS7?\rA/", "ATS7?\r\r\n050\r\n" + OK + "A/\r\n050\r\n" + OK},
    {"repeat_nothing", "A/", "A/" + OK},
    {"info", "ATI0I1I2\r", "ATI0I1I2\r\r\n249\r\n\r\n135\r\n" + OK},
    {"info_unknown", "ATI9\r", "ATI9\r" + ERR},
    {"line_options", "AT&C0&D0L3M0X3\r", "AT&C0&D0L3M0X3\r" + OK},
    {"dcd_mode_bad", "AT&C2\r", "AT&C2\r" + ERR},
    {"ampersand_unknown", "AT&X\r", "AT&X\r" + ERR},
    {"ampersand_alone", "AT&\r", "AT&\r" + ERR},
    {"hang_up_idle", "ATH\rATH0\r", "ATH\r" + OK + "ATH0\r" + OK},
    {"online_without_call", "ATO\r", "ATO\r\r\nNO CARRIER\r\n"},
    {"reset", "ATE0V0\rATZ\rAT\r", "ATE0V0\r0\r" + OK + "AT\r" + OK},
    {"factory", "ATE0V0&F\rAT\r", "ATE0V0&F\r" + OK + "AT\r" + OK},
    {"control_characters_skipped",
     "AT\tE\x01"
     "1\r",
     "AT\tE\x01"
     "1\r" +
         OK},
    {"high_byte", "AT\xe9\r", "AT\xe9\r" + ERR},
    {"answer_not_modelled", "ATA\r", "ATA\r" + ERR},
    {"dial_bad_character", "ATDTX\r", "ATDTX\r" + ERR},
    {"longest_line", "AT" + std::string(255, ' ') + "\r", "AT" + std::string(255, ' ') + "\r" + OK},
    {"line_too_long", "AT" + std::string(256, ' ') + "\r",
     "AT" + std::string(256, ' ') + "\r" + ERR},
};

// Its name where gtest shows the parameter, not its bytes.
void PrintTo(const Exchange& c, std::ostream* os) { *os << c.name; }

class CommandExchange : public ::testing::TestWithParam<Exchange> {};

TEST_P(CommandExchange, PcSeesEchoAndResults) {
    Bench bench;
    bench.Type(GetParam().typed);
    // Take lets the modem and the wire empty first, so a reply too many, such as an OK after ATQ1,
    // fails the comparison as well.
    EXPECT_EQ(Visible(bench.Take()), Visible(GetParam().seen));
    EXPECT_EQ(bench.modem.state(), sim::CallState::Idle);
    // The line ATDTX has to be refused before it counts as a dial.
    EXPECT_EQ(bench.modem.dials, 0);
}

INSTANTIATE_TEST_SUITE_P(Hayes, CommandExchange, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HayesCommands, EmulatorSkipsUnknownCommands) {
    sim::HayesScenario s;
    s.acceptUnknownCommands = true;
    Bench bench(s);
    // K1, &W0 and Y are passed over with their digits, and the line gives a single OK. E2 stays an
    // error even so: E is a known command and only its argument is wrong.
    bench.Type("ATK1&W0Y\rATE2\r");
    EXPECT_EQ(Visible(bench.Take()), Visible("ATK1&W0Y\r" + OK + "ATE2\r" + ERR));
}

TEST(HayesCommands, ProfileFollowsCommandsAndResetRestoresIt) {
    Bench bench;
    bench.Type("ATQ0V1S11=50S12=3&C0&D0L3M2X1\r");
    // The checks after ATZ read through this reference again, so it has to follow the modem's
    // profile; a copy would still show the values set first.
    const sim::HayesProfile& p = bench.modem.profile();
    EXPECT_EQ(p.s[11], 50);
    EXPECT_EQ(p.s[12], 3);
    EXPECT_EQ(p.dcdMode, 0);
    EXPECT_EQ(p.dtrMode, 0);
    EXPECT_EQ(p.loudness, 3);
    EXPECT_EQ(p.speaker, 2);
    EXPECT_EQ(p.resultSet, 1);
    bench.Type("ATZ\r");
    EXPECT_EQ(p.s[11], 95);
    EXPECT_EQ(p.s[12], 50);
    EXPECT_EQ(p.dcdMode, 1);
    EXPECT_EQ(p.dtrMode, 2);
    EXPECT_EQ(p.resultSet, 4);
}

TEST(HayesCommands, RecordsEveryByteAndTheLinesRun) {
    Bench bench;
    bench.Type("xAT\bTE0\r", 1000);
    bench.Type("A/", 1000);
    ASSERT_EQ(bench.modem.FromPcText(), "xAT\bTE0\rA/");
    for (size_t i = 0; i < bench.modem.fromPc.size(); i++) {
        // Type waits one spacing before each byte, the first included, so byte 0 arrives at 1000
        // and not at 0.
        EXPECT_EQ(bench.modem.fromPc[i].at, 1000 * (i + 1));
    }
    ASSERT_EQ(bench.modem.commands.size(), 2u);
    // The x before AT and the T taken back by the backspace are in fromPc but not in the command.
    EXPECT_EQ(bench.modem.commands[0].text, "ATE0");
    EXPECT_EQ(bench.modem.commands[0].at, 8000u);
    EXPECT_EQ(bench.modem.commands[1].text, "ATE0");
    // A/ runs on its slash, the tenth byte, without a CR, and is recorded as the line it repeats.
    // The first command ran on its CR, the eighth byte.
    EXPECT_EQ(bench.modem.commands[1].at, 10000u);
}

TEST(HayesCommands, BacklogStaysInTheModem) {
    Bench bench;
    // Sixty bytes arrive at once; each gets its echo and each line its OK.
    bench.RunFor(kChar);
    // No time passes between these bytes, so the replies pile up: 20 * (3 + 6) = 180 bytes to
    // deliver.
    for (int i = 0; i < 20; i++) {
        for (char c : std::string("AT\r")) bench.modem.ReceivedFromPc(c, bench.wire.now);
    }
    std::string want;
    for (int i = 0; i < 20; i++) want += "AT\r" + OK;
    // One stretch of time: the modem must ask to be called as the wire empties.
    bench.RunFor(want.size() * kChar + kChar);
    EXPECT_EQ(Visible(bench.wire.Received()), Visible(want));
    // The rest of the 180 bytes has to wait in the modem and not in the wire's queue.
    EXPECT_LE(bench.wire.maxPending, 2u);
    // The wire was never left idle while the modem held bytes.
    const auto& b = bench.wire.bytes;
    // FakeWire starts a byte at the later of now and the end of the byte before, so a pause in the
    // modem's sending shows as a step longer than kChar.
    for (size_t i = 1; i < b.size(); i++) {
        ASSERT_EQ(b[i].doneAt - b[i - 1].doneAt, kChar) << "byte " << i;
    }
}

}  // namespace
}  // namespace hayes_test
