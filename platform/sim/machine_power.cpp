// The simulated PC over spans of days: left on and idle, switched off, and
// booted, which loads DOS's clock from the CMOS clock.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/sim/machine.h"

namespace sim {

namespace {

[[noreturn]] void NotDuringRun(const char* what) {
    fprintf(stderr, "sim::Machine::%s called during a run\n", what);
    abort();
}

// A BCD byte as DOS takes the BIOS's; -1 when a digit is not one.
int Bcd(uint8_t b) {
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return -1;
    return (b >> 4) * 10 + (b & 0x0F);
}

}  // namespace

bool Machine::TimerRunsFree() const {
    // Every IRQ0 would go straight to the BIOS's handler and change
    // nothing but the tick count: nothing pending or in service, nothing
    // held or hooked, no resident program at the CMOS ports.
    return vectors_[0x08] == DefaultVector(0x08) && pic.vectorBase == 0x08 && !(pic.imr & 1) &&
           pic.isr == 0 && pic.Pending() < 0 && (pic.lines & 1) && interruptFlag_ &&
           holdPoints_ == 0 && latencyMax_ == 0 && irq0Delay == 0 && irq0Changes_.empty() &&
           timerPassesEvery <= 1 && timerHandlerCycles == 0 && residentCmosIndex < 0 &&
           residentCmosPeriod == 0;
}

void Machine::LeaveOnFor(uint64_t span, bool dosReadsDaily) {
    if (InRun()) NotDuringRun("LeaveOnFor");
    dosReadsDaily_ = dosReadsDaily;
    const uint64_t target = now_ + span;
    if (holdPoints_ == 0) Deliver();
    while (now_ < target) {
        if (TimerRunsFree()) {
            const uint64_t others = NextEventBesidesTimer();
            uint64_t lastEdge = now_;
            const uint64_t periods =
                pit.SkipPeriodsBefore(others < target ? others : target, &lastEdge);
            if (periods != 0) {
                timerIrqs_ += static_cast<uint32_t>(periods);
                delivered_[0] += periods;
                TimerTicks(periods);
                now_ = lastEdge;
                ProcessDue();
            }
        }
        // The rest (under two periods, or what a device asks for) in steps.
        const uint64_t next = NextEventTime();
        AdvanceTimeTo(next < target ? next : target);
        if (holdPoints_ == 0) Deliver();
    }
    dosReadsDaily_ = false;
}

void Machine::PowerOffFor(uint64_t span) {
    if (InRun()) NotDuringRun("PowerOffFor");
    for (Uart8250* uart : {&com1, &com2}) {
        uart->Write(UART_IER, 0);
        uart->Write(UART_MCR, 0);
    }
    pit.PowerOff();
    tickJumps_.clear();
    irq0Changes_.clear();
    latencyArmed_ = false;
    // No delivery point while off: the CPU does not run.
    AdvanceTimeTo(now_ + span);
    Boot();
}

void Machine::Boot() {
    if (InRun()) NotDuringRun("Boot");
    // DOS reads the clock as int 1Ah 02h does, once UIP reads clear.
    rtc.Process();
    const uint64_t readable = rtc.UipClearAt();
    if (readable > now_) AdvanceTimeTo(readable);

    // What the program held is gone.
    for (auto& b : blocks_) free(b.first);
    blocks_.clear();
    heapBytes_ = 0;
    for (int handle : openFiles_) close(handle);
    openFiles_.clear();
    environmentReleased = false;

    // The CPU, the 8259 and the vectors as the POST leaves them.
    interruptFlag_ = true;
    holdPoints_ = 0;
    latencyArmed_ = false;
    for (int n = 0; n < 256; n++) vectors_[n] = DefaultVector(static_cast<uint8_t>(n));
    entryBodies_[0] = entryBodies_[1] = nullptr;
    pic = Pic8259(&changes_);
    dosBreakPending_ = false;
    trapInstalled_ = false;
    trapTripped_ = false;

    // A UART's master reset clears IER, LCR and MCR (and FCR); the BIOS's
    // port setting leaves 8 data bits, no parity, 1 stop bit.
    for (Uart8250* uart : {&com1, &com2}) {
        uart->Write(UART_IER, 0);
        uart->Write(UART_MCR, 0);
        uart->Write(UART_FCR, 0);
        uart->Write(UART_LCR, 0x03);
    }

    // Channel 0's square wave from now; OUT high on IRQ0.
    tickJumps_.clear();
    irq0Changes_.clear();
    timerIrqs_ = 0;
    pit.ResetToBios(now_);
    pic.lines |= 1;
    keyboard.buffer.clear();
    rtc.nmiMasked = false;
    rtc.BiosAccessed(false);

    // The data area: the port tables the POST found, the rest cleared.
    const size_t portTables = 0x10;
    memset(bda_ + portTables, 0, sizeof bda_ - portTables);
    LoadDosClockFromCmos();

    boots++;
    changes_++;
    MarkAsFound();
}

void Machine::LoadDosClockFromCmos() {
    ClockTime time{0, 0, 0, 0};
    CalendarDate date{1980, 1, 1};
    if (rtc.Present() && rtc.Running() && !cmos.stopped) {
        const int h = Bcd(rtc.Reg(RTC_HOURS));
        const int m = Bcd(rtc.Reg(RTC_MINUTES));
        const int s = Bcd(rtc.Reg(RTC_SECONDS));
        const int c = Bcd(rtc.Reg(cmos.centuryAt));
        const int y = Bcd(rtc.Reg(RTC_YEAR));
        const int mo = Bcd(rtc.Reg(RTC_MONTH));
        const int d = Bcd(rtc.Reg(RTC_DAY));
        if (h >= 0 && m >= 0 && s >= 0 && c >= 0 && y >= 0 && mo >= 0 && d >= 0) {
            const ClockTime t{static_cast<uint8_t>(h), static_cast<uint8_t>(m),
                              static_cast<uint8_t>(s), 0};
            const CalendarDate cd{static_cast<uint16_t>(c * 100 + y), static_cast<uint8_t>(mo),
                                  static_cast<uint8_t>(d)};
            if (DosTimeValid(t) && DosDateValid(cd)) {
                time = t;
                date = cd;
            }
        }
    }
    SetTickCount(TicksFromTime(time));
    bda_[BDA_TIMER_OFL] = 0;
    dosDate_ = date;
}

}  // namespace sim
