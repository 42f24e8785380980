/*
 * Plays the far end of a simulated call as a time service, by keeping a short queue of timed
 * actions and handing their bytes to the line as the machine's clock reaches them. An answer fixes
 * the call's own copy of the options and plans the first action; after that, each action carried
 * out lets the next second be planned once the queue is empty. In the NIST telephone code the
 * caller's echoes feed back into how early later on-time marks go out. A free function works out
 * from the same options when a marker is due, so its arithmetic must stay in step with the
 * planning.
 */
#include "platform/sim/timeservice.h"

#include <algorithm>
#include <chrono>

namespace sim {

namespace {

constexpr uint64_t kSecond = kCyclesPerSecond;

// The options as a call answered at `answeredAt` serves them.
TimeServiceOptions Clamped(const TimeServiceOptions& options, uint64_t answeredAt) {
    TimeServiceOptions o = options;
    // A lead below one second keeps each line after the previous second's marker and leaves a gap
    // above zero for the bytes between lines.
    if (o.lead >= kSecond) o.lead = kSecond - 1;
    if (o.machineClock) {
        // Rounds up to the next whole second of machine time. Answered at 2.3 s, next is 3, so
        // startUtc moves on by 3 and phase is 0.7 s; answered at exactly 2 s, phase is 0.
        const uint64_t next = (answeredAt + kSecond - 1) / kSecond;
        o.startUtc += static_cast<int64_t>(next);
        o.phase = next * kSecond - answeredAt;
        // Cleared because Mark passes an already resolved copy through here again, which would
        // otherwise shift startUtc a second time.
        o.machineClock = false;
    }
    return o;
}

// Index from startUtc of the first second whose line is not due before
// the answer (NIST: before the end of the header).
int64_t FirstSecond(const TimeServiceOptions& o) {
    uint64_t lead = o.lead;
    if (o.code == ServiceCode::Nist) lead = kNistLead + kNistHeaderTime;
    if (o.code == ServiceCode::Daytime) lead = kNistLead;
    // With a lead of 0.5 s, a phase of 0.75 s gives second 0; a phase of 0.2 s leaves 0.3 s short,
    // which rounds up to second 1. SecondAt minus the lead is therefore not before the answer.
    if (o.phase >= lead) return 0;
    return static_cast<int64_t>((lead - o.phase + kSecond - 1) / kSecond);
}

bool IsNist(const TimeServiceOptions& o) { return o.code != ServiceCode::Classic; }

// Tenths of a millisecond to cycles: 450 is 45 ms.
uint64_t AdvanceCycles(int tenths) { return static_cast<uint64_t>(tenths) * kSecond / 10000; }

uint64_t SecondAt(const TimeServiceOptions& o, uint64_t answeredAt, int64_t k) {
    return answeredAt + o.phase + static_cast<uint64_t>(k) * kSecond;
}

bool SendsMarkers(const TimeServiceOptions& o) {
    if (IsNist(o)) return true;
    return !o.silent && !o.garbageOnly && !o.noMarker && o.markerMissingEvery != 1 &&
           !o.marker.empty();
}

// Whether the j-th second served (from 0) has its marker.
bool HasMarker(const TimeServiceOptions& o, int j) {
    if (!SendsMarkers(o)) return false;
    // With 3, the seconds j = 2, 5, 8 go without.
    return o.markerMissingEvery <= 0 || (j + 1) % o.markerMissingEvery != 0;
}

std::string LineText(const TimeServiceOptions& o, int64_t utc) {
    char text[timeservice::kLineLength + 1];
    timeservice::FormatTimeLine(utc, text);
    std::string line(text, timeservice::kLineLength);
    // Takes out the next to last byte, the CR, and leaves the LF.
    if (o.lfOnly) line.erase(line.size() - 2, 1);
    return line;
}

std::string Text(const std::vector<TimeService::Byte>& bytes) {
    std::string s;
    for (const auto& b : bytes) s.push_back(static_cast<char>(b.value));
    return s;
}

}  // namespace

bool TimeServiceMark(const TimeServiceOptions& options, uint64_t answeredAt, int n,
                     TimeMark* mark) {
    const TimeServiceOptions o = Clamped(options, answeredAt);
    if (n < 0 || o.hostClock || !SendsMarkers(o)) return false;
    if (IsNist(o)) {
        // A daytime call has a single line, hence a single marker.
        if (o.code == ServiceCode::Daytime && n > 0) return false;
        const int64_t k = FirstSecond(o) + n;
        mark->utc = o.startUtc + k;
        mark->markerAt = SecondAt(o, answeredAt, k);
        mark->lineAt = mark->markerAt - kNistLead;
        return true;
    }
    // Every Nth second lacks its marker, so n markers span n + n/(N-1) seconds.
    int64_t j = n;
    // With N = 3, markers sit on j = 0, 1, 3, 4, so n = 2 gives 2 + 2/2 = 3.
    if (o.markerMissingEvery >= 2) j += n / (o.markerMissingEvery - 1);
    // The second at dropAfterLines gets half a line and the hang-up, so its marker is not sent.
    if (o.dropAfterLines >= 0 && j >= o.dropAfterLines) return false;
    const int64_t k = FirstSecond(o) + j;
    const uint64_t at = SecondAt(o, answeredAt, k);
    mark->utc = o.startUtc + k;
    mark->lineAt = at - o.lead;
    mark->markerAt = o.markerGlued ? mark->lineAt : at;
    return true;
}

TimeService::TimeService(const TimeServiceOptions& options) : options_(options) {}

void TimeService::Answered(CallLine* line, uint64_t now) {
    calls++;
    line_ = line;
    connected = true;
    dropped = false;
    callerHungUp = false;
    answeredAt = now;

    // options_ stays as given, so the next call resolves its clock afresh from its own answer.
    call_ = Clamped(options_, now);
    if (call_.hostClock) {
        const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        const int64_t whole = timeservice::FloorDiv(ns, 1000000000);
        // The first second is the host's next whole one: at 12.25 s, startUtc is 13 and phase 0.75
        // s.
        call_.startUtc = whole + 1;
        call_.phase =
            static_cast<uint64_t>(1000000000 - (ns - whole * 1000000000)) * kSecond / 1000000000;
        // TimeServiceMark refuses hostClock; with the times now fixed, Mark can answer for this
        // call.
        call_.hostClock = false;
    }
    second_ = FirstSecond(call_);
    served_ = 0;
    finished_ = false;
    plan_.clear();
    noise_ = 0x2545F491u;
    advanceTenths = timeservice::kInitialAdvanceTenths;
    calibrated = false;
    otmPending_ = false;
    // roundTrips keeps the entries of earlier calls, so the count must start again for the mean to
    // cover this call's echoes alone.
    echoesInARow_ = 0;
    lineAdvanceTenths_ = advanceTenths;
    lineOtm_ = '*';
    // While the header is queued, Refill plans nothing; the first line is planned once the header
    // has gone out.
    if (call_.code == ServiceCode::Nist) plan_.push_back({now, timeservice::kActsHeader, false});
    Refill();
}

void TimeService::ReceivedFromCaller(uint8_t byte, uint64_t now) {
    received.push_back({now, byte});
    if (call_.code != ServiceCode::Nist || !call_.calibrate) return;
    // An echo counts for the last OTM sent, so round trips of up to a second
    // are measured (one way up to about 490 ms).
    if (!otmPending_ || (byte != '*' && byte != '#')) return;
    // One echo per OTM: further matching bytes are ignored until the next OTM is sent.
    otmPending_ = false;
    roundTrips.push_back(now - otmAt_);
    // The count goes on past the threshold, so each later echo in the run works out the advance
    // again from the latest ones.
    if (++echoesInARow_ < timeservice::kEchoesToCalibrate) return;
    // Half the mean round trip of the last echoes, in msADV's tenths.
    uint64_t sum = 0;
    for (int i = 1; i <= timeservice::kEchoesToCalibrate; i++)
        sum += roundTrips[roundTrips.size() - i];
    const double half = static_cast<double>(sum) / timeservice::kEchoesToCalibrate / 2;
    // A mean round trip of 100 ms is 50 ms one way, or 500 tenths; adding 0.5 rounds to the
    // nearest tenth before the upper limit applies.
    advanceTenths =
        std::min(static_cast<int>(half * 10000.0 / kSecond + 0.5), timeservice::kMaxAdvanceTenths);
    calibrated = true;
}

void TimeService::CallerHungUp(uint64_t) {
    line_ = nullptr;
    connected = false;
    callerHungUp = true;
    plan_.clear();
    // Keeps Refill from planning more for a call that is over.
    finished_ = true;
}

void TimeService::Advance(uint64_t now) {
    // line_ is tested on each pass because sending can end the call from within the loop.
    while (line_ != nullptr && !plan_.empty() && plan_.front().at <= now) {
        // A copy, since the entry is erased at once and sending may clear the plan.
        const Action action = plan_.front();
        plan_.erase(plan_.begin());
        if (action.kind != Kind::Bytes) {
            NistAction(action, now);
            Refill();
            continue;
        }
        Send(action.bytes, now);
        if (action.drop) {
            // Cleared first: the modem may call back while it drops the call.
            CallLine* line = line_;
            line_ = nullptr;
            connected = false;
            dropped = true;
            plan_.clear();
            line->Drop();
        }
        Refill();
    }
}

uint64_t TimeService::NextEvent() const {
    if (line_ == nullptr || plan_.empty()) return UINT64_MAX;
    return plan_.front().at;
}

bool TimeService::Mark(int n, TimeMark* mark) const {
    if (calls == 0) return false;
    return TimeServiceMark(call_, answeredAt, n, mark);
}

std::string TimeService::ReceivedText() const { return Text(received); }
std::string TimeService::SentText() const { return Text(sent); }

void TimeService::Refill() {
    while (plan_.empty() && !finished_) PlanSecond();
}

void TimeService::Insert(const Action& action) {
    auto at = plan_.begin();
    while (at != plan_.end() && at->at <= action.at) ++at;
    // Goes in behind actions due at the same time, so equal times keep their order of insertion.
    plan_.insert(at, action);
}

// A NIST line states the advance its own OTM is sent with, and is "#" only
// with the measured one: it takes the advance as it is when the line goes
// out, unless its OTM would then come too soon for the line to be through.
void TimeService::NistAction(const Action& action, uint64_t now) {
    const bool daytime = call_.code == ServiceCode::Daytime;
    const uint64_t second = SecondAt(call_, answeredAt, action.second);
    if (action.kind == Kind::NistLine) {
        // The line was timed with the advance known when it was planned. If an echo has since
        // raised it from 45 to 400 ms, the OTM might fall within the line's own sending time; then
        // the previous line's advance and OTM character are kept.
        if (second >= now + kNistLineTime + AdvanceCycles(advanceTenths)) {
            lineAdvanceTenths_ = advanceTenths;
            lineOtm_ = calibrated ? '#' : '*';
        }
        char text[timeservice::kNistLineLength + 1];
        timeservice::FormatNistLine(call_.startUtc + action.second, lineAdvanceTenths_, daytime,
                                    text);
        Send(std::string(daytime ? "\n" : "") + text, now);
        Action otm = action;
        // An OTM whose time has already passed goes out now.
        otm.at = std::max(now, second - AdvanceCycles(lineAdvanceTenths_));
        otm.kind = Kind::NistOtm;
        otm.advanceTenths = lineAdvanceTenths_;
        otm.otm = lineOtm_;
        Insert(otm);
        return;
    }
    // A gap breaks the run, so calibration needs consecutive echoes.
    if (otmPending_) echoesInARow_ = 0;  // the last one never came back
    otmPending_ = true;
    otmAt_ = now;
    nistSent.push_back({call_.startUtc + action.second, now, action.advanceTenths, action.otm});
    Send(std::string(1, action.otm) + (daytime ? "\n" : "\r\n"), now);
    if (daytime) {
        // The hang-up is an action of its own a fifth of a second later, after the line and OTM
        // have been handed over.
        plan_.push_back({now + kSecond / 5, std::string(), true});
        finished_ = true;
    }
}

void TimeService::PlanSecond() {
    const TimeServiceOptions& o = call_;
    if (IsNist(o)) {
        const int64_t k = second_++;
        served_++;
        const uint64_t second = SecondAt(o, answeredAt, k);
        const uint64_t ahead = kNistLineBeforeOtm + AdvanceCycles(advanceTenths);
        // The times are unsigned, so a second nearer to time zero than the line needs gives 0, due
        // at once, instead of wrapping round.
        Action line{second > ahead ? second - ahead : 0, std::string(), false, Kind::NistLine, k};
        plan_.push_back(line);
        if (o.code == ServiceCode::Daytime) finished_ = true;
        return;
    }
    if (o.silent) {
        finished_ = true;
        return;
    }
    const int j = served_++;
    const int64_t k = second_++;
    const uint64_t second = SecondAt(o, answeredAt, k);
    // Cannot fall before the answer, because FirstSecond skipped the seconds whose line would.
    const uint64_t lineAt = second - o.lead;
    std::string line = LineText(o, o.startUtc + k);

    if (o.dropAfterLines >= 0 && j == o.dropAfterLines) {
        // Half of a 22-byte line is 11 bytes; the drop follows at the second itself, in place of
        // the marker.
        plan_.push_back({lineAt, line.substr(0, line.size() / 2), false});
        plan_.push_back({second, std::string(), true});
        finished_ = true;
        return;
    }
    if (o.garbageOnly) {
        std::string noise;
        for (int i = 0; i < timeservice::kLineLength; i++) {
            // Reseeded at each answer, so every call gives the same noise; the top byte is used
            // because the low bits of such a generator repeat soonest.
            noise_ = noise_ * 1664525u + 1013904223u;
            noise.push_back(static_cast<char>(noise_ >> 24));
        }
        plan_.push_back({lineAt, noise, false});
    } else {
        // A second without its marker also goes without afterMarker.
        std::string marker = HasMarker(o, j) ? o.marker + o.afterMarker : std::string();
        if (j == o.corruptSecond) {
            std::string& part = o.corruptAt < line.size() ? line : marker;
            // The offset runs on from the line into the marker: with a 22-byte line, 22 is the
            // marker's first byte. An offset beyond both, or into a missing marker, changes
            // nothing.
            const size_t at = o.corruptAt < line.size() ? o.corruptAt : o.corruptAt - line.size();
            if (at < part.size()) part[at] = static_cast<char>(o.corruptWith);
        }
        if (o.markerGlued) {
            plan_.push_back({lineAt, line + marker, false});
        } else {
            plan_.push_back({lineAt, line, false});
            if (!marker.empty()) plan_.push_back({second, marker, false});
        }
    }
    if (!o.betweenLines.empty()) {
        // With a lead of 0.5 s the next line comes 0.5 s after this second, so these bytes go at
        // 0.25 s.
        plan_.push_back({second + (kSecond - o.lead) / 2, o.betweenLines, false});
    }
}

void TimeService::Send(const std::string& bytes, uint64_t now) {
    for (char c : bytes) {
        if (line_ == nullptr) return;  // the caller hung up meanwhile
        const uint8_t b = static_cast<uint8_t>(c);
        // Logged with the time of handing over, not of arrival at the PC, which the modem's pacing
        // decides.
        sent.push_back({now, b});
        line_->SendToCaller(b);
    }
}

}  // namespace sim
