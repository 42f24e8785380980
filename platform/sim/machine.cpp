#include "platform/sim/machine.h"

#include "platform/sim/hostpc.h"

#include <stdio.h>

#include <chrono>
#include <thread>

namespace sim {

namespace {

Machine* current = nullptr;

std::string FarAddress(IntVector v) {
    char text[16];
    snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(v >> 16),
             static_cast<unsigned>(v & 0xFFFF));
    return text;
}

int64_t HostNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Machine::Machine()
    : com1(COM1_BASE, &now_, &changes_, [this](bool level) { pic.SetLine(COM1_IRQ, level); }),
      com2(COM2_BASE, &now_, &changes_, [this](bool level) { pic.SetLine(COM2_IRQ, level); }),
      keyboard(&now_, &changes_, [this](bool level) { pic.SetLine(1, level); }),
      previous_(current) {
    current = this;
    for (int n = 0; n < 256; n++) vectors_[n] = DefaultVector(static_cast<uint8_t>(n));
    SetBiosWord(BDA_RS232_BASE, COM1_BASE);
    SetBiosWord(BDA_RS232_BASE + 2, COM2_BASE);
    SetDosTime(12, 0, 0, 0);
    MarkAsFound();
}

Machine::~Machine() {
    for (auto& b : blocks_) free(b.first);
    if (current == this) current = previous_;
}

void (*Machine::strayPlatformCall)() = nullptr;

Machine& Machine::Current() {
    if (current == nullptr && strayPlatformCall != nullptr) {
        strayPlatformCall();
        new Machine();  // current until the test ends; never freed
    }
    if (current == nullptr) {
        // Lives for the rest of the process: a host program's machine when
        // that program built none of its own.
        Machine* m = new Machine();
        m->echoConsoleToHost = true;
        m->realTime = true;
        m->runTimeLimit = 0;
        m->hostMachine_ = true;
        SetUpHostPc(*m);
    }
    return *current;
}

// ---- Time and events.

uint64_t Machine::NextTickTime() const {
    return timerHigh_ ? timerNextEdge_ + kCyclesPerTick / 2 : timerNextEdge_;
}

uint64_t Machine::NextEventTime() const {
    uint64_t next = timerNextEdge_;
    uint64_t t = com1.NextEvent();
    if (t < next) next = t;
    t = com2.NextEvent();
    if (t < next) next = t;
    t = keyboard.NextEvent();
    if (t < next) next = t;
    // Only while still ahead: a due time in the past is no event, and an
    // idle poll must not jump over the end of a latency.
    if (latencyArmed_ && latencyDue_ > now_ && latencyDue_ < next) next = latencyDue_;
    return next;
}

void Machine::ProcessDue() {
    while (timerNextEdge_ <= now_) {
        // The PIT's square wave: high for the first half of each period.
        timerHigh_ = !timerHigh_;
        pic.SetLine(0, timerHigh_);
        timerNextEdge_ += kCyclesPerTick / 2;
    }
    com1.Process();
    com2.Process();
    keyboard.Process();
}

void Machine::AdvanceTimeTo(uint64_t target) {
    int stalled = 0;
    for (;;) {
        uint64_t next = NextEventTime();
        if (next > target) break;
        if (next > now_) {
            now_ = next;
            stalled = 0;
        } else if (++stalled > 1000) {
            // A device that keeps asking for the present moment must not
            // stop the clock.
            now_++;
            stalled = 0;
        }
        ProcessDue();
    }
    if (target > now_) now_ = target;
    ProcessDue();
    if (realTime) PaceRealTime();
    if (InRun() && runTimeLimit != 0 && now_ - runStart_ > runTimeLimit) {
        timedOut = true;
        Exit(kTimeLimitExitStatus, true);
    }
}

void Machine::PaceRealTime() {
    if (!paceStarted_) {
        paceStarted_ = true;
        paceOriginCycles_ = now_;
        paceOriginHostNs_ = HostNanoseconds();
        paceLastCheck_ = now_;
        return;
    }
    // Looking at the host clock once per virtual millisecond is enough.
    if (now_ - paceLastCheck_ < kCyclesPerSecond / 1000) return;
    paceLastCheck_ = now_;
    int64_t virtualNs = static_cast<int64_t>((now_ - paceOriginCycles_) * 1000000000ull / kCyclesPerSecond);
    int64_t hostNs = HostNanoseconds() - paceOriginHostNs_;
    if (virtualNs > hostNs) std::this_thread::sleep_for(std::chrono::nanoseconds(virtualNs - hostNs));
}

void Machine::AdvanceTo(uint64_t time) {
    // An IRQ already pending is taken before any time passes, as a CPU
    // with IF set takes it before its next instruction.
    if (holdPoints_ == 0) Deliver();
    while (now_ < time) {
        uint64_t next = NextEventTime();
        AdvanceTimeTo(next < time ? next : time);
        if (holdPoints_ == 0) Deliver();
    }
}

// ---- Platform calls.

void Machine::BeginCall(bool poll, uint64_t cycles) {
    // A change made from outside (a test's backdoor) ends a polling run.
    if (changes_ != changesAtEnd_) idlePolls_ = 0;
    platformCalls++;
    uint64_t target = now_ + cycles;
    if (poll && idlePolls_ >= kIdlePollsBeforeJump) {
        uint64_t next = NextEventTime();
        if (next != UINT64_MAX && next > target) target = next;
    }
    callIsPoll_ = poll;
    changesAtCall_ = changes_;
    if (hostInput_ != nullptr && now_ - hostInputLast_ >= kCyclesPerSecond / 1000) {
        hostInputLast_ = now_;
        hostInput_(*this);
    }
    AdvanceTimeTo(target);
    DeliveryPoint();
}

void Machine::EndCall() {
    if (callIsPoll_ && changes_ == changesAtCall_) {
        if (idlePolls_ < kIdlePollsBeforeJump) idlePolls_++;
    } else {
        idlePolls_ = 0;
    }
    changesAtEnd_ = changes_;
}

void Machine::DeliveryPoint() {
    deliveryPoints_++;
    if (holdPoints_ > 0) {
        holdPoints_--;
        return;
    }
    Deliver();
}

void Machine::SetIrqLatency(uint64_t maxCycles, uint32_t seed) {
    latencyMax_ = maxCycles;
    latencyState_ = seed;
    latencyArmed_ = false;
}

void Machine::Deliver() {
    // Bounded: each delivery raises the in-service level, so at most eight
    // can nest behind one another without an EOI in between.
    for (int guard = 0; interruptFlag_ && guard < 64; guard++) {
        int irq = pic.Pending();
        if (irq < 0) {
            latencyArmed_ = false;  // withdrawn, or nothing came
            return;
        }
        if (latencyMax_ != 0) {
            if (!latencyArmed_) {
                latencyArmed_ = true;
                latencyState_ = latencyState_ * 1664525u + 1013904223u;
                latencyDue_ = now_ + (static_cast<uint64_t>(latencyState_) * (latencyMax_ + 1) >> 32);
            }
            if (now_ < latencyDue_) return;
            latencyArmed_ = false;
        }
        pic.Acknowledge(irq);
        delivered_[irq]++;
        Interrupt(static_cast<uint8_t>(pic.vectorBase + irq));
    }
}

void Machine::Interrupt(uint8_t vector) {
    // INT and hardware interrupts push the flags and clear IF; IRET
    // restores them.
    bool savedIf = interruptFlag_;
    interruptFlag_ = false;
    depth_++;
    changes_++;
    IntVector v = vectors_[vector];
    if (v == kIsrEntryAddress0 || v == kIsrEntryAddress1) {
        IsrBody body = entryBodies_[v == kIsrEntryAddress0 ? 0 : 1];
        if (body == nullptr) {
            char text[80];
            snprintf(text, sizeof text, "interrupt %02Xh went to an entry with no body", vector);
            Crash(text);
        }
        body();
    } else if (v == kBreakTrapCtrlC || v == kBreakTrapCtrlBreak) {
        trapTripped_ = true;
    } else if (v >= kDefaultVectorBase && v < kDefaultVectorBase + 4u * 256 && (v - kDefaultVectorBase) % 4 == 0) {
        DefaultHandler(static_cast<uint8_t>((v - kDefaultVectorBase) / 4));
    } else {
        char text[80];
        snprintf(text, sizeof text, "interrupt %02Xh went to %s, where no handler is", vector,
                 FarAddress(v).c_str());
        Crash(text);
    }
    depth_--;
    interruptFlag_ = savedIf;
    changes_++;
}

void Machine::DefaultHandler(uint8_t vector) {
    switch (vector) {
    case 0x08:
        TimerTick();
        pic.Write(PIC_COMMAND, PIC_EOI);
        return;
    case 0x09:
        KeyboardInterrupt();
        pic.Write(PIC_COMMAND, PIC_EOI);
        return;
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
        pic.Write(PIC_COMMAND, PIC_EOI);
        return;
    case 0x1B:
        // DOS's handler: the break is acted on at DOS's next check.
        dosBreakPending_ = true;
        return;
    case 0x23:
        // DOS's default: end the program.
        terminatedByBreak = true;
        Exit(kBreakExitStatus, false);
    default:
        return;  // an IRET
    }
}

void Machine::TimerTick() {
    uint32_t ticks = TickCount() + 1;
    if (ticks >= kTicksPerDay) {
        ticks = 0;
        bda_[BDA_TIMER_OFL] = 1;
    }
    SetTickCount(ticks);
}

void Machine::KeyboardInterrupt() {
    if (!keyboard.HoldsStroke()) return;
    Keyboard::Stroke s = keyboard.TakeStroke();
    if (!s.ctrlBreak) {
        keyboard.Queue(s.key);
        return;
    }
    // The BIOS empties the type-ahead buffer, flags the break, calls int
    // 1Bh and queues a null key.
    keyboard.buffer.clear();
    bda_[BDA_BIOS_BREAK] |= BDA_BREAK_BIT;
    Interrupt(0x1B);
    keyboard.Queue(kKeyAfterBreak);
}

void Machine::Crash(const char* reason) {
    crashed = true;
    crashReason = reason;
    Exit(kCrashExitStatus, true);
}

// ---- Ports and the CPU.

Uart8250* Machine::UartAt(uint16_t base) {
    if (base == COM1_BASE) return &com1;
    if (base == COM2_BASE) return &com2;
    return nullptr;
}

uint8_t Machine::PortIn(uint16_t port) {
    if (port == PIC_COMMAND || port == PIC_DATA) return pic.Read(port);
    Uart8250* uart = UartAt(port & 0xFFF8);
    if (uart != nullptr) return uart->Read(static_cast<uint8_t>(port & 7));
    return 0xFF;  // nothing answers: the bus floats high
}

void Machine::PortOut(uint16_t port, uint8_t value) {
    changes_++;
    if (port == PIC_COMMAND || port == PIC_DATA) {
        pic.Write(port, value);
        return;
    }
    Uart8250* uart = UartAt(port & 0xFFF8);
    if (uart != nullptr) uart->Write(static_cast<uint8_t>(port & 7), value);
}

void Machine::SetInterruptFlag(bool on) {
    if (interruptFlag_ != on) changes_++;
    interruptFlag_ = on;
}

IntVector Machine::IsrEntryFor(uint8_t entry, IsrBody body) {
    if (entry > 1) return 0;  // there are two entries; 0000:0000 is no handler
    entryBodies_[entry] = body;
    return entry == 0 ? kIsrEntryAddress0 : kIsrEntryAddress1;
}

void Machine::AttachDevice(uint16_t base, SerialDevice* device) {
    Uart8250* uart = UartAt(base);
    if (uart != nullptr) uart->AttachDevice(device);
}

// ---- BIOS data area.

uint16_t Machine::BiosWord(uint16_t offset) const {
    if (offset >= sizeof bda_ - 1) return 0;
    return static_cast<uint16_t>(bda_[offset] | (bda_[offset + 1] << 8));
}

void Machine::SetBiosWord(uint16_t offset, uint16_t value) {
    if (offset >= sizeof bda_ - 1) return;
    bda_[offset] = static_cast<uint8_t>(value);
    bda_[offset + 1] = static_cast<uint8_t>(value >> 8);
    changes_++;
}

void Machine::SetComBase(int port, uint16_t base) {
    if (port < 1 || port > 4) return;
    SetBiosWord(static_cast<uint16_t>(BDA_RS232_BASE + 2 * (port - 1)), base);
}

uint32_t Machine::TickCount() const {
    return BiosWord(BDA_TIMER_LOW) | (static_cast<uint32_t>(BiosWord(BDA_TIMER_HIGH)) << 16);
}

void Machine::SetTickCount(uint32_t ticks) {
    SetBiosWord(BDA_TIMER_LOW, static_cast<uint16_t>(ticks));
    SetBiosWord(BDA_TIMER_HIGH, static_cast<uint16_t>(ticks >> 16));
}

// ---- Keyboard and DOS.

void Machine::PressKeyAt(uint64_t time, uint8_t ascii) {
    uint16_t key = ascii == 0x03 ? kKeyCtrlC : ascii;
    keyboard.StrokeAt(time, {false, key});
}

void Machine::PressCtrlCAt(uint64_t time) { keyboard.StrokeAt(time, {false, kKeyCtrlC}); }

void Machine::PressCtrlBreakAt(uint64_t time) { keyboard.StrokeAt(time, {true, 0}); }

int Machine::DosKeyStatus() {
    // Function 0Bh looks for a break first: one that DOS's int 1Bh handler
    // flagged, or a ^C at the head of the type-ahead buffer.
    bool brk = false;
    if (dosBreakPending_) {
        dosBreakPending_ = false;
        brk = true;
        if (!keyboard.buffer.empty() && keyboard.buffer.front() == kKeyAfterBreak) keyboard.buffer.pop_front();
    } else if (!keyboard.buffer.empty() && (keyboard.buffer.front() & 0xFF) == 0x03) {
        keyboard.buffer.pop_front();
        brk = true;
    }
    if (brk) {
        changes_++;
        console += "^C\n";
        if (echoConsoleToHost) {
            fputs("^C\n", stdout);
            fflush(stdout);
        }
        Interrupt(0x23);
    }
    if (!keyboard.buffer.empty()) return 0xFF;
    return trapInstalled_ && trapTripped_ ? 0xFF : 0;
}

void Machine::InstallBreakTrap() {
    if (trapInstalled_) return;
    trapSaved23_ = vectors_[0x23];
    trapSaved1B_ = vectors_[0x1B];
    vectors_[0x23] = kBreakTrapCtrlC;
    vectors_[0x1B] = kBreakTrapCtrlBreak;
    trapInstalled_ = true;
    trapTripped_ = false;
    changes_++;
}

void Machine::RemoveBreakTrap() {
    if (!trapInstalled_) return;
    vectors_[0x23] = trapSaved23_;
    vectors_[0x1B] = trapSaved1B_;
    trapInstalled_ = false;
    trapTripped_ = false;
    changes_++;
}

void Machine::FoldMidnight() {
    // DOS counts a day when it finds the flag, and clears it: two
    // midnights without a DOS clock call count as one, as on a real PC.
    if (bda_[BDA_TIMER_OFL] == 0) return;
    bda_[BDA_TIMER_OFL] = 0;
    dosDate_ = NextDay(dosDate_);
    changes_++;
}

void Machine::DosReadTime(DosTime* time) {
    FoldMidnight();
    ClockTime t = TimeFromTicks(TickCount());
    time->hour = t.hour;
    time->minute = t.minute;
    time->second = t.second;
    time->hundredths = t.hundredths;
}

int Machine::DosWriteTime(const DosTime* time) {
    ClockTime t{time->hour, time->minute, time->second, time->hundredths};
    if (!DosTimeValid(t) || dosTimeSetting == DosTimeSetting::Refuses) return -1;
    if (dosTimeSetting == DosTimeSetting::Ignores) return 0;
    // DOS reads the clock before it writes it, so a pending midnight is
    // counted first; setting the count (int 1Ah, 01h) clears the flag.
    FoldMidnight();
    SetTickCount(TicksFromTime(t));
    bda_[BDA_TIMER_OFL] = 0;
    dosTimeSets++;
    dosTimeSetAt = now_;
    dosTimeSetTicks = TickCount();
    return 0;
}

void Machine::BiosSetTicks(uint32_t ticks) {
    // The BIOS stores CX:DX as given, even a count beyond a day.
    SetTickCount(ticks);
    bda_[BDA_TIMER_OFL] = 0;
    biosTickSets++;
    biosTicksSetTo = ticks;
}

void Machine::DosReadDate(DosDate* date) {
    FoldMidnight();
    date->day = dosDate_.day;
    date->month = dosDate_.month;
    date->year = dosDate_.year;
    date->dayOfWeek = static_cast<uint8_t>(DayOfWeek(dosDate_));
}

int Machine::DosWriteDate(const DosDate* date) {
    CalendarDate d{date->year, date->month, date->day};
    if (!DosDateValid(d)) return -1;
    FoldMidnight();
    dosDate_ = d;
    changes_++;
    return 0;
}

void Machine::SetDosDate(uint16_t year, uint8_t month, uint8_t day) {
    dosDate_ = {year, month, day};
    changes_++;
}

void Machine::SetDosTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
    SetTickCount(TicksFromTime({hour, minute, second, hundredths}));
}

