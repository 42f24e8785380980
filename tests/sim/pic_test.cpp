// The 8259 and interrupt delivery: mask, priority, EOI, edges, the CPU's
// interrupt flag and the held-delivery backdoor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/ports.h"
#include "platform/sim/machine.h"

namespace {

using namespace sim;

// What the handlers saw; handler bodies are plain functions.
struct Seen {
    std::vector<int> irqs;
    std::vector<uint64_t> points;  // DeliveryPoints() at each entry
    // False leaves the level in service after the handler returns, for tests that send the EOI
    // themselves.
    bool sendEoi = true;
} gSeen;

void Handler(int irq) {
    gSeen.irqs.push_back(irq);
    gSeen.points.push_back(Machine::Current().DeliveryPoints());
    if (gSeen.sendEoi) OutByte(PIC_COMMAND, PIC_EOI);
}
void HandlerIrq3() { Handler(3); }
void HandlerIrq5() { Handler(5); }

class Pic : public ::testing::Test {
protected:
    void SetUp() override {
        // The record is global and outlives a test's machine, so it is emptied here. IRQ n enters
        // through vector 8 + n, hence 0Bh and 0Dh.
        gSeen = Seen();
        DosSetVector(0x0B, IsrEntry(0, HandlerIrq3));
        DosSetVector(0x0D, IsrEntry(1, HandlerIrq5));
        OutByte(PIC_DATA, InByte(PIC_DATA) & ~0x28);  // unmask IRQ3 and IRQ5
    }
    // Goes low first, so there is a rising edge even if the line was already high, and leaves it
    // high.
    void Pulse(int irq) {
        machine_.pic.SetLine(irq, false);
        machine_.pic.SetLine(irq, true);
    }
    // Each CpuRelax() is a delivery point, so a pending request gets n chances to be delivered.
    void Calls(int n) {
        for (int i = 0; i < n; i++) CpuRelax();
    }

