/*
 * Keeps a CMOS clock's registers in step with simulated time and answers its index and data ports.
 * Process applies the seconds that have fallen due since the last call, singly through Increment
 * or many at once through AdvanceSeconds; on a chip that is present, data reads and port writes
 * call it before they touch a register. The calendar code goes through Value and Store, which
 * handle BCD or binary and 12 or 24 hours as register B says. Update times are kept in the
 * crystal's own count, while lastAccess_ and lastUpdate are in true time.
 */
#include "platform/sim/rtc146818.h"

#include "platform/sim/clock.h"
#include "platform/sim/cmos.h"
#include "platform/sim/dosclock.h"
#include "timecode/serviceline.h"

namespace sim {

namespace {

constexpr uint64_t kUipLead = RTC_UIP_LEAD_US * kCyclesPerSecond / 1000000;
constexpr uint64_t kUpdateLength = RTC_UPDATE_US * kCyclesPerSecond / 1000000;

int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
uint8_t ToBcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }

}  // namespace

Rtc146818::Rtc146818(const uint64_t* now, uint64_t* changes, CmosClock* record)
    : crystal(now), updateLength(kUpdateLength), now_(now), changes_(changes), record_(record) {
    regs_[RTC_REG_A] = RTC_A_DV_32K | 0x06;
    // Must come before SetTime and SetDate, because Store takes the byte format from register B.
    regs_[RTC_REG_B] = RTC_B_24H;
    regs_[RTC_REG_D] = RTC_D_VRT;
    SetTime(0, 0, 0);
    SetDate(19, 95, 1, 1);
    regs_[RTC_DAY_OF_WEEK] = 1;
    // An old clock's seconds change at a phase of their own.
    nextUpdate_ = kCyclesPerSecond * 3 / 10;
}

// When this is false, Write drops time and date bytes and leaves the divider bits of register A as
// they were.
bool Rtc146818::Takes() const {
    return kind == Kind::Mc146818 || kind == Kind::PausesOnly ? !record_->ignoresSets : false;
}

int Rtc146818::Value(uint8_t index) const {
    uint8_t r = regs_[index];
    // Bytes above register D, such as the century, are plain CMOS RAM: the format bits do not
    // apply and they are read as BCD.
    if (index > RTC_REG_D) return FromBcd(r);
    bool binary = regs_[RTC_REG_B] & RTC_B_DM;
    if (index == RTC_HOURS && !(regs_[RTC_REG_B] & RTC_B_24H)) {
        int h = binary ? (r & 0x7F) : FromBcd(r & 0x7F);
        // 12 AM must give 0 and 12 PM 12, so the remainder turns 12 into 0 before PM adds its 12.
        return h % 12 + ((r & RTC_HOUR_PM) ? 12 : 0);
    }
    return binary ? r : FromBcd(r);
}

void Rtc146818::Store(uint8_t index, int value) {
    if (index > RTC_REG_D) {
        regs_[index] = ToBcd(value);
        return;
    }
    bool binary = regs_[RTC_REG_B] & RTC_B_DM;
    if (index == RTC_HOURS && !(regs_[RTC_REG_B] & RTC_B_24H)) {
        int h = value % 12 == 0 ? 12 : value % 12;
        regs_[index] =
            static_cast<uint8_t>((binary ? h : ToBcd(h)) | (value >= 12 ? RTC_HOUR_PM : 0));
        return;
    }
    regs_[index] = binary ? static_cast<uint8_t>(value) : ToBcd(value);
}

void Rtc146818::SetTime(int hour, int minute, int second) {
    Store(RTC_HOURS, hour);
    Store(RTC_MINUTES, minute);
    Store(RTC_SECONDS, second);
}

// The day of the week is not derived from the date and stays as it was; values are not checked.
void Rtc146818::SetDate(int century, int year, int month, int day) {
    Store(record_->centuryAt, century);
    Store(RTC_YEAR, year);
    Store(RTC_MONTH, month);
    Store(RTC_DAY, day);
}

