// The modem's command language: line assembly, commands, result codes and
// the dial string.
#include <stdio.h>

#include <algorithm>

#include "platform/sim/hayes.h"

namespace sim {

namespace {

constexpr size_t kLineLimit = 255;  // characters after "AT"

uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Digits at *i, as a number (capped, so no overflow); 0 when there are none.
int Number(const std::string& text, size_t* i) {
    int n = 0;
    while (*i < text.size() && IsDigit(static_cast<uint8_t>(text[*i]))) {
        // The cap lies above the ranges the callers check, so a long number is refused there
        // rather than wrapping: 1234567 reads as 99999, and all its digits are consumed.
        n = std::min(n * 10 + (text[*i] - '0'), 99999);
        (*i)++;
    }
    return n;
}

uint64_t Ms(uint64_t ms) { return ms * kCyclesPerSecond / 1000; }

struct SpeedCode {
    const char* speed;
    int code;
};
constexpr SpeedCode kSpeedCodes[] = {
    {"300", 1},    {"600", 9},    {"1200", 5},    {"2400", 10},  {"4800", 11},
    {"7200", 13},  {"9600", 12},  {"12000", 14},  {"14400", 15}, {"19200", 16},
    {"38400", 17}, {"57600", 18}, {"115200", 19},
};

}  // namespace

// Assembles a command line one byte at a time, with input_ telling how far it has got. The echo is
// queued before the byte acts, so it comes ahead of any answer, and E0 still echoes its own line
// whole, CR included, because the line runs only at the CR.
void HayesModem::CommandByte(uint8_t byte, uint64_t now) {
    if (profile_.echo) Queue(byte);
    const uint8_t cr = profile_.s[3];
    const uint8_t bs = profile_.s[5];
    switch (input_) {
    case Input::WantA:
        if (Upper(byte) == 'A') {
            prefix_.assign(1, static_cast<char>(byte));
            input_ = Input::WantT;
        }
        return;
    case Input::WantT:
        if (Upper(byte) == 'T') {
            prefix_.push_back(static_cast<char>(byte));
            line_.clear();
            overflow_ = false;
            input_ = Input::Line;
        } else if (byte == '/') {
            input_ = Input::WantA;
            RunLine(lastLine_, now);
        } else if (Upper(byte) == 'A') {
            prefix_.assign(1, static_cast<char>(byte));
        } else {
            input_ = Input::WantA;
        }
        return;
    case Input::Line:
        // The line end and the backspace are compared before control characters are dropped, since
        // at the factory settings (13 and 8) both would fall under that.
        if (byte == cr) {
            input_ = Input::WantA;
            const std::string text = prefix_ + line_;
            if (overflow_) {
                // Logged but not run, so A/ still repeats the last line that did run.
                commands.push_back({now, text});
                Respond(kError);
            } else {
                RunLine(text, now);
            }
        } else if (byte == bs) {
            if (line_.empty()) {
                // Taking back the T leaves the A, waiting for a T again; one more backspace there
                // is no T and drops the A too.
                prefix_.resize(1);
                input_ = Input::WantT;
            } else {
                line_.pop_back();
            }
        } else if (byte < 0x20 || byte == 0x7f) {
            // Control characters are not part of a command.
        } else if (line_.size() >= kLineLimit) {
            // Stays set until a T begins a line anew, so backspacing to a shorter line does not
            // undo the error.
            overflow_ = true;
        } else {
            line_.push_back(static_cast<char>(byte));
        }
        return;
    }
}

namespace {

// What a command did with the rest of the line.
enum class Step {
    Next,     // go on with the next command
    Error,    // stop: ERROR
    Unknown,  // not a command this modem knows
    Done,     // stop: the command has answered
};

}  // namespace

struct HayesModem::Commands {
    using Handler = Step (*)(HayesModem& m, uint8_t letter, const std::string& body, size_t* i,
                             uint64_t now);
    struct Entry {
        uint8_t letter;
        // Checked by RunLine for the `set` entries only; a handler in `run` checks its own number,
        // so the 0 in those rows has no effect.
        int max;                            // of the number that follows
        void (*set)(HayesProfile&, int n);  // a profile setting: that is all it does
        Handler run;                        // otherwise
    };
    static const Entry kTable[];

