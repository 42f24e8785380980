#pragma once
// The MC146818 real-time clock at ports 70h and 71h: the time, date and
// alarm registers in BCD or binary and 12- or 24-hour form as register B
// states, registers A to D, the divider chain (running, held in reset, the
// first update half a second after the release), the update cycle with UIP,
// the SET bit, and the CMOS bytes beyond (the BIOS's century, in BCD, at
// the byte its BIOS keeps it in). Bit 7 of each index write is the NMI mask.
// Variants: a clock whose divider bits only pause it, one that ignores
// writes (as DOSBox's), none at all (the ports float high), an update
// shorter than the data sheet's, and an index port that reads back.
// The divider chain runs on its own 32,768 Hz crystal (`crystal`), on the
// battery while the PC is off: its seconds and the update cycle are kept
// in that crystal's count, the machine is given them in true time.
#include <stdint.h>

#include "platform/hw/rtc146818.h"
#include "platform/sim/crystal.h"

namespace sim {

struct CmosClock;

class Rtc146818 {
public:
    enum class Kind {
        Mc146818,       // as the data sheet has it
        PausesOnly,     // divider reset only pauses the increments; a release keeps the phase
        IgnoresWrites,  // takes no write to the time, date or divider (DOSBox)
        Absent,         // nothing answers: reads give FFh
    };

    Rtc146818(const uint64_t* now, uint64_t* changes, CmosClock* record);

    uint8_t Read(uint16_t port);
    void Write(uint16_t port, uint8_t value);
    void Process();
    // UINT64_MAX: nothing to come. Only while a program is at the ports
    // (within two seconds of its last access), so that the machine's jumps
    // ahead land on UIP's edges then, and do not stop for the clock otherwise.
    uint64_t NextEvent() const;

    Kind kind = Kind::Mc146818;
    // The time base's rate against true time (crystal.h): a PC's clock
    // crystal is commonly tens of ppm off, up to a hundred and more.
    Crystal crystal;
    // How long an update keeps UIP high and the ten time, calendar and alarm
    // bytes away from the bus: 1,984 us at 32.768 kHz; some chipsets' is
    // shorter.
    uint64_t updateLength;
    // Port 70h is write-only on most chipsets (a read floats high); where
    // it reads back, it gives the last index written with its NMI bit.
    bool indexReadable = false;
    // The NMI mask: bit 7 of the last index written (the BIOS's POST
    // leaves it clear). nmiUnmaskings counts the index writes at the ports
    // that cleared it while it was set.
    bool nmiMasked = false;
    int nmiUnmaskings = 0;
    // The BIOS's clock routines went through the ports: the index they
    // leave (register D, as the AT BIOS's do) and the NMI bit as they leave
    // it: clear, or as they found it.
    void BiosAccessed(bool keepsNmi);
    // UIP high now, and when it next reads clear (now when it does).
    bool UipHigh() const { return UpdateInProgress(); }
    uint64_t UipClearAt() const;
    bool Present() const { return kind != Kind::Absent; }
    bool Takes() const;  // writes to the time and divider are taken
    // The time of day and date, in the registers' own form.
    uint8_t Reg(uint8_t index) const { return regs_[index & 0x7F]; }
    // A register as a test or the BIOS sets it, without the bus's rules.
    void SetReg(uint8_t index, uint8_t value);
    // Backdoors: when the next update (the seconds' change) comes, in
    // true time (set: to the cycle of the crystal's count); and the time of
    // day held, as plain numbers whatever register B's form.
    uint64_t NextUpdate() const { return crystal.TrueAt(nextUpdate_); }
    void SetNextUpdate(uint64_t time);
    bool Running() const { return running_; }
    void SetTime(int hour, int minute, int second);
    void SetDate(int century, int year, int month, int day);
    // A time register as a number (hour: 0-23); a RAM byte (the century)
    // from BCD.
    int Value(uint8_t index) const;
    // Updates done, and when the last one began (true time).
    uint64_t updates = 0;
    uint64_t lastUpdate = 0;

private:
    bool UpdateInProgress() const;
    bool Updating() const;  // the ten bytes away from the bus
    uint64_t Own() const { return crystal.Own(); }
    void Increment();
    // Time and calendar registers that Increment would carry as a clock.
    bool CalendarValid() const;
    // `n` increments at once.
    void AdvanceSeconds(uint64_t n);
    void Store(uint8_t index, int value);
    void Record();

    const uint64_t* now_;
    uint64_t* changes_;
    CmosClock* record_;
    uint8_t index_ = RTC_REG_D;
    uint8_t indexWritten_ = RTC_REG_D;  // with its NMI bit
    uint8_t regs_[128] = {};
    bool running_ = true;
    // In the crystal's count.
    uint64_t nextUpdate_;
    uint64_t lastUpdateOwn_ = 0;
    bool updated_ = false;     // lastUpdate holds an update
    uint64_t lastAccess_ = 0;  // true time
    bool uipShown_ = false;
};

}  // namespace sim
