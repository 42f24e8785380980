// The simulated PC's core: virtual time and its events, the platform calls
// and interrupt delivery, the vector table, the ports, and the as-found
// checks. Its BIOS is in machine_bios.cpp, its DOS in machine_dos.cpp.
#include "platform/sim/machine.h"

#include "platform/sim/hostpc.h"

#include <stdio.h>
#include <unistd.h>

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
    : com1(COM1_BASE, &now_, &changes_, [this](bool level) { pic.SetLine(com1Irq, level); }),
      com2(COM2_BASE, &now_, &changes_, [this](bool level) { pic.SetLine(com2Irq, level); }),
      keyboard(&now_, &changes_, [this](bool level) { pic.SetLine(1, level); }),
      previous_(current) {
    current = this;
    for (int n = 0; n < 256; n++) vectors_[n] = DefaultVector(static_cast<uint8_t>(n));
    SetBiosWord(BDA_RS232_BASE, COM1_BASE);
    SetBiosWord(BDA_RS232_BASE + 2, COM2_BASE);
    SetDosTime(12, 0, 0, 0);
    // Channel 0 as the BIOS leaves it: a period began at 0, OUT is high.
    pit.ResetToBios(0);
    pic.lines |= 1;
    MarkAsFound();
}

Machine::~Machine() {
    for (auto& b : blocks_) free(b.first);
    for (int handle : openFiles_) close(handle);
    if (current == this) current = previous_;
}

void (*Machine::strayPlatformCall)() = nullptr;