// Stores a byte without Write's checks, whether or not Takes allows it. For register A it keeps
// running_ in step with the divider bits, but nextUpdate_ is not moved.
void Rtc146818::SetReg(uint8_t index, uint8_t value) {
    regs_[index & 0x7F] = value;
    if ((index & 0x7F) == RTC_REG_A) running_ = (value & RTC_A_DV_MASK) == RTC_A_DV_32K;
}

void Rtc146818::SetNextUpdate(uint64_t time) {
    nextUpdate_ = crystal.OwnAt(time);
    ++*changes_;
}

bool Rtc146818::UpdateInProgress() const {
    if (!running_ || (regs_[RTC_REG_B] & RTC_B_SET)) return false;
    if (Own() + kUipLead >= nextUpdate_) return true;
    return Updating();
}

bool Rtc146818::Updating() const {
    const uint64_t now = Own();
    // updated_ guards lastUpdateOwn_, which has no meaning before the first update or after the
    // divider restarts.
    return updated_ && now >= lastUpdateOwn_ && now < lastUpdateOwn_ + updateLength;
}

uint64_t Rtc146818::UipClearAt() const {
    if (!UpdateInProgress()) return *now_;
    // Within the lead the update is still to come.
    return crystal.TrueAt((Updating() ? lastUpdateOwn_ : nextUpdate_) + updateLength);
}

void Rtc146818::BiosAccessed(bool keepsNmi) {
    if (kind == Kind::Absent) return;
    // A program that then uses the data port without writing an index gets register D, not the one
    // it had selected.
    index_ = RTC_REG_D;
    if (!keepsNmi) nmiMasked = false;
    indexWritten_ = static_cast<uint8_t>(RTC_REG_D | (nmiMasked ? 0x80 : 0));
}

void Rtc146818::Increment() {
    int s = Value(RTC_SECONDS) + 1;
    int m = Value(RTC_MINUTES);
    int h = Value(RTC_HOURS);
    int d = Value(RTC_DAY);
    int mo = Value(RTC_MONTH);
    int y = Value(RTC_YEAR);
    int w = Value(RTC_DAY_OF_WEEK);
    if (s > 59) {
        s = 0;
        if (++m > 59) {
            m = 0;
            if (++h > 23) {
                h = 0;
                w = w >= 7 ? 1 : w + 1;
                // The chip knows no century: year 00 counts as a leap year.
                if (++d > timeservice::DaysInMonth(2000 + y, mo)) {
                    d = 1;
                    if (++mo > 12) {
                        mo = 1;
                        // Nothing carries into the century byte: after 31 December 1999 the year
                        // is 00 and the century still 19.
                        y = y >= 99 ? 0 : y + 1;
                    }
                }
            }
        }
    }
    Store(RTC_SECONDS, s);
    Store(RTC_MINUTES, m);
    Store(RTC_HOURS, h);
    Store(RTC_DAY_OF_WEEK, w);
    Store(RTC_DAY, d);
    Store(RTC_MONTH, mo);
    Store(RTC_YEAR, y);
}

