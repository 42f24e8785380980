#pragma once
// The simulated PC: one machine at a time is current, and every platform
// call of the program goes to it. Tests build a machine, shape its
// scenario, run the program on it and look at what it left behind.
//
// Time moves only inside platform calls: each costs kCallCycles of virtual
// time and is an interrupt delivery point. When the program only polls
// (a long run of calls that change nothing), the machine jumps to the next
// thing any device will do, so waits of many seconds cost the host little.
#include <stdint.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/ports.h"
#include "platform/sim/clock.h"
#include "platform/sim/cmos.h"
#include "platform/sim/dosclock.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/line.h"
#include "platform/sim/netwareshell.h"
#include "platform/sim/pic.h"
#include "platform/sim/pit8254.h"
#include "platform/sim/rtc146818.h"
#include "platform/sim/uart8250.h"

namespace sim {

// Exit statuses that the machine, not the program, decides.
// DOS ends a program at a break with return code 0 (function 4Dh reports
// termination type 1, which a batch file's ERRORLEVEL does not show).
constexpr int kBreakExitStatus = 0;
constexpr int kTimeLimitExitStatus = 124;  // Run took longer than runTimeLimit
constexpr int kCrashExitStatus = 125;      // an interrupt ran through a vector holding no handler

// Far addresses the machine hands out (segment:offset in one word).
// Vector n holds DefaultVector(n) until the program changes it; a default
// is a BIOS or DOS handler the machine runs itself, wherever it is installed.
constexpr IntVector kDefaultVectorBase = 0xF000E000;
constexpr IntVector DefaultVector(uint8_t n) { return kDefaultVectorBase + 4u * n; }
// What IsrEntry(0) and IsrEntry(1) return.
constexpr IntVector kIsrEntryAddress0 = 0x1F000100;
constexpr IntVector kIsrEntryAddress1 = 0x1F000140;
// The handlers BreakTrapInstall puts on vectors 23h and 1Bh.
constexpr IntVector kBreakTrapCtrlC = 0x1F000180;
constexpr IntVector kBreakTrapCtrlBreak = 0x1F0001C0;

// Consecutive polling calls that changed nothing before the machine jumps
// ahead. Well above the few reads of any consistent-read sequence (the
// tick count takes four), so that such a sequence never sees a jump.
constexpr int kIdlePollsBeforeJump = 64;

class Machine {
private:
    // First, because the devices below keep pointers to them.
    uint64_t now_ = 0;
    uint64_t changes_ = 0;  // bumped by every change of visible state

public:
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine platform calls go to; a default machine is made on first
    // use when no test has built one. It is the host program's machine and
    // runs in real time.
    static Machine& Current();
    // Set by the test kit: called instead of making the host program's
    // machine, which a test only ever gets by mistake (a platform call
    // with no machine of its own). A plain machine in virtual time is made
    // in its place.
    static void (*strayPlatformCall)();

    // Runs the program until it returns or calls ProgramExit or
    // AbnormalTermination; gives the exit status.
    int Run(const std::function<int()>& program);

    // Console: what the program wrote, "\n" as written (no CR added).
    std::string console;
    std::string errors;              // standard error
    bool echoConsoleToHost = false;  // also write it to the host's stdout/stderr

    // Files: program file names are taken relative to this host folder
    // (empty: the host's current directory).
    std::string diskRoot;
    // Handles the program opened and has not closed.
    int OpenFiles() const { return static_cast<int>(openFiles_.size()); }
    // Bytes the disk still takes, as a full disk: a write gets as far as
    // they allow and reports the short count, as DOS does (function 40h,
    // AX below CX, carry clear). -1: no limit. Unlike a FAT disk, deleting
    // a file gives none back, and space is counted in bytes, not clusters:
    // a test sets what it needs.
    int64_t diskFree = -1;
    // The power fails during the program's file changes (creating, writing,
    // renaming, deleting): the change after `n` more does not happen, but
    // for a write, which puts half its bytes down; the run then ends as a
    // crash. -1: it never fails.
    int powerCutAfterFileChanges = -1;
    // Called before each file change: ends the run there when the power goes.
    // Plain pointers, not a std::function: the power cut leaves by a long
    // jump, which would leak a callable's heap copy.
    void FileChange(void (*halfDone)(const void* context) = nullptr, const void* context = nullptr);