CalendarDate Machine::DosDateNow() const {
    return MidnightFlag() ? NextDay(dosDate_) : dosDate_;
}

ClockTime Machine::DosTimeNow() const { return TimeFromTicks(TickCount()); }

// ---- Checks.

void Machine::MarkAsFound() {
    for (int n = 0; n < 256; n++) foundVectors_[n] = vectors_[n];
}

std::string Machine::AsFoundReport() const {
    std::string report;
    char line[120];
    for (int n = 0; n < 256; n++) {
        if (vectors_[n] != foundVectors_[n]) {
            snprintf(line, sizeof line, "vector %02Xh is %s, was %s\n", n, FarAddress(vectors_[n]).c_str(),
                     FarAddress(foundVectors_[n]).c_str());
            report += line;
        }
    }
    for (int irq : {COM2_IRQ, COM1_IRQ}) {
        if (!(pic.imr & (1u << irq))) {
            snprintf(line, sizeof line, "IRQ%d is unmasked (IMR %02Xh)\n", irq, pic.imr);
            report += line;
        }
    }
    for (const Uart8250* uart : {&com1, &com2}) {
        if (uart->ier() != 0 || uart->mcr() != 0) {
            snprintf(line, sizeof line, "UART %03Xh has IER %02Xh, MCR %02Xh\n", uart->base(), uart->ier(),
                     uart->mcr());
            report += line;
        }
    }
    if (!blocks_.empty()) {
        snprintf(line, sizeof line, "%d heap blocks still held\n", LiveBlocks());
        report += line;
    }
    return report;
}

}  // namespace sim