void Rtc146818::Process() {
    // UIP's edges are changes a polling program sees: no jump ahead past them.
    bool uip = UpdateInProgress();
    if (uip != uipShown_) {
        uipShown_ = uip;
        ++*changes_;
    }
    if (!running_) return;
    const uint64_t now = Own();
    if (nextUpdate_ > now) return;
    // Many seconds due (a span the PC was off or left idle): all but the
    // last at once.
    const uint64_t due = (now - nextUpdate_) / kCyclesPerSecond + 1;
    // With the next update 10.5 seconds overdue, 11 are due: 10 are skipped here, and the loop
    // applies the eleventh, which sets lastUpdateOwn_ for Updating.
    if (due > 2) {
        const uint64_t skip = due - 1;
        const bool set = (regs_[RTC_REG_B] & RTC_B_SET) != 0;
        // AdvanceSeconds needs valid fields; others go second by second through Increment. With
        // SET on, the fields stand still and only nextUpdate_ moves.
        if (set || CalendarValid()) {
            if (!set) {
                AdvanceSeconds(skip);
                regs_[RTC_REG_C] |= RTC_C_UF;
                updates += skip;
            }
            nextUpdate_ += skip * kCyclesPerSecond;
        }
    }
    while (nextUpdate_ <= now) {
        if (!(regs_[RTC_REG_B] & RTC_B_SET)) {
            Increment();
            regs_[RTC_REG_C] |= RTC_C_UF;
            updates++;
            // The due time, not the present, so the update window lies where it should even when
            // Process runs late.
            lastUpdateOwn_ = nextUpdate_;
            lastUpdate = crystal.TrueAt(nextUpdate_);
            updated_ = true;
        }
        // This also steps while SET is on, so the seconds keep their phase.
        nextUpdate_ += kCyclesPerSecond;
    }
}

// Guards AdvanceSeconds, where a day past the month's end would make the unsigned number of days
// left wrap. The month is tested before DaysInMonth is asked about it.
bool Rtc146818::CalendarValid() const {
    const int y = Value(RTC_YEAR);
    const int mo = Value(RTC_MONTH);
    const int w = Value(RTC_DAY_OF_WEEK);
    const int d = Value(RTC_DAY);
    return Value(RTC_SECONDS) <= 59 && Value(RTC_MINUTES) <= 59 && Value(RTC_HOURS) <= 23 &&
           y <= 99 && mo >= 1 && mo <= 12 && w >= 1 && w <= 7 && d >= 1 &&
           d <= timeservice::DaysInMonth(2000 + y, mo);
}

void Rtc146818::AdvanceSeconds(uint64_t n) {
    uint64_t s = static_cast<uint64_t>(Value(RTC_SECONDS)) + 60 * Value(RTC_MINUTES) +
                 3600 * Value(RTC_HOURS) + n;
    uint64_t days = s / 86400;
    s %= 86400;
    int w = static_cast<int>((Value(RTC_DAY_OF_WEEK) - 1 + days % 7) % 7) + 1;
    int d = Value(RTC_DAY);
    int mo = Value(RTC_MONTH);
    int y = Value(RTC_YEAR);
    // Month by month, with Increment's calendar: no centuries, 00 a leap year.
    while (days > 0) {
        const uint64_t left = static_cast<uint64_t>(timeservice::DaysInMonth(2000 + y, mo) - d);
        if (days <= left) {
            d += static_cast<int>(days);
            break;
        }
        // The extra day steps onto the 1st: from 30 January with 5 days to go, left is 1, so 3
        // remain on 1 February and the date ends at the 4th.
        days -= left + 1;
        d = 1;
        if (++mo > 12) {
            mo = 1;
            y = y >= 99 ? 0 : y + 1;
        }
    }
    Store(RTC_SECONDS, static_cast<int>(s % 60));
    Store(RTC_MINUTES, static_cast<int>(s / 60 % 60));
    Store(RTC_HOURS, static_cast<int>(s / 3600));
    Store(RTC_DAY_OF_WEEK, w);
    Store(RTC_DAY, d);
    Store(RTC_MONTH, mo);
    Store(RTC_YEAR, y);
}

uint64_t Rtc146818::NextEvent() const {
    // Events are reported only within two seconds of the last access; otherwise the machine can
    // jump over the clock's seconds, and Process catches up later.
    if (!running_ || kind == Kind::Absent || *now_ > lastAccess_ + 2 * kCyclesPerSecond)
        return UINT64_MAX;
    const uint64_t now = Own();
    if (updated_ && lastUpdateOwn_ + updateLength > now)
        return crystal.TrueAt(lastUpdateOwn_ + updateLength);
    if (nextUpdate_ > kUipLead && nextUpdate_ - kUipLead > now)
        return crystal.TrueAt(nextUpdate_ - kUipLead);
    return crystal.TrueAt(nextUpdate_);
}

