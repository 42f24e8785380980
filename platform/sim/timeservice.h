#pragma once
// The dial-up time service on the far end of a simulated call. Once the call
// is answered it hands the modem, for each second S, the line announcing S
// `lead` before S and the marker line at S; the modem paces the bytes to the
// PC at the line speed. Faults for the scenarios are chosen in the options.
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/sim/line.h"
#include "platform/sim/machine.h"
#include "timecode/nistline.h"
#include "timecode/serviceline.h"

namespace sim {

// Whole UTC seconds since 1970-01-01, for the options below.
constexpr int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
    return timeservice::UtcFromFields(year, month, day, hour, minute, second);
}

// The line code: the classic one (a line, then the marker line on the
// second), NIST's telephone service (a header, then a line a second whose
// OTM ends it, sent early by an advance that the caller's echo calibrates)
// or a NIST daytime server (one line, then the call is dropped).
enum class ServiceCode { Classic, Nist, Daytime };

struct TimeServiceOptions {
    ServiceCode code = ServiceCode::Classic;
    // NIST: measure the caller's echo of the OTM (off: the advance stays at
    // 45 ms and the OTM at "*", as for a caller whose echo is lost).
    bool calibrate = true;

    // The service's second `startUtc` begins `phase` after the answer, and
    // the following seconds one second apart. A second is served only if its
    // line can be handed over whole, at or after the answer; with a phase
    // below the lead the first second served is startUtc + 1.
    int64_t startUtc = UtcSeconds(1995, 10, 10, 15, 45, 0);
    uint64_t phase = kCyclesPerSecond * 3 / 4;
    // How long before its second a line is handed over; below one second
    // (larger values are taken as one cycle less than a second). NIST's
    // lines, twice as long, go kNistLead before their second.
    uint64_t lead = kCyclesPerSecond / 2;
    // startUtc and phase from the host's UTC clock at the answer instead.
    bool hostClock = false;
    // The service's seconds follow the machine's true time instead: UTC
    // second startUtc begins at machine time 0, each call serves the seconds
    // of its own moment (phase is ignored), so calls days apart agree.
    bool machineClock = false;

    // Faults (classic code only).
    bool silent = false;           // answers, then sends nothing at all
    bool garbageOnly = false;      // 22 random bytes a second instead of lines
    bool noMarker = false;         // lines only
    int markerMissingEvery = 0;    // the Nth, 2Nth ... second served has no marker
    bool lfOnly = false;           // time lines end in LF without CR
    std::string marker = "*\r\n";  // the marker line's bytes
    bool markerGlued = false;      // marker handed over with its line, not at S
    std::string afterMarker;       // bytes handed over right after each marker
    std::string betweenLines;      // bytes handed over midway from S to the next line
    // One byte corrupted: in the time line and marker of the corruptSecond-th
    // second served (from 0; negative: none), the byte at corruptAt (the
    // marker's bytes follow the line's) becomes corruptWith.
    int corruptSecond = -1;
    size_t corruptAt = 0;
    uint8_t corruptWith = 0;
    // After this many whole lines the next is cut after its first half and
    // the call dropped at its second; negative: never.
    int dropAfterLines = -1;
};

// How far ahead of its second a NIST line is handed over at the initial
// advance, and the time ACTS's header takes at the start. With another
// advance the line is planned kNistLineBeforeOtm before its OTM.
constexpr uint64_t kNistLineBeforeOtm = kCyclesPerSecond * timeservice::kNistLineBeforeOtmMs / 1000;
constexpr uint64_t kNistLead =
    kNistLineBeforeOtm + kCyclesPerSecond * timeservice::kInitialAdvanceTenths / 10000;
constexpr uint64_t kNistLineTime = kCyclesPerSecond * timeservice::kNistLineTimeMs / 1000;
constexpr uint64_t kNistHeaderTime = 2 * kCyclesPerSecond;

// A marker as the service sends it: the second it marks (the time the
// caller should set), when its line and its asterisk are handed over. For
// NIST's code markerAt is the second itself, when the OTM should arrive;
// the service hands the OTM over its advance earlier.
struct TimeMark {
    int64_t utc;
    uint64_t lineAt;
    uint64_t markerAt;
};

// The n-th marker (from 0) of a call answered at `answeredAt`; false when
// the options never send it. Not for hostClock (use TimeService::Mark).
bool TimeServiceMark(const TimeServiceOptions& options, uint64_t answeredAt, int n, TimeMark* mark);

class TimeService : public RemoteService {
public:
    explicit TimeService(const TimeServiceOptions& options = TimeServiceOptions());

    void Answered(CallLine* line, uint64_t now) override;
    void ReceivedFromCaller(uint8_t byte, uint64_t now) override;
    void CallerHungUp(uint64_t now) override;
    void Advance(uint64_t now) override;
    uint64_t NextEvent() const override;

    const TimeServiceOptions& options() const { return options_; }
    // The n-th marker of the current (or last) call, with hostClock resolved.
    bool Mark(int n, TimeMark* mark) const;

    struct Byte {
        uint64_t at;
        uint8_t value;
    };
    std::vector<Byte> received;  // from the caller, over every call
    std::vector<Byte> sent;      // to the caller, over every call
    std::string ReceivedText() const;
    std::string SentText() const;

    // NIST: the echo's round trips measured, the advance measured (in tenths
    // of a millisecond, as msADV shows it), and whether the OTM is "#". A
    // line takes both when it goes out, and states the advance it uses.
    std::vector<uint64_t> roundTrips;
    int advanceTenths = timeservice::kInitialAdvanceTenths;
    bool calibrated = false;
    // NIST: the advance and OTM of each line sent, in order.
    struct NistSent {
        int64_t utc;
        uint64_t otmAt;
        int advanceTenths;
        char otm;
    };
    std::vector<NistSent> nistSent;

    int calls = 0;
    bool connected = false;
    bool dropped = false;  // this service hung up (dropAfterLines)
    bool callerHungUp = false;
    uint64_t answeredAt = 0;

private:
    enum class Kind { Bytes, NistLine, NistOtm };
    struct Action {
        uint64_t at;
        std::string bytes;
        bool drop;
        Kind kind = Kind::Bytes;
        int64_t second = 0;     // NIST: index from startUtc
        int advanceTenths = 0;  // NIST: of the line, and the OTM that ends it
        char otm = '*';         // NIST
    };
    void Insert(const Action& action);
    void NistAction(const Action& action, uint64_t now);
    void Refill();  // plans seconds until an action is due or the call is done
    void PlanSecond();
    void Send(const std::string& bytes, uint64_t now);

    TimeServiceOptions options_;
    TimeServiceOptions call_;  // options_ with the clock of this call resolved
    CallLine* line_ = nullptr;
    int64_t second_ = 0;        // index from startUtc of the next second to plan
    int served_ = 0;            // seconds planned in this call
    bool finished_ = false;     // nothing more to plan in this call
    std::vector<Action> plan_;  // due actions, in time order
    uint32_t noise_ = 0;
    bool otmPending_ = false;  // NIST: the last OTM has not come back yet
    uint64_t otmAt_ = 0;
    int echoesInARow_ = 0;
    int lineAdvanceTenths_ = 0;  // NIST: the advance and OTM of the last line sent
    char lineOtm_ = '*';
};

}  // namespace sim
