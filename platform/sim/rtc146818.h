#pragma once
// The MC146818 real-time clock at ports 70h and 71h: the time, date and
// alarm registers in BCD or binary and 12- or 24-hour form as register B
// states, registers A to D, the divider chain (running, held in reset, the
// first update half a second after the release), the update cycle with UIP,
// the SET bit, and the CMOS bytes beyond (the century at 32h). Variants: a
// clock whose divider bits only pause it, one that ignores writes (as
// DOSBox's), and none at all (the ports float high).
#include <stdint.h>

#include "platform/hw/rtc146818.h"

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
    bool Present() const { return kind != Kind::Absent; }
    bool Takes() const;  // writes to the time and divider are taken
    // The time of day and date, in the registers' own form.
    uint8_t Reg(uint8_t index) const { return regs_[index & 0x7F]; }
    // A register as a test or the BIOS sets it, without the bus's rules.
    void SetReg(uint8_t index, uint8_t value);
    // Backdoors: when the next update (the seconds' change) comes; and the
    // time of day held, as plain numbers whatever register B's form.
    uint64_t NextUpdate() const { return nextUpdate_; }
    void SetNextUpdate(uint64_t time);
    bool Running() const { return running_; }
    void SetTime(int hour, int minute, int second);
    void SetDate(int century, int year, int month, int day);
    int Value(uint8_t index) const;  // a time register as a number (hour: 0-23)
    // Updates done, and when the last one began.
    uint64_t updates = 0;
    uint64_t lastUpdate = 0;

private:
    bool UpdateInProgress() const;
    void Increment();
    void Store(uint8_t index, int value);
    void Record();

    const uint64_t* now_;
    uint64_t* changes_;
    CmosClock* record_;
    uint8_t index_ = RTC_REG_D;
    uint8_t regs_[128] = {};
    bool running_ = true;
    uint64_t nextUpdate_;
    bool updated_ = false;  // lastUpdate holds an update
    uint64_t lastAccess_ = 0;
    bool uipShown_ = false;
};

}  // namespace sim