    // Heap: blocks the program holds, and a way to make allocations fail.
    int LiveBlocks() const { return static_cast<int>(blocks_.size()); }
    // The allocation after `n` more successful ones fails; -1: none fails.
    void FailAllocationAfter(int n) { allocationsBeforeFailure_ = n; }
    // Bytes held now, and the most bytes and blocks held at once.
    size_t HeapBytes() const { return heapBytes_; }
    size_t HeapPeakBytes() const { return heapPeakBytes_; }
    int HeapPeakBlocks() const { return heapPeakBlocks_; }

    // The program's environment block, its strings in order ("TZ=EST5EDT").
    // Empty unless a test or the host program fills it.
    std::vector<std::string> environment;

    // ---- Time.
    uint64_t Now() const { return now_; }
    // The next rising edge of the timer output (IRQ0); as the BIOS left
    // channel 0, edges fall on multiples of kCyclesPerTick.
    uint64_t NextTickTime() const { return pit.NextRisingEdge(); }
    // Lets time pass from test code as if the program idled with
    // interrupts as they are: devices act, IRQs are delivered unless held
    // (without using up held points).
    void AdvanceTo(uint64_t time);
    void AdvanceBy(uint64_t cycles) { AdvanceTo(now_ + cycles); }
    // Virtual time is true time, what the time service and a GPS receiver
    // keep. The timer's and the CMOS clock's crystals have rates of their
    // own against it (pit.crystal, rtc.crystal): 0 until a test sets one.

    // The PC left on and idle for `span` cycles between runs, as AdvanceTo
    // but fast over days: channel 0's periods are jumped over whole (the
    // tick count moved on by as many ticks, midnights wrapped) and the
    // CMOS clock's seconds counted at once, wherever nothing else (a device
    // on a serial line, a key, a resident program, IRQ0 held or hooked)
    // asks for steps. `dosReadsDaily`: something reads DOS's clock before
    // every midnight (a batch loop), so DOS's date counts each day; false
    // as on an idle PC, where the flag counts only one however many pass.
    void LeaveOnFor(uint64_t span, bool dosReadsDaily = false);
    // The PC switched off between runs for `span` cycles, then booted:
    // DTR and RTS drop at once (a modem hangs up), the timer stops, the CPU
    // takes nothing; the CMOS clock runs on its battery at its crystal's
    // rate and the devices beyond the serial lines go on. Then Boot().
    void PowerOffFor(uint64_t span);
    // A boot now: the BIOS's POST (vectors, 8259, channel 0's square wave
    // from now, the UARTs reset, the data area but for its port tables
    // cleared, the program's memory and files gone) and DOS's start, which
    // loads its clock from the CMOS clock, read when UIP is clear, to the
    // whole second: the tick count of that second and the date. A clock
    // absent, stopped or not in BCD (DOS takes the BIOS's bytes as BCD)
    // leaves DOS at 1980-01-01 00:00:00. The as-found state is taken anew.
    void Boot();
    int boots = 0;

    // Virtual time never runs ahead of the host's clock since Run began
    // (or since the first call outside Run). For the host program only.
    bool realTime = false;
    // A Run whose virtual time exceeds this ends with kTimeLimitExitStatus
    // and timedOut set; 0 for no limit.
    uint64_t runTimeLimit = 3600 * kCyclesPerSecond;

    // What ended the last Run, beyond its status.
    bool timedOut = false;
    bool crashed = false;
    std::string crashReason;
    bool terminatedByBreak = false;  // DOS ended it at a Ctrl-C or Ctrl-Break

