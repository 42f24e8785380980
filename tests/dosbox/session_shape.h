#pragma once
// The console of a whole session through DOSBox's emulated modem: what the
// DOSBox tests read, and what the simulated PC with the modem in the
// emulator's mode must show too. Consoles are taken as the program wrote
// them, "\n" without the CR a DOS C library adds (FromDosConsole undoes it).
//
// The emulated modem answers with "CONNECT 57600" and carrier at once, and
// "NO CARRIER" when nothing listens or the far end closes. The service's
// fixed start is 1995-10-10 15:45:00 UTC and the zone offset -5 (the
// built-in parameters), so the time set is 10:45 and a few seconds. DOSBox's
// DOS takes that time only through the tick count, and its BIOS never sets
// the CMOS clock, which goes on showing the host's time: "Now" is followed by
// "CMOS clock not set".
#include <gtest/gtest.h>
#include <stdio.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/dialstring.h"

namespace session {

inline const std::string kBanner = "HoraLink - sets the PC clocks from a dial-up time service\n";
// The dial command and its echo: tests/support/dialstring.h.
using ::kDialCommand;
using ::kDialEcho;
inline const std::string kHangUpCommand = "+++ATH\r";
// How the program shows the commands it sends: each CR as a line end.
inline const std::string kHangUpEcho = "+++ATH\n";
inline const std::string kNoMark = "\nNo time mark received\n";

// What the far end of the call does.
enum class Far {
    NothingListening,  // the dial reaches no one
    Lines,             // time lines and markers from the fixed start
    DropInFirstLine,   // half of the first line, then the connection closes
    DropInSecondLine,  // one line and its marker, then half a line and close
    NoMarker,          // lines only
    Garbage,           // 22 random bytes a second instead of lines
};

inline const char* Name(Far far) {
    switch (far) {
    case Far::NothingListening: return "NothingListening";
    case Far::Lines: return "Lines";
    case Far::DropInFirstLine: return "DropInFirstLine";
    case Far::DropInSecondLine: return "DropInSecondLine";
    case Far::NoMarker: return "NoMarker";
    case Far::Garbage: return "Garbage";
    }
    return "?";
}

// Takes away the CR that DOS console output puts before every line feed.
inline std::string FromDosConsole(const std::string& dos) {
    std::string out;
    for (char c : dos) {
        if (c == '\n' && !out.empty() && out.back() == '\r') out.pop_back();
        out += c;
    }
    return out;
}

// The service's line for its k-th second (k below 60).
inline std::string TimeLine(int k) {
    char line[32];
    snprintf(line, sizeof line, "50000 283 1545%02d UTC\r\n", k);
    return line;
}

// What a session's console held, once it is known to have the shape.
struct Session {
    bool carrier = false;  // "Carrier Detect", not the time-out message
    std::string echo;      // received after the CONNECT line, up to "Was"
    std::string was;       // "MM/DD/YYYY HH:MM:SS"; empty without a mark
    std::string now;
};

inline ::testing::AssertionResult Mismatch(const std::string& why, const std::string& console) {
    return ::testing::AssertionFailure() << why << "\n--- console:\n" << console << "\n---";
}

// Whether `console` (program's "\n") and `status` are those of a session
// with the far end `far`; fills `out` when they are.
inline ::testing::AssertionResult IsSession(Far far, const std::string& console, int status,
                                            Session* out = nullptr) {
    const std::string dialled = kBanner + "Dialing\n" + kDialEcho + kDialCommand + "\r\n";
    if (far == Far::NothingListening) {
        const std::string expected =
            dialled + "NO CARRIER\nConnection failed: NO CARRIER\n\n\nNo Connection\n" +
            kHangUpEcho;
        if (console != expected) return Mismatch("expected exactly:\n" + expected, console);
        if (status != 1) return Mismatch("status " + std::to_string(status) + ", not 1", console);
        return ::testing::AssertionSuccess();
    }

    const std::string connected = dialled + "CONNECT\nConnected\n\n";
    if (console.compare(0, connected.size(), connected) != 0) {
        return Mismatch("does not begin with:\n" + connected, console);
    }
    Session s;
    size_t at = connected.size();
    const std::string carrier = "Carrier Detect\n";
    const std::string noCarrier = "\nTimeout waiting for Carrier Detect\n";
    if (console.compare(at, carrier.size(), carrier) == 0) {
        s.carrier = true;
        at += carrier.size();
    } else if (console.compare(at, noCarrier.size(), noCarrier) == 0) {
        at += noCarrier.size();
    } else {
        return Mismatch("no carrier detect message after Connected", console);
    }
    // Only a far end that has already closed can take the carrier away.
    const bool drops = far == Far::DropInFirstLine || far == Far::DropInSecondLine;
    if (!s.carrier && !drops) return Mismatch("carrier missing while the call was up", console);
    const std::string speed = " 57600\r\n";
    if (console.compare(at, speed.size(), speed) != 0) {
        return Mismatch("the CONNECT line does not go on with the emulator's speed", console);
    }
    at += speed.size();
    if (console.size() < at + kHangUpEcho.size() ||
        console.compare(console.size() - kHangUpEcho.size(), kHangUpEcho.size(), kHangUpEcho) !=
            0) {
        return Mismatch("does not end with the hang-up command", console);
    }
    const std::string body = console.substr(at, console.size() - kHangUpEcho.size() - at);
    const size_t wasAt = body.find("\nWas ");
    s.echo = body.substr(0, wasAt);
    if (wasAt == std::string::npos) {
        // A run that takes no mark says so, once, at the end.
        if (s.echo.size() < kNoMark.size() ||
            s.echo.compare(s.echo.size() - kNoMark.size(), kNoMark.size(), kNoMark) != 0) {
            return Mismatch("no mark, and no word of it before the hang-up", console);
        }
        s.echo.erase(s.echo.size() - kNoMark.size());
    } else {
        std::smatch m;
        const std::string tail = body.substr(wasAt);
        const std::regex shape(
            "\nWas ([0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2})\n"
            "\nNow ([0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2})\n"
            "CMOS clock not set\n");
        if (!std::regex_match(tail, m, shape)) {
            return Mismatch("the clock lines are not \"Was\", \"Now\" and the CMOS clock's alone",
                            console);
        }
        s.was = m[1];
        s.now = m[2];
    }
    const bool marked = !s.now.empty();
    const int expectedStatus = marked ? 0 : 1;
    if (status != expectedStatus) {
        return Mismatch("status " + std::to_string(status) + ", but " +
                            (marked ? "a mark was taken" : "no mark was taken"),
                        console);
    }

    // Whole lines of the service from its first second on: a time line and,
    // unless `markers` is false, its marker.
    auto serviceLines = [](bool markers, int count) {
        std::string text;
        for (int k = 0; k < count; k++) text += TimeLine(k) + (markers ? "*\r\n" : "");
        return text;
    };
    const std::string cut = "50000 283 1\r\nNO CARRIER\r\n";  // half a line, then the modem
    switch (far) {
    case Far::NothingListening: break;
    case Far::Lines: {
        if (!marked) return Mismatch("no mark taken from a service that sends them", console);
        int seconds = 0;
        while (seconds < 60 && s.echo.size() > serviceLines(true, seconds).size()) seconds++;
        if (seconds < 2 || s.echo != serviceLines(true, seconds)) {
            return Mismatch(
                "the echo is not the service's lines and markers from 15:45:00, "
                "two at least (the first mark of a call is never taken)",
                console);
        }
        // The last line echoed is the one taken, converted to zone -5.
        char expected[32];
        snprintf(expected, sizeof expected, "10/10/1995 10:45:%02d", seconds - 1);
        if (s.now != expected) return Mismatch(std::string("Now is not ") + expected, console);
        break;
    }
    case Far::DropInFirstLine:
        if (marked || s.echo != cut) {
            return Mismatch("expected only the echo of the cut line:\n" + cut, console);
        }
        break;
    case Far::DropInSecondLine:
        // The one whole line is the call's first: its mark is never taken.
        if (marked || s.echo != serviceLines(true, 1) + cut) {
            return Mismatch("not the first line and marker, then the cut line, no mark", console);
        }
        break;
    case Far::NoMarker: {
        if (marked) return Mismatch("a mark taken without a marker", console);
        int seconds = 0;
        while (seconds < 60 && s.echo.size() > serviceLines(false, seconds).size()) seconds++;
        if (seconds == 0 || s.echo != serviceLines(false, seconds)) {
            return Mismatch("the echo is not the service's lines from 15:45:00", console);
        }
        break;
    }
    case Far::Garbage:
        if (marked) return Mismatch("a mark taken from garbage", console);
        // Only text, CR and LF reach the console, whatever the far end sends.
        for (char c : s.echo) {
            const unsigned char b = static_cast<unsigned char>(c);
            if (b != '\r' && b != '\n' && (b < 0x20 || b > 0x7E)) {
                return Mismatch("a byte that is no text reached the console", console);
            }
        }
        if (s.echo.find('.') == std::string::npos) {
            return Mismatch("no placeholder shown for the garbage", console);
        }
        break;
    }
    if (out != nullptr) *out = s;
    return ::testing::AssertionSuccess();
}

}  // namespace session
