/*
 * Plays a GPS receiver in virtual time as a merge of four kinds of event: the start of a second, a
 * byte due, a pulse rising and a pulse falling. Advance runs the earliest until none is left up to
 * `now`, and NextEvent takes the same minimum, so both must weigh the same four times. Starting a
 * second only plans it: sentences are queued as timed bytes and the pulse as a time, for later
 * turns of the loop to send.
 */
#include "platform/sim/gpsreceiver.h"

#include <algorithm>

#include "timecode/nmeasentence.h"

namespace sim {

namespace {

// The week number GPS sends has ten bits, so it wraps every 1024 weeks, which is 619315200
// seconds.
constexpr int64_t kGpsEraSeconds = 1024 * 7 * 86400LL;

}  // namespace

uint64_t GpsReceiver::SecondStart(int64_t utc) const {
    return o_.startAt + static_cast<uint64_t>(utc - o_.startUtc) * kCyclesPerSecond;
}

void GpsReceiver::ReceivedFromPc(uint8_t byte, uint64_t) { fromPc.push_back(byte); }

void GpsReceiver::ControlLines(bool d, bool r, uint64_t) {
    dtr = d;
    rts = r;
}

void GpsReceiver::Lines(bool pulse) {
    if (wire_ == nullptr) return;
    wire_->SetModemLines(pulse && o_.pps == PpsLine::Dsr, pulse && o_.pps == PpsLine::Cts,
                         pulse && o_.pps == PpsLine::Dcd, false);
}

void GpsReceiver::StartSecond(int64_t k) {
    const uint64_t start = o_.startAt + static_cast<uint64_t>(k) * kCyclesPerSecond;
    if (o_.pps != PpsLine::None && k % o_.ppsEvery == 0) {
        pulseStart_ = start + (k % 2 == 1 ? o_.ppsSkew : 0);
    }
    const bool fix = k >= o_.noFixSeconds && (o_.loseFixAfter < 0 || k < o_.loseFixAfter);
    const int64_t utc = o_.startUtc + k;
    uint64_t at = start + o_.offset;
    if (o_.jitter > 0) {
        random_ = random_ * 1103515245u + 12345u;
        // The low bits of this generator repeat after short periods, hence the shift.
        at += (random_ >> 8) % o_.jitter;
    }
    // A burst never overtakes the one before. At 4800 baud 480 characters fill a second, so a
    // longer burst pushes the next one back.
    at = std::max(at, lineFree_);
    bursts.push_back({utc, at, fix});
    const int64_t stated = o_.weekRollover ? utc - kGpsEraSeconds : utc;
    for (const std::string& type : o_.sentences) {
        char text[timeservice::kNmeaBufferSize];
        sentences_++;
        const bool bad = o_.badChecksumEvery > 0 && sentences_ % o_.badChecksumEvery == 0;
        const bool timed = fix || (o_.zdaWithoutFix && type == "ZDA");
        const int n = timeservice::FormatNmeaSentence(o_.talker.c_str(), type.c_str(), stated,
                                                      timed, bad, text);
        for (int i = 0; i < n; i++) {
            out_.push_back({at, static_cast<uint8_t>(text[i])});
            at += CharCycles();
        }
    }
    lineFree_ = at;
}

void GpsReceiver::Advance(uint64_t now) {
    for (;;) {
        const uint64_t start = o_.startAt + static_cast<uint64_t>(next_) * kCyclesPerSecond;
        const uint64_t byteAt = out_.empty() ? UINT64_MAX : out_.front().at;
        // On equal times the pulse goes first, then a due byte, and a new second last.
        const uint64_t first = std::min({start, byteAt, pulseStart_, pulseEnd_});
        if (first > now) return;
        if (first == pulseStart_) {
            Lines(true);
            pulseEnd_ = pulseStart_ + o_.ppsWidth;
            pulseStart_ = UINT64_MAX;
        } else if (first == pulseEnd_) {
            Lines(false);
            pulseEnd_ = UINT64_MAX;
        } else if (first == byteAt) {
            if (wire_ != nullptr) wire_->SendToPc(out_.front().byte);
            out_.pop_front();
        } else {
            StartSecond(next_++);
        }
    }
}

uint64_t GpsReceiver::NextEvent() const {
    const uint64_t start = o_.startAt + static_cast<uint64_t>(next_) * kCyclesPerSecond;
    const uint64_t byteAt = out_.empty() ? UINT64_MAX : out_.front().at;
    return std::min({start, byteAt, pulseStart_, pulseEnd_});
}

}  // namespace sim