void Rtc146818::Record() {
    // What a test compares with the BIOS's form: BCD, 24-hour.
    record_->time = {ToBcd(Value(RTC_HOURS)), ToBcd(Value(RTC_MINUTES)), ToBcd(Value(RTC_SECONDS)),
                     static_cast<uint8_t>(regs_[RTC_REG_B] & RTC_B_DSE)};
    record_->date = {regs_[record_->centuryAt], ToBcd(Value(RTC_YEAR)), ToBcd(Value(RTC_MONTH)),
                     ToBcd(Value(RTC_DAY))};
}

uint8_t Rtc146818::Read(uint16_t port) {
    if (kind == Kind::Absent) return 0xFF;
    if (port == RTC_INDEX) return indexReadable ? indexWritten_ : 0xFF;
    if (port != RTC_DATA) return 0xFF;
    Process();
    lastAccess_ = *now_;
    uint8_t i = index_;
    if (i == RTC_REG_A) {
        return static_cast<uint8_t>((regs_[i] & 0x7F) | (UpdateInProgress() ? RTC_A_UIP : 0));
    }
    if (i == RTC_REG_C) {
        uint8_t c = regs_[i];
        // Reading clears the flags. A read that finds none set is not counted as a change, so bare
        // polling does not look like progress.
        regs_[i] = 0;
        if (c != 0) ++*changes_;
        return c;
    }
    // The ten bytes are being changed during an update: what a read gives
    // is undefined (the bus floats high here).
    if (i <= RTC_YEAR && Updating()) return 0xFF;
    return regs_[i];
}

void Rtc146818::Write(uint16_t port, uint8_t value) {
    if (kind == Kind::Absent) return;
    Process();
    lastAccess_ = *now_;
    ++*changes_;
    if (port == RTC_INDEX) {
        index_ = value & 0x7F;
        indexWritten_ = value;
        const bool masked = (value & 0x80) != 0;
        if (nmiMasked && !masked) nmiUnmaskings++;
        nmiMasked = masked;
        return;
    }
    if (port != RTC_DATA) return;
    uint8_t i = index_;
    if (i == RTC_REG_C || i == RTC_REG_D) return;  // read only
    bool takes = Takes();
    if (i == RTC_REG_A) {
        if (!takes) {
            regs_[i] = static_cast<uint8_t>((regs_[i] & RTC_A_DV_MASK) | (value & RTC_A_RS_MASK));
            return;
        }
        bool wasRunning = running_;
        regs_[i] = value & 0x7F;
        running_ = (value & RTC_A_DV_MASK) == RTC_A_DV_32K;
        if (running_ && !wasRunning) {
            const uint64_t now = Own();
            // Mc146818 starts its divider afresh, with the first update half a second on. The
            // other kind resumes its old phase: an update due at 3.3 s and a restart at 7.8 s give
            // 8.3 s, and the seconds missed are not counted.
            if (kind == Kind::Mc146818) {
                nextUpdate_ = now + kCyclesPerSecond / 2;
            } else {
                // Paused, not reset: the seconds go on at their old phase.
                while (nextUpdate_ <= now) nextUpdate_ += kCyclesPerSecond;
            }
            updated_ = false;
        }
        return;
    }
    if (i == RTC_REG_B) {
        if (!takes) {
            regs_[i] = static_cast<uint8_t>((regs_[i] & ~RTC_B_SET) | (value & ~RTC_B_SET));
            return;
        }
        // The stored time is not converted: after a change of format, Value reads the old bytes in
        // the new form.
        regs_[i] = value;
        return;
    }
    bool timeOrDate = i <= RTC_YEAR || i == record_->centuryAt;
    if (timeOrDate && !takes) return;
    // The ten bytes take no write during an update.
    if (i <= RTC_YEAR && Updating()) return;
    regs_[i] = value;
    if (timeOrDate) Record();
}

}  // namespace sim
