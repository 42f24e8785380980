// The simulated 8254 channel 0 and MC146818 clock against their data
// sheets: count loading, latches and read-back, OUT on IRQ0; the divider
// chain, the update cycle and UIP, SET, the register forms.
#include <gtest/gtest.h>

#include "platform/sim/machine.h"

namespace {

uint16_t LatchedCount(sim::Machine& m) {
    m.PortOut(PIT_CONTROL, PIT_SC_COUNTER0 | PIT_RW_LATCH);
    uint16_t c = m.PortIn(PIT_COUNTER0);
    return static_cast<uint16_t>(c | m.PortIn(PIT_COUNTER0) << 8);
}

// The latched count as two reads, low byte first.
int ReadCount(sim::Machine& m) {
    int low = m.PortIn(PIT_COUNTER0);
    return low | m.PortIn(PIT_COUNTER0) << 8;
}

uint8_t Status(sim::Machine& m) {
    m.PortOut(PIT_CONTROL, PIT_SC_READBACK | PIT_RB_NO_COUNT | PIT_RB_COUNTER0);
    return m.PortIn(PIT_COUNTER0);
}

TEST(Pit8254, TheBiosSquareWaveAndItsReadBack) {
    sim::Machine m;
    EXPECT_EQ(m.NextTickTime(), 65536u);
    EXPECT_EQ(Status(m), PIT_STATUS_OUT | PIT_RW_LSB_MSB | PIT_MODE3);
    m.AdvanceTo(1000);
    // Mode 3 counts down by two: 65536 - 2 x 1000.
    EXPECT_EQ(LatchedCount(m), 65536 - 2000);
    m.AdvanceTo(32768 + 1000);
    EXPECT_EQ(Status(m), PIT_RW_LSB_MSB | PIT_MODE3);  // OUT low in the second half
    EXPECT_EQ(LatchedCount(m), 65536 - 2000);
    // A latched count stays until read, whatever the counter does.
    m.PortOut(PIT_CONTROL, PIT_SC_COUNTER0 | PIT_RW_LATCH);
    m.AdvanceTo(40000);
    EXPECT_EQ(ReadCount(m), 65536 - 2000);
    // Read-back of both: status first, then the count.
    m.PortOut(PIT_CONTROL, PIT_SC_READBACK | PIT_RB_COUNTER0);
    EXPECT_EQ(m.PortIn(PIT_COUNTER0), PIT_RW_LSB_MSB | PIT_MODE3);
    EXPECT_EQ(ReadCount(m), 65536 - 2 * (40000 - 32768));
    m.AdvanceTo(65536 + 10);
    EXPECT_EQ(m.IrqsDelivered(0), 1u);
}

TEST(Pit8254, CountsLoadAsTheDataSheetSays) {
    sim::Machine m;
    m.AdvanceTo(40000);  // OUT low
    // A control word stops the count and sets OUT at once: a rising edge.
    m.PortOut(PIT_CONTROL, PIT_BIOS_CONTROL);
    EXPECT_TRUE(m.pit.Out());
    EXPECT_EQ(Status(m) & PIT_STATUS_NULL, PIT_STATUS_NULL);
    EXPECT_EQ(m.pic.irr & 1, 1);
    m.PortOut(PIT_COUNTER0, 0x00);
    EXPECT_FALSE(m.pit.Running());  // the low byte alone loads nothing
    m.PortOut(PIT_COUNTER0, 0x10);  // 4096
    m.AdvanceTo(40010);
    EXPECT_EQ(Status(m) & PIT_STATUS_NULL, 0);
    EXPECT_EQ(m.NextTickTime(), 40001u + 4096);
    // In mode 3 a new count waits for the end of the half-cycle.
    m.PortOut(PIT_COUNTER0, 0x00);
    m.PortOut(PIT_COUNTER0, 0x20);  // 8192
    EXPECT_EQ(Status(m) & PIT_STATUS_NULL, PIT_STATUS_NULL);
    m.AdvanceTo(40001 + 2048 + 5);
    EXPECT_EQ(m.pit.Reload(), 8192u);
    EXPECT_FALSE(m.pit.Out());
    EXPECT_EQ(m.NextTickTime(), 40001u + 2048 + 4096);
    // In mode 2 at the end of the period.
    m.pit.Program(2, 1000);
    const uint64_t start = m.Now() + 1;
    m.PortOut(PIT_COUNTER0, 0xD0);
    m.PortOut(PIT_COUNTER0, 0x07);  // 2000
    m.AdvanceTo(start + 500);
    EXPECT_EQ(LatchedCount(m), 500);
    m.AdvanceTo(start + 1000 + 10);
    EXPECT_EQ(m.pit.Reload(), 2000u);
    EXPECT_EQ(LatchedCount(m), 2000 - 10);
}

uint8_t Rtc(sim::Machine& m, uint8_t index) {
    m.PortOut(RTC_INDEX, index);
    return m.PortIn(RTC_DATA);
}

void RtcSet(sim::Machine& m, uint8_t index, uint8_t value) {
    m.PortOut(RTC_INDEX, index);
    m.PortOut(RTC_DATA, value);
}

TEST(Rtc146818, TheFirstUpdateComesHalfASecondAfterTheRelease) {
    sim::Machine m;
    RtcSet(m, RTC_REG_A, RTC_A_DV_RESET | 0x06);
    RtcSet(m, RTC_REG_B, RTC_B_SET | RTC_B_24H);
    RtcSet(m, RTC_SECONDS, 0x59);
    RtcSet(m, RTC_MINUTES, 0x59);
    RtcSet(m, RTC_HOURS, 0x23);
    RtcSet(m, RTC_REG_B, RTC_B_24H);
    m.AdvanceBy(5 * sim::kCyclesPerSecond);
    EXPECT_EQ(Rtc(m, RTC_SECONDS), 0x59);  // held in reset
    RtcSet(m, RTC_REG_A, RTC_A_DV_32K | 0x06);
    const uint64_t release = m.Now();
    const uint64_t update = release + sim::kCyclesPerSecond / 2;
    EXPECT_EQ(m.rtc.NextUpdate(), update);
    m.AdvanceTo(update - 300);
    EXPECT_EQ(Rtc(m, RTC_REG_A) & RTC_A_UIP, 0);
    m.AdvanceTo(update - 280);
    EXPECT_EQ(Rtc(m, RTC_REG_A) & RTC_A_UIP, RTC_A_UIP);  // 244 us ahead
    m.AdvanceTo(update + 100);
    EXPECT_EQ(Rtc(m, RTC_SECONDS), 0xFF);  // in the update
    m.AdvanceTo(update + 2400);
    EXPECT_EQ(Rtc(m, RTC_REG_A) & RTC_A_UIP, 0);
    EXPECT_EQ(Rtc(m, RTC_SECONDS), 0x00);
    EXPECT_EQ(Rtc(m, RTC_HOURS), 0x00);
    EXPECT_EQ(Rtc(m, RTC_REG_C), RTC_C_UF);
    EXPECT_EQ(Rtc(m, RTC_REG_C), 0);  // read clears
    // SET holds the updates off.
    RtcSet(m, RTC_REG_B, RTC_B_SET | RTC_B_24H);
    m.AdvanceBy(3 * sim::kCyclesPerSecond);
    EXPECT_EQ(Rtc(m, RTC_SECONDS), 0x00);
}

TEST(Rtc146818, VariantsAndForms) {
    {
        sim::Machine m;
        m.rtc.kind = sim::Rtc146818::Kind::Absent;
        EXPECT_EQ(Rtc(m, RTC_REG_A), 0xFF);
        EXPECT_EQ(Rtc(m, RTC_REG_D), 0xFF);
    }
    {
        // Paused, not reset: the release keeps the old phase.
        sim::Machine m;
        m.rtc.kind = sim::Rtc146818::Kind::PausesOnly;
        const uint64_t phase = m.rtc.NextUpdate() % sim::kCyclesPerSecond;
        m.AdvanceBy(1234567);
        RtcSet(m, RTC_REG_A, RTC_A_DV_RESET | 0x06);
        m.AdvanceBy(777777);
        RtcSet(m, RTC_REG_A, RTC_A_DV_32K | 0x06);
        EXPECT_EQ(m.rtc.NextUpdate() % sim::kCyclesPerSecond, phase);
    }
    {
        // 12-hour binary: 11:59:59 PM becomes 12:00:00 AM of the next day.
        sim::Machine m;
        m.rtc.SetReg(RTC_REG_B, RTC_B_DM);
        m.rtc.SetTime(23, 59, 59);
        m.rtc.SetDate(19, 99, 12, 31);
        EXPECT_EQ(m.rtc.Reg(RTC_HOURS), RTC_HOUR_PM | 11);
        m.AdvanceTo(m.rtc.NextUpdate() + 3000);
        EXPECT_EQ(Rtc(m, RTC_HOURS), 12);
        EXPECT_EQ(Rtc(m, RTC_DAY), 1);
        EXPECT_EQ(Rtc(m, RTC_MONTH), 1);
        EXPECT_EQ(Rtc(m, RTC_YEAR), 0);
        // The chip counts no centuries; the byte is the BIOS's, in BCD
        // whatever the clock's form.
        EXPECT_EQ(Rtc(m, RTC_CENTURY), 0x19);
    }
}

}  // namespace
