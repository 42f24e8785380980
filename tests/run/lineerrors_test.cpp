// Whole runs with line errors flagged in the UART's LSR: a failed call
// counts them by kind under its message; without them the run's output is
// the same as ever.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/meddledat.h"
#include "tests/support/testpc.h"

namespace {

const std::string kNoMark = "\nNo time mark received\n";
const std::string kHangUpEcho = "+++ATH\n";

sim::TimeServiceOptions NoMarkerService() {
    sim::TimeServiceOptions s = TestPc::TypicalService();
    s.noMarker = true;
    return s;
}

// Between the PC's receiving of byte k and byte k + 1 in an undisturbed run
// of that service: the handler reads the flags with byte k + 1.
uint64_t BetweenBytes(const std::vector<sim::Uart8250::SentByte>& received, size_t k) {
    return (received.at(k).time + received.at(k + 1).time) / 2;
}

// The same run with each set of LSR bits flagged at its moment.
struct Injected {
    std::vector<std::unique_ptr<sim::MeddledAt>> meddlers;
    void Arrange(TestPc& pc, const std::vector<std::pair<uint64_t, uint8_t>>& flags) {
        sim::SerialDevice* device = &pc.modem;
        for (const auto& f : flags) {
            const uint8_t bits = f.second;
            sim::Uart8250* uart = &pc.machine.com1;
            meddlers.emplace_back(new sim::MeddledAt(
                device, f.first, [uart, bits] { uart->InjectLineErrors(bits); }));
            device = meddlers.back().get();
        }
        pc.machine.AttachDevice(COM1_BASE, device);
    }
};

TEST(LineErrors, ANoMarkRunCountsThemByKindUnderItsMessage) {
    TestPc base(sim::HayesScenario(), NoMarkerService());
    ASSERT_EQ(base.Run(), 1);
    const std::string undisturbed = base.machine.console;
    // Without errors, exactly what the run has always shown.
    ASSERT_EQ(undisturbed.find("Line errors"), std::string::npos) << undisturbed;
    ASSERT_EQ(undisturbed.substr(undisturbed.size() - kNoMark.size() - kHangUpEcho.size()),
              kNoMark + kHangUpEcho);
    const auto& received = base.machine.com1.Received();
    // Well inside the service's lines, before the reception gives up.
    ASSERT_GT(received.size(), 140u);

    struct Case {
        const char* what;
        std::vector<uint8_t> flags;  // at bytes 80, 95, 110, ...
        std::string shown;
    } const cases[] = {
        {"an overrun with a framing error, then an overrun",
         {LSR_OE | LSR_FE, LSR_OE},
         "Line errors: 2 overrun, 1 framing\n"},
        {"a break, with the framing and parity errors of its NUL",
         {LSR_BI | LSR_FE | LSR_PE},
         "Line errors: 1 break\n"},
        {"one of each",
         {LSR_PE, LSR_FE, LSR_OE, LSR_BI},
         "Line errors: 1 overrun, 1 parity, 1 framing, 1 break\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<uint64_t, uint8_t>> flags;
        for (size_t i = 0; i < c.flags.size(); i++) {
            flags.push_back({BetweenBytes(received, 80 + 15 * i), c.flags[i]});
        }
        TestPc pc(sim::HayesScenario(), NoMarkerService());
        Injected injected;
        injected.Arrange(pc, flags);
        EXPECT_EQ(pc.Run(), 1);
        std::string expected = undisturbed;
        expected.insert(expected.size() - kHangUpEcho.size(), c.shown);
        EXPECT_EQ(pc.machine.console, expected);
        EXPECT_EQ(pc.machine.AsFoundReport(), "");
    }
}

// The port stops responding at the hang-up, after an overrun while the
// lines came: the message counts it.
TEST(LineErrors, APortThatStopsRespondingCountsThemUnderItsMessage) {
    TestPc base;
    ASSERT_EQ(base.Run(), 0);
    const auto& received = base.machine.com1.Received();
    ASSERT_GT(received.size(), 100u);
    uint64_t firstPlus = 0;
    for (const auto& b : base.modem.fromPc) {
        if (b.value == '+') {
            firstPlus = b.at;
            break;
        }
    }
    ASSERT_NE(firstPlus, 0u);

    TestPc pc;
    Injected injected;
    injected.Arrange(pc, {{BetweenBytes(received, 80), LSR_OE}});
    sim::MeddledAt stall(injected.meddlers.back().get(), firstPlus - sim::kCyclesPerSecond / 5,
                         [&] { pc.machine.com1Irq = 5; });
    pc.machine.AttachDevice(COM1_BASE, &stall);
    EXPECT_EQ(pc.Run(), 0);
    const std::string& out = pc.machine.console;
    const std::string tail = "+\nCOM1 (IRQ 4) does not respond\nLine errors: 1 overrun\n";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    EXPECT_EQ(pc.machine.AsFoundReport(), "");
}

}  // namespace
