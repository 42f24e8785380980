// The modem's time, lines, pacing and calls; the command language is in
// hayes_commands.cpp.
#include "platform/sim/hayes.h"

#include <algorithm>

namespace sim {

namespace {

// Remote data the modem keeps for a PC that does not take it.
constexpr size_t kRemoteBacklogLimit = 65536;

}  // namespace

HayesScenario DosboxModemScenario() {
    HayesScenario s;
    s.connectSpeed = "57600";
    s.dialToneDelay = 0;
    s.answerDelay = 0;
    s.trainingDelay = 0;
    s.busyDelay = 0;
    s.instantDial = true;
    s.dosboxEscape = true;
    s.acceptUnknownCommands = true;
    s.waitForReader = true;
    return s;
}

HayesModem::HayesModem(const HayesScenario& scenario) : scenario_(scenario) {}

// A new wire has not been told the lines, so linesSent_ is cleared to make UpdateLines send them
// even when unchanged. now_ is raised to the wire's time but never set back.
void HayesModem::Attach(SerialWire* wire) {
    wire_ = wire;
    linesSent_ = false;
    if (wire_ != nullptr) now_ = std::max(now_, wire_->Now());
    UpdateLines();
    Pump();
}

void HayesModem::ReceivedFromPc(uint8_t byte, uint64_t now) {
    // What was due up to this time runs first, so the byte meets the state it left: a byte that
    // arrives exactly at escapeDue_ is already a command byte, not data.
    Catch(now);
    now = now_;
    fromPc.push_back({now, byte});
    if (scenario_.poweredOff) return;
    switch (state_) {
    case CallState::Idle:
    case CallState::OnlineCommand: CommandByte(byte, now); break;
    case CallState::Dialling:
        // Real modems give up a dial on any key, and the key is not a command.
        dialDue_ = UINT64_MAX;
        state_ = CallState::Idle;
        Respond(kNoCarrier);
        break;
    case CallState::Online: OnlineByte(byte, now); break;
    }
    Pump();
}

void HayesModem::ControlLines(bool dtr, bool, uint64_t now) {
    Catch(now);
    // Only a fall from on to off acts; a repeated off, or an off before DTR was ever on, does
    // nothing.
    const bool dropped = dtr_ && !dtr;
    dtr_ = dtr;
    if (dropped && !scenario_.poweredOff) {
        switch (profile_.dtrMode) {
        case 0: break;
        case 1:
            if (state_ == CallState::Online) {
                EnterOnlineCommand();
            }
            break;
        default:
            if (CallUp()) {
                EndCall(HangUpCause::Dtr, now_);
                Respond(kNoCarrier);
            } else if (state_ == CallState::Dialling) {
                dialDue_ = UINT64_MAX;
                state_ = CallState::Idle;
                Respond(kNoCarrier);
            }
            // Last, so that NO CARRIER still goes out in the format of the old profile, and the
            // call is logged once, as ended by DTR: Reset finds none up.
            if (profile_.dtrMode == 3) Reset(now_);
            break;
        }
    }
    Pump();
}

void HayesModem::Advance(uint64_t now) {
    Catch(now);
    Pump();
}

uint64_t HayesModem::NextEvent() const {
    uint64_t t = std::min(dialDue_, escapeDue_);
    if (CallUp() && service_ != nullptr) t = std::min(t, service_->NextEvent());
    if (!out_.empty() && wire_ != nullptr) {
        // The wire says nothing when it has room again, so look now and then.
        t = std::min(t, Clock() + std::max<uint64_t>(1, scenario_.pcCharTime / 2));
    }
    return t;
}

std::string HayesModem::FromPcText() const {
    std::string s;
    for (const Byte& b : fromPc) s.push_back(static_cast<char>(b.value));
    return s;
}

std::string HayesModem::ToPcText() const {
    std::string s;
    for (const Byte& b : toPc) s.push_back(static_cast<char>(b.value));
    return s;
}

void HayesModem::SendToCaller(uint8_t byte) {
    if (!CallUp()) {
        lostFromRemote++;
        return;
    }
    lastRemoteAt_ = Clock();
    if (remoteQueued_ + held_.size() >= kRemoteBacklogLimit) {
        lostFromRemote++;
        return;
    }
    if (state_ == CallState::Online) {
        Queue(byte, true);
    } else {
        held_.push_back(byte);
    }
    // While Catch runs, bytes only queue up; Advance, for one, pumps them once time has caught up.
    if (!driving_) Pump();
}

size_t HayesModem::PendingToCaller() const { return remoteQueued_ + held_.size(); }

void HayesModem::Drop() {
    if (!CallUp()) return;
    EndCall(HangUpCause::Remote, Clock());
    Respond(kNoCarrier);
    if (!driving_) Pump();
}

uint64_t HayesModem::Now() const { return Clock(); }

// While Catch replays events, now_ is the event's own time and the wire's clock may already be
// past it, so the wire is asked only outside that loop.
uint64_t HayesModem::Clock() const {
    if (driving_ || wire_ == nullptr) return now_;
    return std::max(now_, wire_->Now());
}

// Runs everything due up to `now` in order of time, so that several late events in one call act as
// they would have one at a time. On a tie the modem's own event goes before the service's. A
// service still due after its turn is left out for the rest of this call, or the loop would never
// end.
void HayesModem::Catch(uint64_t now) {
    now = std::max(now, now_);
    driving_ = true;
    bool remoteStuck = false;
    for (;;) {
        const uint64_t own = std::min(dialDue_, escapeDue_);
        const uint64_t remote =
            (!remoteStuck && CallUp() && service_ != nullptr) ? service_->NextEvent() : UINT64_MAX;
        const uint64_t t = std::min(own, remote);
        if (t > now) break;
        now_ = std::max(now_, t);
        if (own <= remote) {
            RunDue(now_);
        } else {
            service_->Advance(now_);
            // A service that stays due after its turn would hold time still.
            if (CallUp() && service_->NextEvent() <= now_) remoteStuck = true;
        }
    }
    now_ = now;
    driving_ = false;
}

void HayesModem::RunDue(uint64_t t) {
    if (dialDue_ <= t) {
        // Cleared before acting, or Catch would find the same dial due again and never move on.
        dialDue_ = UINT64_MAX;
        if (dialConnects_) {
            GoOnline(t);
        } else {
            state_ = CallState::Idle;
            Respond(dialResult_);
        }
        return;
    }
    if (escapeDue_ <= t) {
        EnterOnlineCommand();
    }
}

// The call stays up; commands are taken again, from a fresh "AT".
void HayesModem::EnterOnlineCommand() {
    escapeCount_ = 0;
    escapeDue_ = UINT64_MAX;
    state_ = CallState::OnlineCommand;
    input_ = Input::WantA;
    Respond(kOk);
}

void HayesModem::Pump() {
    if (wire_ == nullptr) return;
    const size_t depth = std::max<size_t>(1, scenario_.wireDepth);
    while (!out_.empty() && wire_->PendingToPc() < depth) {
        if (scenario_.waitForReader && (wire_->PendingToPc() > 0 || wire_->ReceiverHoldsByte()))
            break;
        const Out o = out_.front();
        out_.pop_front();
        if (o.remote) remoteQueued_--;
        wire_->SendToPc(o.value);
        toPc.push_back({Clock(), o.value});
    }
}

void HayesModem::UpdateLines() {
    const bool powered = !scenario_.poweredOff;
    const bool carrier = CallUp() && !scenario_.carrierNeverRises;
    const bool lines[4] = {
        powered && !scenario_.dsrNeverOn,
        powered,
        powered && (profile_.dcdMode == 0 || carrier),
        false,
    };
    if (linesSent_ && std::equal(lines, lines + 4, lines_)) return;
    // Kept even without a wire, since the accessors read lines_; Attach sends them later.
    std::copy(lines, lines + 4, lines_);
    if (wire_ == nullptr) return;
    linesSent_ = true;
    wire_->SetModemLines(lines_[0], lines_[1], lines_[2], lines_[3]);
}

void HayesModem::Queue(uint8_t byte, bool remote) {
    out_.push_back({byte, remote});
    if (remote) remoteQueued_++;
}

void HayesModem::QueueText(const std::string& text) {
    for (char c : text) Queue(static_cast<uint8_t>(c));
}

uint64_t HayesModem::GuardTime() const {
    return static_cast<uint64_t>(profile_.s[12]) * kCyclesPerSecond / 50;
}

void HayesModem::OnlineByte(uint8_t byte, uint64_t now) {
    const uint64_t gap = now - lastFromPcAt_;
    lastFromPcAt_ = now;
    const uint8_t escape = profile_.s[2];
    const bool escapes = escape <= 127;

    if (scenario_.dosboxEscape) {
        // While the remote side has been quiet for a second or less, an escape byte is plain data:
        // it goes to the service and leaves the count as it was.
        if (escapes && now - lastRemoteAt_ > kCyclesPerSecond) {
            if (byte == escape) {
                if (++escapeCount_ >= 3) EnterOnlineCommand();
                return;
            }
            escapeCount_ = 0;
        }
        if (service_ != nullptr) service_->ReceivedFromCaller(byte, now);
        return;
    }

    if (service_ != nullptr) service_->ReceivedFromCaller(byte, now);
    if (!escapes) {
        escapeCount_ = 0;
        return;
    }
    if (escapeDue_ != UINT64_MAX) {
        // Data inside the guard time after the third escape byte: no escape.
        escapeDue_ = UINT64_MAX;
        escapeCount_ = 0;
    }
    if (byte != escape) {
        escapeCount_ = 0;
        return;
    }
    const uint64_t guard = GuardTime();
    if (guard == 0) {
        if (++escapeCount_ >= 3) EnterOnlineCommand();
        return;
    }
    // With S12 = 50 and silence up to then, escape bytes at 5.0, 5.3 and 5.6 s count 1, 2, 3 and
    // set escapeDue_ to 6.6 s. A fourth at 6.0 s cancels that above and, coming too soon to start
    // anew, leaves the count at 0.
    if (escapeCount_ > 0 && gap < guard) {
        escapeCount_++;
    } else {
        // Too slow after the one before, but then it may start a new one.
        escapeCount_ = gap >= guard ? 1 : 0;
    }
    if (escapeCount_ == 3) escapeDue_ = now + guard;
}

void HayesModem::GoOnline(uint64_t now) {
    state_ = CallState::Online;
    lastFromPcAt_ = now;
    lastRemoteAt_ = now;
    escapeCount_ = 0;
    escapeDue_ = UINT64_MAX;
    held_.clear();
    UpdateLines();  // the carrier comes before its CONNECT
    // Queued before Answered, so that a greeting the service sends at once follows CONNECT.
    Respond(kConnect);
    if (service_ != nullptr) service_->Answered(this, now);
}

// Answers nothing itself: callers send the result they want. The state is Idle before the service
// hears of it, so a Drop from inside CallerHungUp does nothing and bytes sent there count as lost.
// With cause Remote the service is not told, as the end came from its own Drop. Bytes already in
// out_ stay and reach the PC ahead of the result.
void HayesModem::EndCall(HangUpCause cause, uint64_t now) {
    state_ = CallState::Idle;
    escapeCount_ = 0;
    escapeDue_ = UINT64_MAX;
    input_ = Input::WantA;
    held_.clear();
    hangUps.push_back({now, cause});
    UpdateLines();
    if (cause != HangUpCause::Remote && service_ != nullptr) service_->CallerHungUp(now);
}

void HayesModem::Reset(uint64_t now) {
    // The call ends while the old profile still stands; UpdateLines then runs again because the
    // factory &C may move the carrier line.
    if (CallUp()) EndCall(HangUpCause::Reset, now);
    profile_ = HayesProfile();
    currentRegister_ = 0;
    toneDial_ = true;
    UpdateLines();
}

}  // namespace sim
