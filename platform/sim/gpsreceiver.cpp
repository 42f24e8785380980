#include "platform/sim/gpsreceiver.h"

#include <algorithm>
#include <cstdio>

#include "timecode/nmeasentence.h"

namespace sim {

namespace {

// The week number GPS sends has ten bits, so it wraps every 1024 weeks, which is 619315200
// seconds.
constexpr int64_t kGpsEraSeconds = 1024 * 7 * 86400LL;

}  // namespace

uint64_t GpsReceiver::SecondStart(int64_t utc) const {
    int64_t k = utc - o_.startUtc;
    if (o_.leapSecond >= 0 && k >= o_.leapSecond) k++;
    return o_.startAt + static_cast<uint64_t>(k) * kCyclesPerSecond;
}

void GpsReceiver::ReceivedFromPc(uint8_t byte, uint64_t) { fromPc.push_back(byte); }

void GpsReceiver::ControlLines(bool d, bool r, uint64_t) {
    dtr = d;
    rts = r;
}

void GpsReceiver::Lines() {
    if (wire_ == nullptr) return;
    const bool on = (pulse_ != o_.ppsInverted) != glitch_;
    wire_->SetModemLines(on && o_.pps == PpsLine::Dsr, on && o_.pps == PpsLine::Cts,
                         on && o_.pps == PpsLine::Dcd, false);
}

uint64_t GpsReceiver::Queue(const char* text, uint64_t at) {
    for (const char* p = text; *p != '\0'; p++) {
        out_.push_back({at, static_cast<uint8_t>(*p)});
        at += CharCycles();
    }
    return at;
}

void GpsReceiver::StartSecond(int64_t k) {
    const uint64_t start = o_.startAt + static_cast<uint64_t>(k) * kCyclesPerSecond;
    if (o_.pps != PpsLine::None && k % o_.ppsEvery == 0) {
        pulseStart_ = start + (k % 2 == 1 ? o_.ppsSkew : 0);
        if (o_.glitchAt > 0) glitchStart_ = pulseStart_ + o_.glitchAt;
    }
    const bool fix = k >= o_.noFixSeconds && (o_.loseFixAfter < 0 || k < o_.loseFixAfter);
    const int64_t utc = o_.startUtc + k - (o_.leapSecond >= 0 && k > o_.leapSecond ? 1 : 0);
    uint64_t at = start + o_.offset;
    if (o_.jitter > 0) {
        random_ = random_ * 1103515245u + 12345u;
        at += (random_ >> 8) % o_.jitter;
    }
    const int64_t stated = o_.weekRollover ? utc - kGpsEraSeconds : utc;
    const int64_t clock = o_.clockUtc != 0 ? o_.clockUtc + k : stated;
    const uint64_t due = at;
    for (int epoch = 0; epoch < o_.rateHz; epoch++) {
        at = std::max(due + epoch * (kCyclesPerSecond / o_.rateHz), lineFree_);
        if (epoch == 0) bursts.push_back({utc, at, fix});
        size_t index = 0;
        for (const std::string& type : o_.sentences) {
            if (index++ == o_.splitAfter && o_.splitAfter > 0) at += o_.splitGap;
            char text[timeservice::kNmeaBufferSize];
            sentences_++;
            const bool bad = o_.badChecksumEvery > 0 && sentences_ % o_.badChecksumEvery == 0;
            const bool zda = type == "ZDA";
            const bool timed = fix || (o_.zdaWithoutFix && zda);
            timeservice::FormatNmeaSentence(o_.talker.c_str(), type.c_str(),
                                            zda && !fix ? clock : stated, timed, bad, text,
                                            epoch * 100 / o_.rateHz);
            at = Queue(text, at);
        }
        lineFree_ = at;
    }
    if (o_.fillWithGsv) {
        // Satellites in view until the next burst is due: the line is never quiet.
        const std::string body = "GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00";
        uint8_t sum = 0;
        for (char ch : body) sum ^= static_cast<uint8_t>(ch);
        char gsv[100];
        snprintf(gsv, sizeof gsv, "$%s*%02X\r\n", body.c_str(), sum);
        while (lineFree_ < start + kCyclesPerSecond + o_.offset) lineFree_ = Queue(gsv, lineFree_);
    }
}

void GpsReceiver::Advance(uint64_t now) {
    for (;;) {
        const uint64_t start = o_.startAt + static_cast<uint64_t>(next_) * kCyclesPerSecond;
        const uint64_t byteAt = out_.empty() ? UINT64_MAX : out_.front().at;
        const uint64_t first =
            std::min({start, byteAt, pulseStart_, pulseEnd_, glitchStart_, glitchEnd_});
        if (first > now) return;
        if (first == pulseStart_) {
            pulse_ = true;
            Lines();
            pulseEnd_ = pulseStart_ + o_.ppsWidth;
            pulseStart_ = UINT64_MAX;
        } else if (first == pulseEnd_) {
            pulse_ = false;
            Lines();
            pulseEnd_ = UINT64_MAX;
        } else if (first == glitchStart_) {
            glitch_ = true;
            Lines();
            glitchEnd_ = glitchStart_ + o_.glitchWidth;
            glitchStart_ = UINT64_MAX;
        } else if (first == glitchEnd_) {
            glitch_ = false;
            Lines();
            glitchEnd_ = UINT64_MAX;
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
    return std::min({start, byteAt, pulseStart_, pulseEnd_, glitchStart_, glitchEnd_});
}

}  // namespace sim