    Machine machine_;
};

TEST_F(Pic, AMaskedRequestWaitsForItsUnmasking) {
    OutByte(PIC_DATA, InByte(PIC_DATA) | 0x20);
    machine_.pic.SetLine(5, true);
    Calls(5);
    EXPECT_TRUE(gSeen.irqs.empty());
    // The line is not touched again: the request made under the mask was kept, and clearing bit 5
    // lets it through.
    OutByte(PIC_DATA, InByte(PIC_DATA) & ~0x20);
    CpuRelax();
    EXPECT_EQ(std::vector<int>{5}, gSeen.irqs);
}

TEST_F(Pic, TheMaskRegisterReadsBackAtPort21h) {
    for (uint8_t mask : {0x00, 0xFF, 0xA5, 0xB8}) {
        OutByte(PIC_DATA, mask);
        EXPECT_EQ(mask, InByte(PIC_DATA));
    }
}

TEST_F(Pic, LowerNumbersWinWhenSeveralArePending) {
    InterruptsOff();
    // The lower priority is raised first, so order of arrival cannot explain the result.
    machine_.pic.SetLine(5, true);
    machine_.pic.SetLine(3, true);
    Calls(3);
    EXPECT_TRUE(gSeen.irqs.empty()) << "IF clear";
    InterruptsOn();
    EXPECT_EQ((std::vector<int>{3, 5}), gSeen.irqs) << "both right after sti, IRQ3 first";
}

TEST_F(Pic, WithoutEoiEqualAndLowerLevelsAreBlockedButHigherOnesAreNot) {
    gSeen.sendEoi = false;
    machine_.pic.SetLine(3, true);
    CpuRelax();
    ASSERT_EQ(std::vector<int>{3}, gSeen.irqs);
    EXPECT_EQ(0x08, machine_.pic.isr);

    machine_.pic.SetLine(5, true);
    // Makes a new edge on IRQ3 while its first interrupt is still in service. It has to wait for
    // the EOI, as IRQ5 does, while IRQ0 ranks above both.
    machine_.pic.SetLine(3, false);
    machine_.pic.SetLine(3, true);
    uint32_t ticks = machine_.TickCount();
    machine_.AdvanceBy(3 * kCyclesPerTick);
    Calls(3);
    EXPECT_EQ(std::vector<int>{3}, gSeen.irqs) << "IRQ3 and IRQ5 wait for the EOI";
    EXPECT_EQ(ticks + 3, machine_.TickCount()) << "the timer, IRQ0, still runs";

    // Set before the EOI, so that the handlers waiting behind it end their own levels: IRQ3 runs
    // again, then IRQ5.
    gSeen.sendEoi = true;
    OutByte(PIC_COMMAND, PIC_EOI);
    CpuRelax();
    EXPECT_EQ((std::vector<int>{3, 3, 5}), gSeen.irqs);
    EXPECT_EQ(0, machine_.pic.isr);
}

TEST_F(Pic, NonSpecificEoiEndsTheHighestLevelInService) {
    gSeen.sendEoi = false;
    machine_.pic.SetLine(5, true);
    CpuRelax();
    machine_.pic.SetLine(3, true);  // beats the in-service IRQ5
    CpuRelax();
    EXPECT_EQ((std::vector<int>{5, 3}), gSeen.irqs);
    EXPECT_EQ(0x28, machine_.pic.isr);
    // Selects the in-service register for reads of the command port, and the choice holds across
    // the EOIs below. 28h is bits 3 and 5; the plain EOI clears bit 3, the higher priority, and
    // the specific one clears bit 5.
    OutByte(PIC_COMMAND, PIC_OCW3 | PIC_OCW3_READ_ISR);
    EXPECT_EQ(0x28, InByte(PIC_COMMAND));
    OutByte(PIC_COMMAND, PIC_EOI);
    EXPECT_EQ(0x20, InByte(PIC_COMMAND));
    OutByte(PIC_COMMAND, PIC_SPECIFIC_EOI | 5);
    EXPECT_EQ(0x00, InByte(PIC_COMMAND));
}

TEST_F(Pic, InputsAreEdgeTriggered) {
    machine_.pic.SetLine(5, true);
    Calls(10);
    EXPECT_EQ(1u, gSeen.irqs.size()) << "a line held high asks once";
    Pulse(5);
    CpuRelax();
    EXPECT_EQ(2u, gSeen.irqs.size());
}

TEST_F(Pic, ARequestWithdrawnBeforeDeliveryIsNotDelivered) {
    InterruptsOff();
    Pulse(5);
    // The rising edge alone is not enough: the line must still be high at delivery.
    machine_.pic.SetLine(5, false);
    InterruptsOn();
    Calls(3);
    EXPECT_TRUE(gSeen.irqs.empty());
}

TEST_F(Pic, DeliveryComesRightAfterInterruptsOn) {
    InterruptsOff();
    machine_.pic.SetLine(3, true);
    uint64_t before = machine_.DeliveryPoints();
    InterruptsOn();
    ASSERT_EQ(1u, gSeen.points.size());
    // InterruptsOn() is itself one delivery point, and the handler runs at it without a further
    // call.
    EXPECT_EQ(before + 1, gSeen.points[0]);
}

TEST_F(Pic, HeldRequestsArriveAtTheChosenDeliveryPoint) {
    for (uint64_t k = 0; k < 6; k++) {
        gSeen = Seen();
        Pulse(3);
        // With k = 2, points before + 1 and before + 2 pass by and the handler runs at before + 3.
        // The largest k, 5, needs six of the eight calls.
        machine_.HoldIrqsForPoints(k);
        uint64_t before = machine_.DeliveryPoints();
        Calls(8);
        ASSERT_EQ(1u, gSeen.points.size()) << k;
        // k points pass by; the next one is where the handler runs.
        EXPECT_EQ(before + k + 1, gSeen.points[0]) << k;
    }
}

TEST_F(Pic, HandlersRunWithInterruptsOffAndRestoreThem) {
    // Static, so that the handler lambda can reach them without a capture and still serve as a
    // plain function.
    static bool ifInside;
    static int depthInside;
    DosSetVector(0x0B, IsrEntry(0, [] {
                     ifInside = Machine::Current().InterruptFlag();
                     depthInside = Machine::Current().InterruptDepth();
                     OutByte(PIC_COMMAND, PIC_EOI);
                 }));
    // Starts as the wrong answer, so the check below fails if the handler did not run.
    ifInside = true;
    machine_.pic.SetLine(3, true);
    CpuRelax();
    EXPECT_FALSE(ifInside);
    EXPECT_EQ(1, depthInside);
    EXPECT_TRUE(machine_.InterruptFlag());
    EXPECT_EQ(0, machine_.InterruptDepth());
}

TEST_F(Pic, IsrEntriesAreDistinctAddressesAndARestoredVectorRunsTheDefault) {
    IntVector a = IsrEntry(0, HandlerIrq3);
    IntVector b = IsrEntry(1, HandlerIrq5);
    EXPECT_NE(a, b);
    // The top four bits belong to the vector's segment, and F there, as in F000h, would mean the
    // BIOS.
    EXPECT_NE(0xFu, a >> 28) << "not a BIOS address";
    DosSetVector(0x0B, DefaultVector(0x0B));
    machine_.pic.SetLine(3, true);
    CpuRelax();
    EXPECT_TRUE(gSeen.irqs.empty());
    EXPECT_EQ(1u, machine_.IrqsDelivered(3));
    EXPECT_EQ(0, machine_.pic.isr) << "the default handler sent the EOI";
}

TEST_F(Pic, AnInterruptThroughAVectorWithNoHandlerCrashesTheRun) {
    int status = machine_.Run([] {
        // Segment 1234h, offset 5678h, where no handler was registered. The crash is what ends the
        // loop below.
        DosSetVector(0x0B, 0x12345678);
        Machine::Current().pic.SetLine(3, true);
        for (;;) CpuRelax();
        return 0;
    });
    EXPECT_EQ(kCrashExitStatus, status);
    EXPECT_TRUE(machine_.crashed);
    EXPECT_NE(std::string::npos, machine_.crashReason.find("1234:5678")) << machine_.crashReason;
}

TEST_F(Pic, TheTimerTicksEvery65536Cycles) {
    machine_.AdvanceTo(machine_.NextTickTime());
    uint32_t ticks = machine_.TickCount();
    uint64_t first = machine_.Now();
    // Ticks fall on multiples of kCyclesPerTick, so one cycle short of the next multiple the count
    // must not have moved.
    EXPECT_EQ(0u, first % kCyclesPerTick);
    machine_.AdvanceTo(first + kCyclesPerTick - 1);
    EXPECT_EQ(ticks, machine_.TickCount());
    machine_.AdvanceTo(first + kCyclesPerTick);
    EXPECT_EQ(ticks + 1, machine_.TickCount());
    EXPECT_EQ(ticks + 1,
              (uint32_t(BiosDataWord(BDA_TIMER_HIGH)) << 16) | BiosDataWord(BDA_TIMER_LOW));
}

// The UART's interrupt output reaches the IRQ line only through OUT2.
TEST_F(Pic, Out2GatesTheUartOntoItsIrq) {
    DosSetVector(0x0B, IsrEntry(0, [] {
                     gSeen.irqs.push_back(3);
                     // Reading IIR clears a THRE interrupt, so the loop ends once the UART has
                     // nothing pending and its output has dropped. The next request then makes the
                     // new edge that the PIC needs.
                     while ((InByte(COM2_BASE + UART_IIR) & IIR_NO_INT) == 0) {
                     }
                     OutByte(PIC_COMMAND, PIC_EOI);
                 }));
    OutByte(COM2_BASE + UART_IER, IER_ETBEI);  // THRE pending at once
    Calls(5);
    EXPECT_TRUE(gSeen.irqs.empty()) << "OUT2 off";
    OutByte(COM2_BASE + UART_MCR, MCR_OUT2);
    CpuRelax();
    EXPECT_EQ(std::vector<int>{3}, gSeen.irqs);
    OutByte(COM2_BASE + UART_THR, 'x');
    machine_.AdvanceBy(machine_.com2.CharCycles());
    EXPECT_EQ((std::vector<int>{3, 3}), gSeen.irqs) << "THRE again once 'x' moved on";
}

}  // namespace
