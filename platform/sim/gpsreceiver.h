#pragma once
// A GPS receiver on the far end of the simulated serial line: a burst of
// NMEA sentences each second, paced at its own line rate, and a pulse per
// second on one of the modem-status inputs.
//
// Second k of the run (k = 0, 1, ...) begins at startAt + k seconds of
// machine time and is UTC second startUtc + k. Its pulse rises on the
// pulse line at that instant (ppsSkew later in odd seconds, and only every
// ppsEvery-th second) and falls ppsWidth later; inverted, as behind a
// MAX232, the line rests asserted and drops for the pulse instead. Its
// sentences start offset (plus a seeded jitter below `jitter`) after it,
// right after the burst before if that one is still going. The receiver
// sends whatever the PC does with its lines, and ignores what the PC sends
// (counted).
//
// Receivers as they are sold: a glitch on the pulse line, a burst in two
// parts, 5 Hz output (the sentences again at .20 to .80), a line kept full
// with GSV sentences between the bursts, a leap second named as the next
// day's 00:00:00 twice (Garmin's), and ZDA from the receiver's own clock
// before a fix, from a date of its own.
#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/sim/clock.h"
#include "platform/sim/line.h"

namespace sim {

enum class PpsLine { None, Dcd, Cts, Dsr };

struct GpsReceiverOptions {
    int64_t startUtc = 0;  // UTC seconds since 1970 of second 0
    uint64_t startAt = 0;  // machine time at which second 0 begins
    uint32_t baud = 4800;
    std::string talker = "GP";
    std::vector<std::string> sentences = {"RMC", "GGA"};  // each burst, in order
    uint64_t offset = MillisecondsToCycles(50);
    uint64_t jitter = 0;
    uint32_t seed = 1;
    PpsLine pps = PpsLine::Dcd;
    uint64_t ppsWidth = MillisecondsToCycles(100);
    int ppsEvery = 1;           // a pulse only in every Nth second, none between
    uint64_t ppsSkew = 0;       // the pulses of odd seconds this late
    int noFixSeconds = 0;       // the first seconds without a fix
    int loseFixAfter = -1;      // from this second on no fix; -1 never
    int badChecksumEvery = 0;   // every Nth sentence sent has a wrong checksum
    bool weekRollover = false;  // dates 1024 weeks early, as an old receiver's
    // ZDA from the receiver's own clock even without a fix, as some send it
    // (RMC and GGA still say there is none).
    bool zdaWithoutFix = false;
    // That clock's UTC in second 0 (1980-01-06, a firmware's date); 0: the
    // true one.
    int64_t clockUtc = 0;
    bool ppsInverted = false;
    // The line flips for glitchWidth, glitchAt after each pulse begins; 0 none.
    uint64_t glitchAt = 0;
    uint64_t glitchWidth = MillisecondsToCycles(1) / 20;
    // After the first splitAfter sentences of a burst, splitGap of quiet.
    size_t splitAfter = 0;
    uint64_t splitGap = 0;
    int rateHz = 1;            // 5: each second's sentences again every 200 ms
    bool fillWithGsv = false;  // GSV sentences from each burst's end to the next's start
    // Second leapSecond is a leap second: it and the next name the same
    // second (startUtc + leapSecond, the true one of the next); -1 none.
    int leapSecond = -1;
};

class GpsReceiver : public SerialDevice {
public:
    explicit GpsReceiver(const GpsReceiverOptions& options) : o_(options), random_(options.seed) {}

    // The line rests as the receiver drives it (asserted when inverted).
    void Attach(SerialWire* wire) override {
        wire_ = wire;
        Lines();
    }
    void ReceivedFromPc(uint8_t byte, uint64_t now) override;
    void ControlLines(bool dtr, bool rts, uint64_t now) override;
    void Advance(uint64_t now) override;
    uint64_t NextEvent() const override;

    // The machine time at which UTC second `utc` began (a leap second has
    // none).
    uint64_t SecondStart(int64_t utc) const;
    uint64_t CharCycles() const { return 10 * kCyclesPerSecond / o_.baud; }

    struct Burst {
        int64_t utc;         // the second the sentences name
        uint64_t firstByte;  // when its first start bit began
        bool fix;
    };
    std::vector<Burst> bursts;
    std::vector<uint8_t> fromPc;
    bool dtr = false, rts = false;

private:
    void StartSecond(int64_t k);
    void Lines();
    uint64_t Queue(const char* text, uint64_t at);

    GpsReceiverOptions o_;
    SerialWire* wire_ = nullptr;
    int64_t next_ = 0;  // the second whose start comes next
    struct Timed {
        uint64_t at;
        uint8_t byte;
    };
    std::deque<Timed> out_;
    uint64_t lineFree_ = 0;  // when the last byte queued has been sent
    uint64_t pulseStart_ = UINT64_MAX;
    uint64_t pulseEnd_ = UINT64_MAX;
    uint64_t glitchStart_ = UINT64_MAX;
    uint64_t glitchEnd_ = UINT64_MAX;
    bool pulse_ = false, glitch_ = false;
    uint32_t random_ = 0;
    uint64_t sentences_ = 0;
};

}  // namespace sim