    static Step Hook(HayesModem& m, uint8_t, const std::string& body, size_t* i, uint64_t now) {
        const int n = Number(body, i);
        if (n > 1) return Step::Error;
        // EndCall answers nothing, and the line goes on; the OK at its end reports the hang-up. H1
        // only passes the range check.
        if (n == 0 && m.CallUp()) m.EndCall(HangUpCause::Ath, now);
        return Step::Next;
    }
    static Step Reset(HayesModem& m, uint8_t, const std::string& body, size_t* i, uint64_t now) {
        if (Number(body, i) > 1) return Step::Error;
        // The rest of the line runs under the factory profile: after "ATQ1Z" the OK is seen,
        // because Z has turned Q1 off before RunLine answers.
        m.Reset(now);
        return Step::Next;
    }
    static Step Identify(HayesModem& m, uint8_t, const std::string& body, size_t* i, uint64_t) {
        const int n = Number(body, i);
        if (n == 0) {
            m.Info("249");
        } else if (n == 1) {
            m.Info("135");
        } else if (n != 2) {
            return Step::Error;
        }
        return Step::Next;
    }
    static Step Online(HayesModem& m, uint8_t, const std::string& body, size_t* i, uint64_t now) {
        if (Number(body, i) > 1) return Step::Error;
        if (m.state_ != CallState::OnlineCommand) {
            m.Respond(kNoCarrier);
            return Step::Done;
        }
        m.state_ = CallState::Online;
        m.lastFromPcAt_ = now;
        m.escapeCount_ = 0;
        m.Respond(kConnect);
        // What came while the PC gave commands follows the CONNECT.
        for (uint8_t b : m.held_) m.Queue(b, true);
        m.held_.clear();
        return Step::Done;
    }
    static Step Dial(HayesModem& m, uint8_t, const std::string& body, size_t* i, uint64_t now) {
        if (m.state_ != CallState::Idle) return Step::Error;
        return m.StartDial(body.substr(*i), now) ? Step::Done : Step::Error;
    }
    // Sn selects a register; "=v" sets the selected one, "?" shows it.
    static Step Register(HayesModem& m, uint8_t letter, const std::string& body, size_t* i,
                         uint64_t) {
        // For "S7=30" the S selects register 7 and the '=' is taken below in the same call. A
        // "=30" or "?" on its own arrives with that sign as its letter, already stepped past, so
        // *i goes back to let the same tests see it. The selection stays even if the value is then
        // refused.
        if (letter == 'S') {
            const int n = Number(body, i);
            if (n >= kHayesRegisters) return Step::Error;
            m.currentRegister_ = n;
        } else {
            (*i)--;
        }
        if (*i < body.size() && body[*i] == '=') {
            (*i)++;
            const int n = Number(body, i);
            if (n > 255) return Step::Error;
            m.profile_.s[m.currentRegister_] = static_cast<uint8_t>(n);
        } else if (*i < body.size() && body[*i] == '?') {
            (*i)++;
            char text[4];
            snprintf(text, sizeof text, "%03u", m.profile_.s[m.currentRegister_]);
            m.Info(text);
        }
        return Step::Next;
    }
    static Step Ampersand(HayesModem& m, uint8_t, const std::string& body, size_t* i, uint64_t) {
        const uint8_t d = *i < body.size() ? Upper(static_cast<uint8_t>(body[*i])) : 0;
        if (d != 'C' && d != 'D' && d != 'F') {
            // Only the letter is stepped over here; RunLine skips the number. With unknown
            // commands accepted, "&K3E0" passes K here, 3 there, and then runs E0. A '&' at the
            // end of the line has no letter to pass.
            if (d != 0) (*i)++;
            return Step::Unknown;
        }
        (*i)++;
        const int n = Number(body, i);
        if (d == 'C') {
            const bool ok = n <= 1;
            if (ok) m.profile_.dcdMode = n;
            // DCD moves at once, without waiting for the next call: on a powered modem &C0 raises
            // it even when there is none.
            m.UpdateLines();
            return ok ? Step::Next : Step::Error;
        }
        if (d == 'D') {
            if (n > 3) return Step::Error;
            m.profile_.dtrMode = n;
            return Step::Next;
        }
        if (n != 0) return Step::Error;
        // Unlike Z, this keeps the call, the selected register and the tone or pulse choice.
        m.profile_ = HayesProfile();
        m.UpdateLines();
        return Step::Next;
    }
};

const HayesModem::Commands::Entry HayesModem::Commands::kTable[] = {
    {'E', 1, [](HayesProfile& p, int n) { p.echo = n == 1; }, nullptr},
    {'Q', 1, [](HayesProfile& p, int n) { p.quiet = n == 1; }, nullptr},
    {'V', 1, [](HayesProfile& p, int n) { p.verbose = n == 1; }, nullptr},
    {'L', 3, [](HayesProfile& p, int n) { p.loudness = n; }, nullptr},
    {'M', 3, [](HayesProfile& p, int n) { p.speaker = n; }, nullptr},
    {'X', 4, [](HayesProfile& p, int n) { p.resultSet = n; }, nullptr},
    {'H', 0, nullptr, Hook},
    {'Z', 0, nullptr, Reset},
    {'I', 0, nullptr, Identify},
    {'O', 0, nullptr, Online},
    {'D', 0, nullptr, Dial},
    {'S', 0, nullptr, Register},
    {'=', 0, nullptr, Register},
    {'?', 0, nullptr, Register},
    {'&', 0, nullptr, Ampersand},
};

// Runs the commands from left to right, each taking effect at once. In "ATE0X9Q1", E0 is applied,
// X9 is over its limit of 4 and gives ERROR, and Q1 is not reached. One answer covers the whole
// line, unless a handler gave its own. The line is remembered for A/ before it runs, so a failed
// line can be repeated too.
void HayesModem::RunLine(const std::string& text, uint64_t now) {
    commands.push_back({now, text});
    lastLine_ = text;
    const std::string body = text.size() >= 2 ? text.substr(2) : std::string();
    size_t i = 0;
    while (i < body.size()) {
        const uint8_t c = Upper(static_cast<uint8_t>(body[i++]));
        if (c <= ' ') continue;
        Step step = Step::Unknown;
        for (const Commands::Entry& e : Commands::kTable) {
            if (e.letter != c) continue;
            if (e.run != nullptr) {
                step = e.run(*this, c, body, &i, now);
            } else {
                const int n = Number(body, &i);
                step = n <= e.max ? Step::Next : Step::Error;
                if (step == Step::Next) e.set(profile_, n);
            }
            break;
        }
        // A dial has no answer yet: its result comes from RunDue at dialDue_.
        if (step == Step::Done) return;
        if (step == Step::Error) {
            Respond(kError);
            return;
        }
        if (step == Step::Unknown) {
            // The emulator skips what it does not know, with its number.
            if (!scenario_.acceptUnknownCommands) {
                Respond(kError);
                return;
            }
            Number(body, &i);
        }
    }
    // Formatted by the settings the line has just made, so "ATV0" is already answered with the
    // digit 0.
    Respond(kOk);
}

namespace {

// The characters of a dial string besides what it dials.
enum class DialMark { Tone, Pulse, Ignored, Pause, WaitForTone, Flash, QuietAnswer, Stay };
struct DialModifier {
    uint8_t c;
    DialMark mark;
};
constexpr DialModifier kDialModifiers[] = {
    {'T', DialMark::Tone},    {'P', DialMark::Pulse},       {'R', DialMark::Ignored},
    {' ', DialMark::Ignored}, {'-', DialMark::Ignored},     {'(', DialMark::Ignored},
    {')', DialMark::Ignored}, {',', DialMark::Pause},       {'W', DialMark::WaitForTone},
    {'!', DialMark::Flash},   {'@', DialMark::QuietAnswer}, {';', DialMark::Stay},
};

// The dial string read: what it dials and how long the dialling takes.
struct DialPlan {
    std::string digits;
    uint64_t took = 0;
    bool tone = true;
    bool stay = false;         // ";": back to command mode once dialled
    bool quietAnswer = false;  // "@": wait for quiet answer
};

// False for a character that no dial string may hold.
bool ReadDialString(const std::string& text, const HayesProfile& profile, uint64_t dialToneDelay,
                    DialPlan* plan) {
    for (size_t i = 0; i < text.size() && !plan->stay; i++) {
        const uint8_t c = Upper(static_cast<uint8_t>(text[i]));
        if (IsDigit(c) || c == '*' || c == '#' || (c >= 'A' && c <= 'D')) {
            plan->digits.push_back(static_cast<char>(c));
            if (plan->tone) {
                // The tone and the silence after it last the same: with S11 = 95 a digit takes 190
                // ms.
                plan->took += 2 * Ms(profile.s[11]);
            } else if (IsDigit(c)) {
                // A 1 takes 100 + 750 = 850 ms, a 0 takes 1750 ms. The signs * # and A to D have
                // no pulses: they join the digits but add no time.
                const int pulses = c == '0' ? 10 : c - '0';
                plan->took += Ms(100 * pulses + 750);
            }
            continue;
        }
        const DialModifier* m = nullptr;
        for (const DialModifier& d : kDialModifiers) {
            if (d.c == c) m = &d;
        }
        if (m == nullptr) return false;
        switch (m->mark) {
        case DialMark::Tone: plan->tone = true; break;
        case DialMark::Pulse: plan->tone = false; break;
        case DialMark::Ignored: break;
        case DialMark::Pause: plan->took += profile.s[8] * kCyclesPerSecond; break;
        case DialMark::WaitForTone: plan->took += dialToneDelay; break;
        case DialMark::Flash: plan->took += Ms(500); break;
        case DialMark::QuietAnswer: plan->quietAnswer = true; break;
        case DialMark::Stay: plan->stay = true; break;
        }
    }
    return true;
}

}  // namespace

// Decides the whole dial in advance: when it ends (dialDue_) and how; RunDue only carries it out.
// With the defaults "5551234" waits 0.5 s for dial tone, dials for 7 * 190 ms = 1.33 s and
// connects 4 + 2 s later, 7.83 s after the CR. On false nothing has changed, since the string is
// read into a local plan first.
bool HayesModem::StartDial(const std::string& text, uint64_t now) {
    DialPlan plan;
    plan.tone = toneDial_;
    if (!ReadDialString(text, profile_, scenario_.dialToneDelay, &plan)) return false;
    uint64_t took = plan.took;

    // T or P lasts beyond this dial: the next string without either starts in the same mode, until
    // a reset.
    toneDial_ = plan.tone;
    dials++;
    dialString = text;
    number = plan.digits;
    state_ = CallState::Dialling;
    dialConnects_ = false;

    // A copy, so that an entry in outcomes replaces the outcome for this dial alone. dials already
    // counts this one: the first dial takes outcomes[0], and with two entries the third falls back
    // to `outcome`.
    HayesScenario s = scenario_;
    if (static_cast<size_t>(dials) <= s.outcomes.size()) s.outcome = s.outcomes[dials - 1];
    if (s.outcome == DialOutcome::Error) {
        dialDue_ = now + s.errorDelay;
        dialResult_ = kError;
        return true;
    }
    const int x = profile_.resultSet;
    const bool detectsTone = x == 2 || x == 4;
    const bool detectsBusy = x >= 3;
    const uint64_t blindWait =
        s.instantDial ? 0 : std::max<uint64_t>(2, profile_.s[6]) * kCyclesPerSecond;
    if (s.instantDial) took = 0;

    uint64_t start = now + blindWait;
    if (detectsTone) {
        if (s.outcome == DialOutcome::NoDialtone) {
            dialDue_ = now + blindWait;
            dialResult_ = kNoDialtone;
            return true;
        }
        start = now + (s.instantDial ? 0 : s.dialToneDelay);
    }
    const uint64_t dialled = start + took;
    // Comes before the switch, so an outcome of Connect or Busy plays no part: the dial ends in OK
    // without a call.
    if (plan.stay) {
        dialDue_ = dialled;
        dialResult_ = kOk;
        return true;
    }

    const uint64_t carrierWait = profile_.s[7] * kCyclesPerSecond;
    uint64_t after = carrierWait;
    Result result = kNoCarrier;
    switch (s.outcome) {
    case DialOutcome::Connect:
        after = s.answerDelay + s.trainingDelay;
        result = kConnect;
        break;
    case DialOutcome::Busy:
        if (detectsBusy) {
            after = s.busyDelay;
            result = kBusy;
        }
        break;
    case DialOutcome::NoCarrier: after = s.answerDelay + s.trainingDelay; break;
    case DialOutcome::NoAnswer:
        if (plan.quietAnswer) result = kNoAnswer;
        break;
    case DialOutcome::NoDialtone:  // dialled blind into nothing
    case DialOutcome::Error: break;
    }
    // S7 bounds the wait from the end of dialling. With S7 = 5 the default 4 + 2 s is too long: NO
    // CARRIER comes after 5 s, and dialConnects_ below is false because it follows the changed
    // result. An S7 of exactly 6 would still connect.
    if (after > carrierWait) {
        after = carrierWait;
        result = kNoCarrier;
    }
    dialDue_ = dialled + after;
    dialResult_ = result;
    dialConnects_ = result == kConnect;
    return true;
}

void HayesModem::Respond(Result result) {
    if (profile_.quiet) return;
    // Indexed by Result, which has no 5; the empty string keeps the later texts in place.
    static const char* const kTexts[] = {"OK", "CONNECT",     "RING", "NO CARRIER", "ERROR",
                                         "",   "NO DIALTONE", "BUSY", "NO ANSWER"};
    std::string text = kTexts[result];
    // With the defaults a connect reads CONNECT 1200, or 5 under V0. A speed text missing from the
    // table keeps code 1, and so does X0.
    int code = result;
    if (result == kConnect && profile_.resultSet >= 1 && !scenario_.connectSpeed.empty()) {
        text += " " + scenario_.connectSpeed;
        for (const SpeedCode& sc : kSpeedCodes) {
            if (scenario_.connectSpeed == sc.speed) code = sc.code;
        }
    }
    const char cr = static_cast<char>(profile_.s[3]);
    const char lf = static_cast<char>(profile_.s[4]);
    if (profile_.verbose) {
        QueueText(std::string{cr, lf} + text + std::string{cr, lf});
    } else {
        QueueText(std::to_string(code) + cr);
    }
}

void HayesModem::Info(const std::string& text) {
    const char cr = static_cast<char>(profile_.s[3]);
    const char lf = static_cast<char>(profile_.s[4]);
    if (profile_.verbose) {
        QueueText(std::string{cr, lf} + text + std::string{cr, lf});
    } else {
        QueueText(text + std::string{cr, lf});
    }
}

}  // namespace sim
