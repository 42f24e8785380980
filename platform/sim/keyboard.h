#pragma once
// The keyboard as far as a DOS program sees it: keystrokes arrive at
// chosen virtual times at the keyboard controller, which raises IRQ1 while
// it holds one; the BIOS keyboard interrupt (run by the machine) moves it
// into the BIOS type-ahead buffer, or for Ctrl-Break calls int 1Bh.
#include <stdint.h>

#include <deque>
#include <functional>
#include <map>

namespace sim {

// BIOS key words: scan code in the high byte, character in the low byte.
constexpr uint16_t kKeyCtrlC = 0x2E03;
constexpr uint16_t kKeyAfterBreak = 0x0000;  // what the BIOS queues after Ctrl-Break

// The BIOS type-ahead buffer: 16 words, one always left free.
constexpr size_t kBiosKeyBufferKeys = 15;

class Keyboard {
public:
    struct Stroke {
        bool ctrlBreak;
        uint16_t key;  // BIOS key word when not a break
    };

    Keyboard(const uint64_t* now, uint64_t* changes, std::function<void(bool)> irqLine)
        : now_(now), changes_(changes), irqLine_(std::move(irqLine)) {}

    void StrokeAt(uint64_t time, Stroke stroke);

    uint64_t NextEvent() const;
    // Presents the next due stroke to the controller when it holds none.
    void Process();

    // The controller's output buffer, as the BIOS interrupt reads it.
    bool HoldsStroke() const { return holding_; }
    Stroke TakeStroke();

    // The BIOS type-ahead buffer.
    std::deque<uint16_t> buffer;
    // false when the buffer is full (the BIOS beeps and drops the key).
    bool Queue(uint16_t key);

    size_t Scheduled() const { return scheduled_.size(); }

private:
    const uint64_t* now_;
    uint64_t* changes_;
    std::function<void(bool)> irqLine_;
    std::multimap<uint64_t, Stroke> scheduled_;
    bool holding_ = false;
    Stroke held_{false, 0};
};

}  // namespace sim
