#include "platform/sim/pit8254.h"

namespace sim {

namespace {

// Mode 3's halves: the high one takes the odd cycle of an odd count.
uint32_t HighHalf(uint32_t n) { return (n + 1) / 2; }
uint32_t LowHalf(uint32_t n) { return n / 2 > 0 ? n / 2 : 1; }

}  // namespace

Pit8254::Pit8254(const uint64_t* now, uint64_t* changes, std::function<void(bool)> out)
    : crystal(now), changes_(changes), outLine_(std::move(out)) {}

void Pit8254::ResetToBios(uint64_t start) {
    mode_ = 3;
    rw_ = 3;
    bcd_ = false;
    running_ = true;
    nullCount_ = false;
    reload_ = PIT_BIOS_PERIOD;
    pending_ = 0;
    out_ = true;
    writeMsbNext_ = false;
    readMsbNext_ = false;
    countLatched_ = false;
    statusLatched_ = false;
    phaseStart_ = crystal.OwnAt(start);
    phaseLength_ = HighHalf(reload_);
    Schedule();
}

void Pit8254::PowerOff() {
    running_ = false;
    Schedule();
}

uint64_t Pit8254::SkipPeriodsBefore(uint64_t until, uint64_t* lastEdge) {
    if (!running_ || pending_ != 0 || !out_ || (mode_ != 2 && mode_ != 3)) return 0;
    if (mode_ == 3 && reload_ < 2) return 0;  // no square wave
    // In both modes OUT rose at phaseStart_ and rises again a period on.
    const uint64_t end = crystal.OwnAt(until);
    if (end <= phaseStart_ + reload_) return 0;
    const uint64_t periods = (end - phaseStart_) / reload_ - 1;
    if (periods == 0) return 0;
    phaseStart_ += periods * reload_;
    *lastEdge = crystal.TrueAt(phaseStart_);
    if (mode_ == 3) phaseLength_ = HighHalf(reload_);
    Schedule();
    ++*changes_;
    return periods;
}

void Pit8254::Schedule() {
    nextChange_ = UINT64_MAX;
    if (!running_) return;
    switch (mode_) {
    case 3: nextChange_ = phaseStart_ + phaseLength_; break;
    case 2: nextChange_ = phaseStart_ + reload_ - (out_ ? 1 : 0); break;
    case 0:
        if (!out_) nextChange_ = phaseStart_ + reload_;
        break;
    default: break;
    }
}

void Pit8254::SetOut(bool level) {
    if (level == out_) return;
    out_ = level;
    outLine_(level);  // the interrupt controller counts what a program can see
}

void Pit8254::Process() {
    const uint64_t now = Own();
    while (nextChange_ <= now) {
        uint64_t t = nextChange_;
        if (mode_ == 3) {
            // A count written while running takes effect at the end of the
            // half-cycle in progress.
            if (pending_ != 0) {
                reload_ = pending_;
                pending_ = 0;
                nullCount_ = false;
            }
            SetOut(!out_);
            phaseStart_ = t;
            phaseLength_ = out_ ? HighHalf(reload_) : LowHalf(reload_);
        } else if (mode_ == 2) {
            if (out_) {
                SetOut(false);  // the count's last cycle
            } else {
                // Reloaded at the end of the period, with a count written meanwhile.
                if (pending_ != 0) {
                    reload_ = pending_;
                    pending_ = 0;
                    nullCount_ = false;
                }
                SetOut(true);
                phaseStart_ = t;
            }
        } else if (mode_ == 0) {
            SetOut(true);
        }
        Schedule();
    }
}

uint64_t Pit8254::NextRisingEdge() const {
    if (!running_) return UINT64_MAX;
    uint64_t edge = UINT64_MAX;
    if (mode_ == 3) {
        if (!out_) {
            edge = nextChange_;
        } else {
            uint32_t next = pending_ != 0 ? pending_ : reload_;
            edge = phaseStart_ + phaseLength_ + LowHalf(next);
        }
    } else if (mode_ == 2) {
        edge = out_ ? nextChange_ + 1 : nextChange_;
    } else if (mode_ == 0 && !out_) {
        edge = nextChange_;
    }
    return crystal.TrueAt(edge);
}

uint32_t Pit8254::LiveCount() const {
    const uint64_t now = Own();
    if (!running_ || now < phaseStart_) return reload_ & 0xFFFF;
    uint64_t e = now - phaseStart_;
    switch (mode_) {
    case 3: return static_cast<uint32_t>((reload_ - 2 * e) & 0xFFFE);
    case 2: return static_cast<uint32_t>((reload_ - e) & 0xFFFF);
    default: return static_cast<uint32_t>((reload_ - e) & 0xFFFF);
    }
}

uint8_t Pit8254::Status() const {
    bool null = nullCount_ || (running_ && Own() < phaseStart_);
    return static_cast<uint8_t>((out_ ? PIT_STATUS_OUT : 0) | (null ? PIT_STATUS_NULL : 0) |
                                rw_ << 4 | mode_ << 1 | (bcd_ ? PIT_BCD : 0));
}

uint8_t Pit8254::Read(uint16_t port) {
    if (port != PIT_COUNTER0) return 0xFF;
    Process();
    if (statusLatched_) {
        statusLatched_ = false;
        return latchedStatus_;
    }
    uint16_t count = countLatched_ ? latchedCount_ : static_cast<uint16_t>(LiveCount());
    uint8_t value;
    if (rw_ == 1 || (rw_ == 3 && !readMsbNext_)) {
        value = static_cast<uint8_t>(count);
        if (rw_ == 3) {
            readMsbNext_ = true;
            return value;
        }
    } else {
        value = static_cast<uint8_t>(count >> 8);
        readMsbNext_ = false;
    }
    countLatched_ = false;  // read out
    return value;
}

void Pit8254::Load(uint32_t count) {
    reload_ = count;
    pending_ = 0;
    running_ = true;
    nullCount_ = false;
    // The counter takes the count at the next clock pulse.
    phaseStart_ = Own() + 1;
    phaseLength_ = HighHalf(count);
    Schedule();
}

void Pit8254::Program(uint8_t mode, uint32_t count) {
    Write(PIT_CONTROL, static_cast<uint8_t>(PIT_RW_LSB_MSB | (mode & 7) << 1));
    Write(PIT_COUNTER0, static_cast<uint8_t>(count));
    Write(PIT_COUNTER0, static_cast<uint8_t>(count >> 8));
}

void Pit8254::Write(uint16_t port, uint8_t value) {
    Process();
    ++*changes_;
    if (port == PIT_CONTROL) {
        uint8_t sc = value & 0xC0;
        if (sc == PIT_SC_READBACK) {
            if (!(value & PIT_RB_COUNTER0)) return;
            if (!(value & PIT_RB_NO_COUNT) && !countLatched_) {
                latchedCount_ = static_cast<uint16_t>(LiveCount());
                countLatched_ = true;
            }
            if (!(value & PIT_RB_NO_STATUS) && !statusLatched_) {
                latchedStatus_ = Status();
                statusLatched_ = true;
            }
            return;
        }
        if (sc != PIT_SC_COUNTER0) return;  // channels 1 and 2
        if ((value & PIT_RW_MASK) == PIT_RW_LATCH) {
            if (!countLatched_) {
                latchedCount_ = static_cast<uint16_t>(LiveCount());
                countLatched_ = true;
            }
            return;
        }
        uint8_t mode = (value >> 1) & 7;
        if (mode > 5) mode = static_cast<uint8_t>(mode - 4);
        mode_ = mode;
        rw_ = static_cast<uint8_t>((value & PIT_RW_MASK) >> 4);
        bcd_ = (value & PIT_BCD) != 0;
        running_ = false;
        nullCount_ = true;
        pending_ = 0;
        writeMsbNext_ = false;
        readMsbNext_ = false;
        countLatched_ = false;
        statusLatched_ = false;
        // A control word sets OUT at once: high in modes 2 and 3.
        SetOut(mode_ != 0);
        Schedule();
        return;
    }
    if (port != PIT_COUNTER0) return;
    uint32_t count;
    if (rw_ == 1) {
        count = value;
    } else if (rw_ == 2) {
        count = uint32_t{value} << 8;
    } else if (!writeMsbNext_) {
        writeLatch_ = value;
        writeMsbNext_ = true;
        return;
    } else {
        writeMsbNext_ = false;
        count = writeLatch_ | uint32_t{value} << 8;
    }
    if (count == 0) count = 65536;
    if (!running_ || mode_ == 0 || (mode_ != 2 && mode_ != 3)) {
        Load(count);
    } else {
        pending_ = count;
        nullCount_ = true;
    }
}

}  // namespace sim