    // ---- CPU and interrupts.
    bool InterruptFlag() const { return interruptFlag_; }
    // The next k delivery points deliver nothing; the one after delivers
    // whatever is pending. Points are counted with or without IF set.
    void HoldIrqsForPoints(uint64_t k) { holdPoints_ = k; }
    uint64_t HeldPointsLeft() const { return holdPoints_; }
    // Every platform call is one delivery point (InterruptsOn's is after
    // IF is set); this counts them all, also those inside handlers.
    uint64_t DeliveryPoints() const { return deliveryPoints_; }
    // Interrupt latency, off (0) by default: a request the CPU could take
    // waits a time drawn uniformly from 0 to maxCycles (from `seed`), as
    // if other code ran with interrupts off when it came.
    void SetIrqLatency(uint64_t maxCycles, uint32_t seed);
    uint64_t IrqsDelivered(int irq) const { return irq >= 0 && irq < 8 ? delivered_[irq] : 0; }
    int InterruptDepth() const { return depth_; }  // handlers now running
    IntVector Vector(uint8_t n) const { return vectors_[n]; }
    void SetVector(uint8_t n, IntVector v) {
        vectors_[n] = v;
        changes_++;
    }

    // The IRQ input each UART's interrupt output is wired to, as a card's
    // jumpers choose it; another than 4 (3) is a port whose interrupt never
    // reaches a program that takes IRQ4 (IRQ3).
    int com1Irq = COM1_IRQ;
    int com2Irq = COM2_IRQ;
    Pic8259 pic{&changes_};
    Uart8250 com1;                    // at 3F8h on IRQ4
    Uart8250 com2;                    // at 2F8h on IRQ3
    Uart8250* UartAt(uint16_t base);  // null when no UART sits there
    Keyboard keyboard;
    CmosClock cmos;
    // Channel 0 of the 8254 at 40h and 43h, its OUT on IRQ0.
    Pit8254 pit{&now_, &changes_, [this](bool level) { Irq0Line(level); }};
    // Cycles from OUT's change to the 8259's input: 0 on a PC's board. An
    // emulator raises IRQ0 from a timer event of its own some time after
    // the count it computes has begun its period (QEMU: tens of
    // microseconds; a virtual machine under load: milliseconds).
    uint64_t irq0Delay = 0;
    // The timer interrupt as resident code shapes it: a handler chained in
    // front of the BIOS's that runs channel 0 `timerPassesEvery` times as
    // fast and passes only every such IRQ0 on to the BIOS (1: every one),
    // and code on the tick (an int 1Ch hook, or an SMI) that holds the CPU
    // `timerHandlerCycles` on each IRQ0 before the EOI.
    uint32_t timerPassesEvery = 1;
    uint64_t timerHandlerCycles = 0;
    // The MC146818 at 70h and 71h; the BIOS's int 1Ah 02h-05h use it.
    Rtc146818 rtc{&now_, &changes_, &cmos};
    NetWareShell netware;

    // Plugs the far-end device into the UART at `base`: Attach(wire), its
    // DTR and RTS at once and on every change, Advance(now) as time moves.
    void AttachDevice(uint16_t base, SerialDevice* device);

    // ---- BIOS data area (segment 40h).
    uint16_t BiosWord(uint16_t offset) const;
    void SetBiosWord(uint16_t offset, uint16_t value);
    // port 1 or 2; base 0 for an absent port (default 3F8h and 2F8h).
    void SetComBase(int port, uint16_t base);
    uint32_t TickCount() const;
    void SetTickCount(uint32_t ticks);
    // A real BIOS wraps the count to 0 at midnight and sets the midnight
    // flag; DOSBox's (false) never does: the count runs on past the day,
    // the flag stays 0, and DOS's get time then answers 24:00:01 and on.
    bool tickCountWrapsAtMidnight = true;
    // A resident program that reads this CMOS byte (index written with NMI
    // enabled, and left there; -1: none): from its timer handler at every
    // tick, as a clock display does, or with residentCmosPeriod from a
    // periodic interrupt that many cycles apart (the clock's own IRQ8, which
    // the 8259 here does not carry, is taken whenever interrupts are on).
    int residentCmosIndex = -1;
    uint64_t residentCmosPeriod = 0;
    // At `time` the count becomes `count`, as when another program writes
    // it (the midnight flag is left alone).
    void JumpTickCountAt(uint64_t time, uint32_t count) {
        tickJumps_.insert({time, count});
        changes_++;
    }
    bool MidnightFlag() const { return bda_[BDA_TIMER_OFL] != 0; }
    void SetMidnightFlag(bool on) {
        bda_[BDA_TIMER_OFL] = on ? 1 : 0;
        changes_++;
    }