// The machines made here are never freed: each is current from then on.
// NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
Machine& Machine::Current() {
    if (current == nullptr && strayPlatformCall != nullptr) {
        strayPlatformCall();
        new Machine();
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
// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

// ---- Time and events.

uint64_t Machine::NextEventTime() const {
    const uint64_t next = pit.NextEvent();
    const uint64_t others = NextEventBesidesTimer();
    return others < next ? others : next;
}

uint64_t Machine::NextEventBesidesTimer() const {
    uint64_t next = rtc.NextEvent();
    uint64_t t = com1.NextEvent();
    if (t < next) next = t;
    t = com2.NextEvent();
    if (t < next) next = t;
    t = keyboard.NextEvent();
    if (t < next) next = t;
    if (!tickJumps_.empty() && tickJumps_.begin()->first < next) next = tickJumps_.begin()->first;
    if (!irq0Changes_.empty() && irq0Changes_.begin()->first < next)
        next = irq0Changes_.begin()->first;
    // Only while still ahead: a due time in the past is no event, and an
    // idle poll must not jump over the end of a latency.
    if (latencyArmed_ && latencyDue_ > now_ && latencyDue_ < next) next = latencyDue_;
    return next;
}

void Machine::Irq0Line(bool level) {
    if (irq0Delay == 0) {
        pic.SetLine(0, level);
        return;
    }
    irq0Changes_.insert({now_ + irq0Delay, level});
    changes_++;
}

void Machine::ProcessDue() {
    pit.Process();
    while (!irq0Changes_.empty() && irq0Changes_.begin()->first <= now_) {
        pic.SetLine(0, irq0Changes_.begin()->second);
        irq0Changes_.erase(irq0Changes_.begin());
    }
    rtc.Process();
    while (!tickJumps_.empty() && tickJumps_.begin()->first <= now_) {
        SetTickCount(tickJumps_.begin()->second);
        tickJumps_.erase(tickJumps_.begin());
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
    int64_t virtualNs =
        static_cast<int64_t>((now_ - paceOriginCycles_) * 1000000000ull / kCyclesPerSecond);
    int64_t hostNs = HostNanoseconds() - paceOriginHostNs_;
    if (virtualNs > hostNs)
        std::this_thread::sleep_for(std::chrono::nanoseconds(virtualNs - hostNs));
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
    if (interruptFlag_ && residentCmosPeriod != 0 && now_ >= residentCmosNext_) {
        // Taken late, the interrupt keeps its own period.
        while (residentCmosNext_ <= now_) residentCmosNext_ += residentCmosPeriod;
        ResidentCmosAccess();
    }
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
                latencyDue_ =
                    now_ + (static_cast<uint64_t>(latencyState_) * (latencyMax_ + 1) >> 32);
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
    } else if (v >= kDefaultVectorBase && v < kDefaultVectorBase + 4u * 256 &&
               (v - kDefaultVectorBase) % 4 == 0) {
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
        if (++timerIrqs_ % (timerPassesEvery == 0 ? 1 : timerPassesEvery) == 0) TimerTick();
        // The CPU is held with interrupts off; devices go on.
        if (timerHandlerCycles != 0) AdvanceTimeTo(now_ + timerHandlerCycles);
        pic.Write(PIC_COMMAND, PIC_EOI);
        return;
    case 0x09:
        KeyboardInterrupt();
        pic.Write(PIC_COMMAND, PIC_EOI);
        return;
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F: pic.Write(PIC_COMMAND, PIC_EOI); return;
    case 0x1B:
        // DOS's handler: the break is acted on at DOS's next check.
        dosBreakPending_ = true;
        return;
    case 0x23:
        // DOS's default: end the program.
        terminatedByBreak = true;
        Exit(kBreakExitStatus, false);
    default: return;  // an IRET
    }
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
    if (port >= PIT_COUNTER0 && port <= PIT_CONTROL) return pit.Read(port);
    if (port == RTC_INDEX || port == RTC_DATA) return rtc.Read(port);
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
    if (port >= PIT_COUNTER0 && port <= PIT_CONTROL) {
        pit.Write(port, value);
        return;
    }
    if (port == RTC_INDEX || port == RTC_DATA) {
        rtc.Write(port, value);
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

// ---- Checks.

void Machine::MarkAsFound() {
    for (int n = 0; n < 256; n++) foundVectors_[n] = vectors_[n];
    foundPitMode_ = pit.Mode();
    foundPitReload_ = pit.Reload();
    foundRtcRunning_ = rtc.Running();
    foundFifo_[0] = com1.FifoEnabled();
    foundFifo_[1] = com2.FifoEnabled();
}

std::string Machine::AsFoundReport() const {
    std::string report;
    char line[120];
    for (int n = 0; n < 256; n++) {
        if (vectors_[n] != foundVectors_[n]) {
            snprintf(line, sizeof line, "vector %02Xh is %s, was %s\n", n,
                     FarAddress(vectors_[n]).c_str(), FarAddress(foundVectors_[n]).c_str());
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
            snprintf(line, sizeof line, "UART %03Xh has IER %02Xh, MCR %02Xh\n", uart->base(),
                     uart->ier(), uart->mcr());
            report += line;
        }
        const bool found = foundFifo_[uart == &com1 ? 0 : 1];
        if (uart->FifoEnabled() != found) {
            snprintf(line, sizeof line, "UART %03Xh has its FIFO %s, was %s\n", uart->base(),
                     found ? "off" : "on", found ? "on" : "off");
            report += line;
        }
    }
    if (pit.Mode() != foundPitMode_ || pit.Reload() != foundPitReload_ || !pit.Running()) {
        snprintf(line, sizeof line, "timer channel 0 in mode %d, count %u%s (was mode %d, %u)\n",
                 pit.Mode(), static_cast<unsigned>(pit.Reload()), pit.Running() ? "" : ", stopped",
                 foundPitMode_, static_cast<unsigned>(foundPitReload_));
        report += line;
    }
    if (rtc.Present() && foundRtcRunning_ && (!rtc.Running() || (rtc.Reg(RTC_REG_B) & RTC_B_SET))) {
        snprintf(line, sizeof line, "RTC register A %02Xh, B %02Xh\n", rtc.Reg(RTC_REG_A),
                 rtc.Reg(RTC_REG_B));
        report += line;
    }
    if (!blocks_.empty()) {
        snprintf(line, sizeof line, "%d heap blocks still held\n", LiveBlocks());
        report += line;
    }
    if (!openFiles_.empty()) {
        snprintf(line, sizeof line, "%d files still open\n", OpenFiles());
        report += line;
    }
    return report;
}

}  // namespace sim
