#pragma once
// Channel 0 of the 8254 interval timer: control word, lobyte/hibyte access,
// the counter latch and read-back commands, modes 0, 2 and 3 with the data
// sheet's count loading, and OUT, which drives IRQ0. The counter runs on
// its own input clock (`crystal`, 1,193,180 Hz nominal), whose count is a
// function of the machine's true time: the channel keeps its state in that
// count and gives the machine its events in true time. Channels 1 and 2
// are not modelled.
#include <stdint.h>

#include <functional>

#include "platform/hw/pit8254.h"
#include "platform/sim/crystal.h"

namespace sim {

class Pit8254 {
public:
    Pit8254(const uint64_t* now, uint64_t* changes, std::function<void(bool)> out);

    // The input clock: its rate against true time (crystal.h). A PC's
    // 14.318 MHz crystal divided by 12; a board's is some tens of ppm off.
    Crystal crystal;

    // The BIOS's programming: mode 3, count 65536, the period begun at true
    // time `start`, OUT high without an edge.
    void ResetToBios(uint64_t start);
    // Power gone: the counter stops until ResetToBios.
    void PowerOff();

    uint8_t Read(uint16_t port);
    void Write(uint16_t port, uint8_t value);

    // Brings OUT up to the present, each change in its order.
    void Process();
    // When OUT next changes (true time); UINT64_MAX when it never does.
    uint64_t NextEvent() const { return crystal.TrueAt(nextChange_); }
    // The next rising edge of OUT, as things stand (true time).
    uint64_t NextRisingEdge() const;
    // Whole periods of a free-running count (mode 2 or 3, OUT high at the
    // start of its period, no count pending) that end before true time
    // `until`, skipped at once; gives how many, each one rising edge of OUT,
    // and in `lastEdge` the true time of the last. For the machine's jump
    // over a span left idle.
    uint64_t SkipPeriodsBefore(uint64_t until, uint64_t* lastEdge);

    bool Out() const { return out_; }
    uint8_t Mode() const { return mode_; }       // 0 to 5
    uint32_t Reload() const { return reload_; }  // 1 to 65536
    bool Running() const { return running_; }
    // A program's reprogramming, as by a control word and a count: `mode` 2
    // or 3, `count` 1 to 65536.
    void Program(uint8_t mode, uint32_t count);

private:
    uint64_t Own() const { return crystal.Own(); }
    uint32_t LiveCount() const;
    uint8_t Status() const;
    void Load(uint32_t count);
    void Schedule();
    void SetOut(bool level);

    uint64_t* changes_;
    std::function<void(bool)> outLine_;

    uint8_t mode_ = 3;
    uint8_t rw_ = 3;  // 1 LSB, 2 MSB, 3 LSB then MSB
    bool bcd_ = false;
    bool out_ = true;
    bool running_ = false;
    bool nullCount_ = false;
    uint32_t reload_ = 65536;  // the count the counter reloads
    uint32_t pending_ = 0;     // a count written while running: 0 none
    // In the input clock's count.
    uint64_t phaseStart_ = 0;  // mode 3: this half began; mode 2 and 0: this count began
    uint32_t phaseLength_ = 0;
    uint64_t nextChange_ = UINT64_MAX;

    uint16_t writeLatch_ = 0;
    bool writeMsbNext_ = false;
    bool readMsbNext_ = false;
    bool countLatched_ = false;
    uint16_t latchedCount_ = 0;
    bool statusLatched_ = false;
    uint8_t latchedStatus_ = 0;
};

}  // namespace sim