    // ---- Keyboard.
    void PressKeyAt(uint64_t time, uint8_t ascii);
    void PressCtrlCAt(uint64_t time);
    void PressCtrlBreakAt(uint64_t time);
    size_t KeysWaiting() const { return keyboard.buffer.size(); }  // in the BIOS buffer
    bool BreakTrapInstalled() const { return trapInstalled_; }
    // Standard input redirected, as by < NUL: IOCTL no longer reports the
    // console, and function 0Bh reports a key waiting on every call.
    bool stdinRedirected = false;
    bool BreakTrapTripped() const { return trapTripped_; }

    // ---- DOS clock (the date DOS keeps; the time comes from the ticks).
    void SetDosDate(uint16_t year, uint8_t month, uint8_t day);
    void SetDosTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths = 0);
    // What DOS would report now, a pending midnight counted, without the
    // side effect of a DOS call.
    CalendarDate DosDateNow() const;
    ClockTime DosTimeNow() const;
    // Platform calls so far: what a wait costs the host, since each call
    // is a few host instructions and a jump ahead is one call.
    uint64_t platformCalls = 0;
    // Set-time calls (function 2Dh) that DOS accepted; of the last one,
    // when it was made and the tick count it left.
    int dosTimeSets = 0;
    uint64_t dosTimeSetAt = 0;
    uint32_t dosTimeSetTicks = 0;
    // How DOS takes a valid time in function 2Dh: it sets the clock; it
    // refuses it (AL = FFh); or it accepts it and changes nothing, as
    // DOSBox's DOS does.
    enum class DosTimeSetting { Applies, Refuses, Ignores };
    DosTimeSetting dosTimeSetting = DosTimeSetting::Applies;
    // Calls of int 1Ah function 01h (set the tick count); the last count,
    // and when it was set.
    int biosTickSets = 0;
    uint32_t biosTicksSetTo = 0;
    uint64_t biosTicksSetAt = 0;

    // ---- DOS environment: set by DosReleaseEnvironment.
    bool environmentReleased = false;

    // ---- Checks after a run.
    // Takes the state AsFoundReport compares with (done at construction).
    void MarkAsFound();
    // Empty when the machine is as the program found it: every vector as
    // marked, IRQ3 and IRQ4 masked, both UARTs with IER 0 and MCR 0, no
    // heap block held, no file open, each UART's FIFO on or off as it was,
    // channel 0 in the mode and with the count it had, the RTC's divider
    // running and SET clear if they were.
    // Otherwise one line per difference.
    std::string AsFoundReport() const;
    bool IsAsFound() const { return AsFoundReport().empty(); }

    // Called about every virtual millisecond during platform calls: the
    // host program's way to feed the keyboard from the host. Null: none.
    void SetHostInput(void (*poll)(Machine&)) { hostInput_ = poll; }
    // Called when the host program ends through the machine (which then
    // leaves the process with _exit): the host keyboard's way to give the
    // terminal back.
    void SetHostExit(void (*atExit)()) { hostExit_ = atExit; }

