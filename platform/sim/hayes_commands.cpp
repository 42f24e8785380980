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
    {"300", 1},    {"600", 9},     {"1200", 5},    {"2400", 10},   {"4800", 11},
    {"7200", 13},  {"9600", 12},   {"12000", 14},  {"14400", 15},  {"19200", 16},
    {"38400", 17}, {"57600", 18},  {"115200", 19},
};

}  // namespace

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
        if (byte == cr) {
            input_ = Input::WantA;
            const std::string text = prefix_ + line_;
            if (overflow_) {
                commands.push_back({now, text});
                Respond(kError);
            } else {
                RunLine(text, now);
            }
        } else if (byte == bs) {
            if (line_.empty()) {
                prefix_.resize(1);
                input_ = Input::WantT;
            } else {
                line_.pop_back();
            }
        } else if (byte < 0x20 || byte == 0x7f) {
            // Control characters are not part of a command.
        } else if (line_.size() >= kLineLimit) {
            overflow_ = true;
        } else {
            line_.push_back(static_cast<char>(byte));
        }
        return;
    }
}

void HayesModem::RunLine(const std::string& text, uint64_t now) {
    commands.push_back({now, text});
    lastLine_ = text;
    const std::string body = text.size() >= 2 ? text.substr(2) : std::string();
    size_t i = 0;
    while (i < body.size()) {
        const uint8_t c = Upper(static_cast<uint8_t>(body[i++]));
        if (c <= ' ') continue;
        bool ok = true;
        bool known = true;
        int n = 0;
        switch (c) {
        case 'E':
            n = Number(body, &i);
            ok = n <= 1;
            if (ok) profile_.echo = n == 1;
            break;
        case 'Q':
            n = Number(body, &i);
            ok = n <= 1;
            if (ok) profile_.quiet = n == 1;
            break;
        case 'V':
            n = Number(body, &i);
            ok = n <= 1;
            if (ok) profile_.verbose = n == 1;
            break;
        case 'L':
            n = Number(body, &i);
            ok = n <= 3;
            if (ok) profile_.loudness = n;
            break;
        case 'M':
            n = Number(body, &i);
            ok = n <= 3;
            if (ok) profile_.speaker = n;
            break;
        case 'X':
            n = Number(body, &i);
            ok = n <= 4;
            if (ok) profile_.resultSet = n;
            break;
        case 'H':
            n = Number(body, &i);
            ok = n <= 1;
            if (ok && n == 0 && CallUp()) EndCall(HangUpCause::Ath, now);
            break;
        case 'Z':
            n = Number(body, &i);
            ok = n <= 1;
            if (ok) Reset(now);
            break;
        case 'I':
            n = Number(body, &i);
            if (n == 0) {
                Info("249");
            } else if (n == 1) {
                Info("135");
            } else {
                ok = n == 2;
            }
            break;
        case 'O':
            n = Number(body, &i);
            if (n > 1) {
                ok = false;
                break;
            }
            if (state_ != CallState::OnlineCommand) {
                Respond(kNoCarrier);
                return;
            }
            state_ = CallState::Online;
            lastFromPcAt_ = now;
            escapeCount_ = 0;
            Respond(kConnect);
            // What came while the PC gave commands follows the CONNECT.
            for (uint8_t b : held_) Queue(b, true);
            held_.clear();
            return;
        case 'D':
            if (state_ != CallState::Idle) {
                ok = false;
                break;
            }
            if (StartDial(body.substr(i), now)) return;
            ok = false;
            break;
        case 'S':
            n = Number(body, &i);
            if (n >= kHayesRegisters) {
                ok = false;
                break;
            }
            currentRegister_ = n;
            [[fallthrough]];
        case '=':
        case '?':
            if (c != 'S') i--;
            if (i < body.size() && body[i] == '=') {
                i++;
                n = Number(body, &i);
                ok = n <= 255;
                if (ok) profile_.s[currentRegister_] = static_cast<uint8_t>(n);
            } else if (i < body.size() && body[i] == '?') {
                i++;
                char text[4];
                snprintf(text, sizeof text, "%03u", profile_.s[currentRegister_]);
                Info(text);
            }
            break;
        case '&': {
            const uint8_t d = i < body.size() ? Upper(static_cast<uint8_t>(body[i])) : 0;
            if (d == 'C' || d == 'D' || d == 'F') {
                i++;
                n = Number(body, &i);
            }
            if (d == 'C') {
                ok = n <= 1;
                if (ok) profile_.dcdMode = n;
                UpdateLines();
            } else if (d == 'D') {
                ok = n <= 3;
                if (ok) profile_.dtrMode = n;
            } else if (d == 'F') {
                ok = n == 0;
                if (ok) {
                    profile_ = HayesProfile();
                    UpdateLines();
                }
            } else {
                known = false;
                if (d != 0) i++;
            }
            break;
        }
        default:
            known = false;
            break;
        }
        if (!known) {
            // The emulator skips what it does not know, with its number.
            if (!scenario_.acceptUnknownCommands) {
                Respond(kError);
                return;
            }
            Number(body, &i);
        } else if (!ok) {
            Respond(kError);
            return;
        }
    }
    Respond(kOk);
}

bool HayesModem::StartDial(const std::string& text, uint64_t now) {
    uint64_t took = 0;
    std::string digits;
    bool tone = toneDial_;
    bool stay = false;
    bool quietAnswer = false;
    for (size_t i = 0; i < text.size() && !stay; i++) {
        const uint8_t c = Upper(static_cast<uint8_t>(text[i]));
        if (IsDigit(c) || c == '*' || c == '#' || (c >= 'A' && c <= 'D')) {
            digits.push_back(static_cast<char>(c));
            if (tone) {
                took += 2 * Ms(profile_.s[11]);
            } else if (IsDigit(c)) {
                const int pulses = c == '0' ? 10 : c - '0';
                took += Ms(100 * pulses + 750);
            }
            continue;
        }
        switch (c) {
        case 'T':
            tone = true;
            break;
        case 'P':
            tone = false;
            break;
        case 'R':
        case ' ':
        case '-':
        case '(':
        case ')':
            break;
        case ',':
            took += profile_.s[8] * kCyclesPerSecond;
            break;
        case 'W':
            took += scenario_.dialToneDelay;
            break;
        case '!':
            took += Ms(500);
            break;
        case '@':
            quietAnswer = true;
            break;
        case ';':
            stay = true;
            break;
        default:
            return false;
        }
    }

    toneDial_ = tone;
    dials++;
    dialString = text;
    number = digits;
    state_ = CallState::Dialling;
    dialConnects_ = false;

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
    if (stay) {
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
    case DialOutcome::NoCarrier:
        after = s.answerDelay + s.trainingDelay;
        break;
    case DialOutcome::NoAnswer:
        if (quietAnswer) result = kNoAnswer;
        break;
    case DialOutcome::NoDialtone:  // dialled blind into nothing
    case DialOutcome::Error:
        break;
    }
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
    static const char* const kTexts[] = {"OK",    "CONNECT",     "RING", "NO CARRIER", "ERROR",
                                         "",      "NO DIALTONE", "BUSY", "NO ANSWER"};
    std::string text = kTexts[result];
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