    // ---- Used by the platform backend; not for tests.
    void* Allocate(uint16_t n);
    void Release(void* block);
    [[noreturn]] void Exit(int status, bool abnormal);
    std::string HostPath(const char* name) const;
    int FileOpened(int handle);   // gives the handle back
    bool FileClosed(int handle);  // false for a handle the program does not hold
    // Opens a platform call: its time, the events due, the delivery
    // point. `poll` marks calls that only read. Close with EndCall.
    void BeginCall(bool poll, uint64_t cycles = kCallCycles);
    void EndCall();
    uint8_t PortIn(uint16_t port);
    void PortOut(uint16_t port, uint8_t value);
    void SetInterruptFlag(bool on);
    IntVector IsrEntryFor(uint8_t entry, IsrBody body);
    int DosKeyStatus();
    void DosReadTime(DosTime* time);
    int DosWriteTime(const DosTime* time);
    void DosReadDate(DosDate* date);
    int DosWriteDate(const DosDate* date);
    int DosRename(const char* from, const char* to);
    int DosDelete(const char* name);
    void BiosSetTicks(uint32_t ticks);
    void InstallBreakTrap();
    void RemoveBreakTrap();
    // Ends the run as a real PC would hang: with kCrashExitStatus.
    [[noreturn]] void Crash(const char* reason);

private:
    void AdvanceTimeTo(uint64_t target);
    uint64_t NextEventTime() const;
    void ProcessDue();
    void DeliveryPoint();
    void Deliver();
    void Interrupt(uint8_t vector);
    void DefaultHandler(uint8_t vector);
    void TimerTick();
    void TimerTicks(uint64_t n);
    bool TimerRunsFree() const;
    uint64_t NextEventBesidesTimer() const;
    void LoadDosClockFromCmos();
    void Irq0Line(bool level);
    void ResidentCmosAccess();
    void KeyboardInterrupt();
    void FoldMidnight();
    void PaceRealTime();
    bool InRun() const { return runContext_ != nullptr; }

    std::map<void*, uint16_t> blocks_;
    std::set<int> openFiles_;
    size_t heapBytes_ = 0;
    size_t heapPeakBytes_ = 0;
    int heapPeakBlocks_ = 0;
    int allocationsBeforeFailure_ = -1;
    void* runContext_ = nullptr;  // jump buffer of the Run in progress
    int exitStatus_ = 0;
    Machine* previous_ = nullptr;
    bool hostMachine_ = false;  // the default machine of the host program

    bool interruptFlag_ = true;
    uint64_t residentCmosNext_ = 0;
    uint64_t holdPoints_ = 0;
    uint64_t deliveryPoints_ = 0;
    uint64_t delivered_[8] = {};
    int depth_ = 0;
    uint64_t latencyMax_ = 0;
    uint32_t latencyState_ = 0;
    bool latencyArmed_ = false;  // a request is waiting out its latency
    uint64_t latencyDue_ = 0;
    IntVector vectors_[256];
    IntVector foundVectors_[256];
    IsrBody entryBodies_[2] = {nullptr, nullptr};

    uint8_t foundPitMode_ = 3;
    uint32_t foundPitReload_ = 65536;
    bool foundRtcRunning_ = true;
    bool foundFifo_[2] = {false, false};  // com1's and com2's FCR enable

    std::multimap<uint64_t, uint32_t> tickJumps_;  // JumpTickCountAt's, due first
    std::multimap<uint64_t, bool> irq0Changes_;    // OUT's changes on their way to the 8259
    uint32_t timerIrqs_ = 0;
    bool dosReadsDaily_ = false;  // LeaveOnFor's
    uint8_t bda_[256] = {};
    CalendarDate dosDate_{1995, 1, 1};
    bool dosBreakPending_ = false;  // set by DOS's int 1Bh handler
    bool trapInstalled_ = false;
    bool trapTripped_ = false;
    IntVector trapSaved23_ = 0;
    IntVector trapSaved1B_ = 0;

    // Polling detection and the jump ahead.
    uint64_t changesAtCall_ = 0;
    uint64_t changesAtEnd_ = 0;
    bool callIsPoll_ = false;
    int idlePolls_ = 0;

    void (*hostInput_)(Machine&) = nullptr;
    void (*hostExit_)() = nullptr;
    uint64_t hostInputLast_ = 0;

    uint64_t runStart_ = 0;
    bool paceStarted_ = false;
    uint64_t paceOriginCycles_ = 0;
    int64_t paceOriginHostNs_ = 0;
    uint64_t paceLastCheck_ = 0;
};

}  // namespace sim
