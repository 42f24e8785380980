// horalink-timeservice: the dial-up time service on TCP, for emulated modems
// that dial a TCP address (DOSBox's does). One caller at a time; the next
// ones wait in the listen queue. Timing follows the host's UTC clock.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "timecode/nistline.h"
#include "timecode/nmeasentence.h"
#include "timecode/serviceline.h"

namespace {

const char kUsage[] =
    "Usage: horalink-timeservice [options]\n"
    "\n"
    "Plays the dial-up time service on TCP. Once a caller is connected it sends,\n"
    "for every second, the line \"MMMMM DDD HHMMSS UTC\" and CR LF (Modified Julian\n"
    "Date, day of the year, time of day) half a second ahead, then the marker\n"
    "line \"*\" and CR LF on the second itself. What the caller sends is ignored.\n"
    "\n"
    "With --code nist it plays NIST's telephone service (ACTS) instead: a header,\n"
    "then every second \"JJJJJ YR-MO-DA HH:MM:SS TT L DUT1 msADV UTC(NIST) *\"\n"
    "and CR LF, the OTM (\"*\") sent by the msADV its line states. msADV starts at\n"
    "45.0 ms; once the caller has sent three OTMs in a row back, the next line\n"
    "that can go out in time states half their mean round trip (up to 999.9 ms)\n"
    "and ends in \"#\". With --code daytime it plays a NIST daytime server: a\n"
    "line feed and one such line (with the health digit 0 for DUT1) ended by \"*\"\n"
    "and LF on the second it states, then it closes the connection.\n"
    "\n"
    "With --code nmea it plays a GPS receiver behind DOSBox's null-modem cable\n"
    "(transparent:0): every second the sentences of --sentences (talker GP), each\n"
    "\"$GP...*hh\" and CR LF, --offset ms after the second, and the pulse per\n"
    "second on the line of --pps, raised on the second and lowered --width ms\n"
    "later through the cable's escape (0xFF and a byte whose bit 0 is CTS, bit 1\n"
    "DSR); with --inverted, as behind a MAX232, the line rests raised and is\n"
    "lowered for the pulse. With --cable-rate it times them by DOSBox's clock\n"
    "instead of the host's: the cable takes one escape each millisecond of the\n"
    "emulated PC and a byte each 0.9 of its byte time, so a stream without gaps,\n"
    "kept ahead of the PC, holds the pulse a second apart on the PC's clock\n"
    "however loaded the host is.\n"
    "\n"
    "Options:\n"
    "  --code CODE      classic (the default), nist, daytime or nmea\n"
    "  --pps LINE       nmea: dsr (the default), cts or none\n"
    "  --offset MS      nmea: from the second to its sentences (default 50)\n"
    "  --width MS       nmea: of the pulse, 1 to 500 (default 20)\n"
    "  --inverted       nmea: the pulse lowers the line instead of raising it\n"
    "  --sentences L    nmea: RMC, GGA and ZDA in the order given (default RMC,GGA)\n"
    "  --talker XX      nmea: the talker (default GP)\n"
    "  --cable-rate N   nmea: timed by DOSBox's clock, for a PC reading the\n"
    "                   cable at N bit/s (1200 to 115200, 8 data bits, 1 stop\n"
    "                   bit)\n"
    "  --bind ADDR      IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N         TCP port (default 1995; 0 takes any free port)\n"
    "  --start \"YYYY-MM-DD HH:MM:SS\"\n"
    "                   every call starts at this UTC instant, on the first\n"
    "                   whole second its line can be sent in time, instead of\n"
    "                   following the host's UTC clock\n"
    "  --no-marker      send the lines but never the marker (classic only)\n"
    "  --drop-after N   after N lines send half a line and close the connection\n"
    "  --garbage        send 22 random bytes a second instead of the lines\n"
    "                   (classic only)\n"
    "  --once           exit after the first caller\n"
    "  --help, -h       show this text\n"
    "\n"
    "It prints \"listening on ADDR:PORT\" once the port is bound and a line for\n"
    "each caller. Callers are served one at a time.\n"
    "Exit status: 0 after --once or --help, 1 when it cannot listen, 2 for a bad\n"
    "command line.\n";

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kLeadNs = kNsPerSecond / 2;  // a 22-byte line takes 183 ms at 1200 bit/s

enum class Code { Classic, Nist, Daytime, Nmea };

struct Config {
    Code code = Code::Classic;
    std::string bind = "127.0.0.1";
    long port = 1995;
    bool fixedStart = false;
    int64_t start = 0;
    bool noMarker = false;
    long dropAfter = -1;
    bool garbage = false;
    bool once = false;
    // A GPS receiver's.
    int ppsBits = 2;  // of the cable's escape: 1 CTS, 2 DSR, 0 no pulse
    long offsetMs = 50;
    long widthMs = 20;
    bool inverted = false;
    std::vector<std::string> sentences = {"RMC", "GGA"};
    std::string talker = "GP";
    long cableRate = 0;  // 0: the host clock times the pulse and sentences
};

// Nanoseconds since the Unix epoch, so multiples of kNsPerSecond are the UTC second boundaries the
// serving loops aim at. This clock can be stepped, and the waiting code has to allow for that.
int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

bool ReadNumber(const char* text, long low, long high, long* value) {
    // strtol would accept leading blanks and a sign, and would read an empty text as 0. Asking for
    // a digit first refuses all of these; leading zeros still pass, so "007" is 7.
    if (*text < '0' || *text > '9') return false;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look bad. On any failure *value stays as it was.
    errno = 0;
    char* end = nullptr;
    const long v = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

// Returns the exit status for a bad command line, so that the parser can report and leave in one
// statement.
int BadCommandLine(const char* message, const char* what) {
    fprintf(stderr, "horalink-timeservice: %s%s\nTry --help.\n", message, what);
    return 2;
}

// Returns -1 when the command line is good, else the exit status.
int ParseCommandLine(int argc, char** argv, Config* config) {
    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        const char* value = nullptr;
        const size_t equals = option.find('=');
        if (option.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = argv[i] + equals + 1;
            option.resize(equals);
        }
        const bool takesValue = option == "--bind" || option == "--port" || option == "--start" ||
                                option == "--drop-after" || option == "--code" ||
                                option == "--pps" || option == "--offset" || option == "--width" ||
                                option == "--sentences" || option == "--talker" ||
                                option == "--cable-rate";
        if (takesValue && value == nullptr) {
            if (i + 1 >= argc) return BadCommandLine("missing value for ", option.c_str());
            value = argv[++i];
        } else if (!takesValue && value != nullptr) {
            return BadCommandLine("no value expected for ", option.c_str());
        }

        if (option == "--help" || option == "-h") {
            fputs(kUsage, stdout);
            return 0;
        } else if (option == "--bind") {
            in_addr address;
            if (inet_pton(AF_INET, value, &address) != 1) {
                return BadCommandLine("--bind needs an IPv4 address such as 127.0.0.1, not ",
                                      value);
            }
            config->bind = value;
        } else if (option == "--port") {
            if (!ReadNumber(value, 0, 65535, &config->port)) {
                return BadCommandLine("--port needs a number from 0 to 65535, not ", value);
            }
        } else if (option == "--start") {
            if (!timeservice::ParseUtcText(value, &config->start)) {
                return BadCommandLine(
                    "--start needs \"YYYY-MM-DD HH:MM:SS\" (UTC, 1858-11-17 to 2132-08-31), not ",
                    value);
            }
            config->fixedStart = true;
        } else if (option == "--drop-after") {
            if (!ReadNumber(value, 0, 1000000000, &config->dropAfter)) {
                return BadCommandLine("--drop-after needs a count of lines, not ", value);
            }
        } else if (option == "--code") {
            const std::string code = value;
            if (code == "classic") {
                config->code = Code::Classic;
            } else if (code == "nist") {
                config->code = Code::Nist;
            } else if (code == "daytime") {
                config->code = Code::Daytime;
            } else if (code == "nmea") {
                config->code = Code::Nmea;
            } else {
                return BadCommandLine("--code needs classic, nist, daytime or nmea, not ", value);
            }
        } else if (option == "--pps") {
            const std::string line = value;
            if (line == "dsr" || line == "cts" || line == "none") {
                config->ppsBits = line == "dsr" ? 2 : line == "cts" ? 1 : 0;
            } else {
                return BadCommandLine("--pps needs dsr, cts or none, not ", value);
            }
        } else if (option == "--width") {
            if (!ReadNumber(value, 1, 500, &config->widthMs)) {
                return BadCommandLine("--width needs milliseconds from 1 to 500, not ", value);
            }
        } else if (option == "--inverted") {
            config->inverted = true;
        } else if (option == "--offset") {
            if (!ReadNumber(value, 21, 900, &config->offsetMs)) {
                return BadCommandLine("--offset needs milliseconds from 21 to 900, not ", value);
            }
        } else if (option == "--sentences") {
            config->sentences.clear();
            std::string list = value;
            for (size_t at = 0; at <= list.size();) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                const std::string type = list.substr(at, comma - at);
                if (type != "RMC" && type != "GGA" && type != "ZDA") {
                    return BadCommandLine("--sentences needs RMC, GGA or ZDA, not ", value);
                }
                config->sentences.push_back(type);
                at = comma + 1;
            }
        } else if (option == "--talker") {
            const std::string t = value;
            if (t.size() != 2 || t[0] < 'A' || t[0] > 'Z' || t[1] < 'A' || t[1] > 'Z') {
                return BadCommandLine("--talker needs two capital letters, not ", value);
            }
            config->talker = t;
        } else if (option == "--cable-rate") {
            // At 300 bit/s the cable's byte time is a whole number of its
            // polls, and which of two events at one instant runs first is
            // not known.
            if (!ReadNumber(value, 1200, 115200, &config->cableRate) ||
                115200 % config->cableRate != 0 || 115200 / config->cableRate % 64 == 0) {
                return BadCommandLine("--cable-rate needs a rate from 1200 to 115200 bit/s, not ",
                                      value);
            }
        } else if (option == "--no-marker") {
            config->noMarker = true;
        } else if (option == "--garbage") {
            config->garbage = true;
        } else if (option == "--once") {
            config->once = true;
        } else {
            return BadCommandLine("unknown option ", argv[i]);
        }
    }
    return -1;
}

// ACTS's measure of the line: the round trip of each OTM the caller sends
// back before the next one goes out.
struct EchoMeter {
    bool pending = false;  // an OTM is out and has not come back
    int64_t sentNs = 0;
    // Keeps counting past kEchoesToCalibrate while the echoes continue, so that after the first
    // full run each further echo gives a new mean.
    int inARow = 0;
    int64_t trips[timeservice::kEchoesToCalibrate] = {};
    int advanceTenths = timeservice::kInitialAdvanceTenths;
    bool calibrated = false;

    // An OTM still pending here did not come back before the next one, which breaks the run: a
    // full set of new echoes is needed before the advance changes again. The advance measured
    // earlier stays in force meanwhile.
    void Sent(int64_t now) {
        if (pending) inARow = 0;
        pending = true;
        sentNs = now;
    }
    void Received(const char* bytes, ssize_t n, int64_t now) {
        // One OTM yields at most one echo: the loop ends once pending is cleared, and bytes that
        // arrive while nothing is pending are ignored. Other characters the caller types are
        // skipped.
        for (ssize_t i = 0; i < n && pending; i++) {
            if (bytes[i] != '*' && bytes[i] != '#') continue;
            pending = false;
            // The array is used as a ring, so in an unbroken run the newest trip replaces the
            // oldest. A broken run restarts at index 0 and overwrites the whole array before it is
            // averaged.
            trips[inARow % timeservice::kEchoesToCalibrate] = now - sentNs;
            if (++inARow < timeservice::kEchoesToCalibrate) return;
            // Trips of 100, 110 and 120 ms sum to 330,000,000 ns; a third of that, halved, is
            // 55,000,000 ns, and adding 50,000 before dividing by 100,000 rounds to 550 tenths, or
            // 55.0 ms.
            int64_t sum = 0;
            for (int64_t t : trips) sum += t;
            // Half the mean round trip, in tenths of a millisecond.
            advanceTenths =
                static_cast<int>((sum / timeservice::kEchoesToCalibrate / 2 + 50000) / 100000);
            if (advanceTenths > timeservice::kMaxAdvanceTenths)
                advanceTenths = timeservice::kMaxAdvanceTenths;
            calibrated = true;
        }
    }
};

// Waits until the host clock reaches `deadline`, reading what the caller
// sends meanwhile (for `echo`, or dropped); false once the caller has gone.
bool WaitUntil(int fd, int64_t deadline, EchoMeter* echo = nullptr) {
    for (;;) {
        const int64_t now = NowNs();
        // A deadline already past returns true without reading the socket, so a caller who has
        // left is then noticed by a later wait or send.
        if (now >= deadline) return true;
        // At most a second at a time, so that a clock step is noticed. The
        // kernel may wake a poll up to 0.1% of its timeout late: a long wait
        // ends a millisecond early and a short one finishes it exactly.
        int64_t wait = deadline - now;
        if (wait > kNsPerSecond) wait = kNsPerSecond;
        // With 2.5 s to go the polls last about 999, 999, 501 and 1 ms when nothing arrives; the
        // last is under the 2 ms limit and so is not shortened.
        if (wait > 2000000) wait -= 1000000;
        const timespec limit = {static_cast<time_t>(wait / kNsPerSecond),
                                static_cast<long>(wait % kNsPerSecond)};
        pollfd p = {fd, POLLIN, 0};
        const int ready = ppoll(&p, 1, &limit, nullptr);
        if (ready < 0) {
            // A signal does not shorten the wait: the loop works out the remaining time afresh
            // from the clock.
            if (errno == EINTR) continue;
            return false;
        }
        if (ready == 0) continue;
        // A plain hang-up flag is not tested here, so that recv below can first deliver what is
        // still queued and then report the end as 0.
        if (p.revents & (POLLERR | POLLNVAL)) return false;
        char junk[256];
        // The socket is a blocking one, so without MSG_DONTWAIT a poll that reported data wrongly
        // could hold this call past the deadline. Anything beyond 256 bytes is picked up on the
        // next pass.
        const ssize_t n = recv(fd, junk, sizeof junk, MSG_DONTWAIT);
        if (n == 0) return false;
        // The clock is read again because the time at the top of the loop predates the poll and
        // would make the round trip too short.
        if (n > 0 && echo != nullptr) echo->Received(junk, n, NowNs());
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    }
}

// Repeats until everything is handed to the kernel, as send may take just a part. The send timeout
// set in Serve shows up here as an error and gives false. Some bytes may have gone out by then, so
// callers end the call instead of retrying.
bool SendAll(int fd, const char* bytes, size_t n) {
    while (n > 0) {
        const ssize_t sent = send(fd, bytes, n, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

// At the initial advance a line goes out this far ahead of its second, and
// the first one no sooner than the header allows.
constexpr int64_t kNistLineBeforeOtmNs = timeservice::kNistLineBeforeOtmMs * 1000000LL;
// One tenth of a millisecond is 100,000 ns, the factor used wherever an advance is turned into
// nanoseconds: 450 tenths are 45,000,000 ns.
constexpr int64_t kNistLeadNs =
    kNistLineBeforeOtmNs + timeservice::kInitialAdvanceTenths * 100000LL;
constexpr int64_t kNistHeaderNs = 2 * kNsPerSecond;

constexpr int64_t kNistLineTimeNs = timeservice::kNistLineTimeMs * 1000000LL;

// NIST's code: ACTS's header and a line a second until the caller hangs up
// (or the drop is due), or a daytime server's one line. Each line takes the
// echo's measure as it is when the line goes out, unless its OTM would then
// come too soon after, and states the advance its own OTM goes with.
void ServeNist(int fd, const Config& config, const char* who) {
    const bool daytime = config.code == Code::Daytime;
    EchoMeter echo;
    const char* ending = "hung up";
    long lines = 0;
    int64_t earliest = NowNs() + kNistLeadNs;
    if (!daytime) {
        if (!SendAll(fd, timeservice::kActsHeader, sizeof timeservice::kActsHeader - 1)) return;
        earliest += kNistHeaderNs;
    }
    // What the current line states, kept apart from echo.advanceTenths, which can change during
    // any wait. The line's text and its OTM must use the same value.
    int advanceTenths = echo.advanceTenths;
    bool hash = false;
    // Rounds up to a whole second: an earliest time of 10.2 s gives 11, and exactly 10 s gives 10.
    int64_t second = (earliest + kNsPerSecond - 1) / kNsPerSecond;
    for (;; second++) {
        const int64_t ahead = kNistLineBeforeOtmNs + echo.advanceTenths * 100000LL;
        if (!WaitUntil(fd, second * kNsPerSecond - ahead, &echo)) break;
        // An echo may have raised the advance during the wait above, which was timed for the old
        // one. The new value is taken if its OTM still leaves the line's transmission time;
        // otherwise this line keeps the previous advance, and the next wait starts from the larger
        // one. hash changes along with it, so "#" goes out with an advance that came from echoes.
        if (second * kNsPerSecond - echo.advanceTenths * 100000LL >= NowNs() + kNistLineTimeNs) {
            advanceTenths = echo.advanceTenths;
            hash = echo.calibrated;
        }
        const int64_t otmAt = second * kNsPerSecond - advanceTenths * 100000LL;
        char line[timeservice::kNistLineLength + 2];
        // With a fixed start the stated time advances by lines sent, while the sending itself
        // still follows the host's seconds.
        const int64_t stated = config.fixedStart ? config.start + lines : second;
        const int n = timeservice::FormatNistLine(stated, advanceTenths, daytime, line);
        // Tested before sending, so with --drop-after 3 three lines go out whole and the fourth is
        // cut. The wait that follows keeps the connection open until the second has come.
        if (lines == config.dropAfter) {
            SendAll(fd, line, static_cast<size_t>(n) / 2);
            WaitUntil(fd, second * kNsPerSecond, &echo);
            ending = "dropped";
            break;
        }
        if ((daytime && !SendAll(fd, "\n", 1)) || !SendAll(fd, line, static_cast<size_t>(n))) {
            ending = "stopped taking data";
            break;
        }
        lines++;
        if (!WaitUntil(fd, otmAt, &echo)) break;
        const char* otm = daytime ? "*\n" : hash ? "#\r\n" : "*\r\n";
        // The time is noted before the send, so that an echo cannot be read before its OTM is
        // marked as pending.
        echo.Sent(NowNs());
        if (!SendAll(fd, otm, strlen(otm))) {
            ending = "stopped taking data";
            break;
        }
        if (daytime) {
            ending = "served";
            break;
        }
    }
    printf("caller %s %s after %ld lines, advance %d.%d ms%s\n", who, ending, lines,
           echo.advanceTenths / 10, echo.advanceTenths % 10, echo.calibrated ? " (echo)" : "");
}

// A GPS receiver's second as DOSBox's null-modem cable (0.74) takes it in:
// it looks at the socket once every millisecond of the emulated PC and
// takes one escape there; a data byte it takes there is followed by a look
// 0.9 byte times later, and so on while data bytes come. So each byte here
// is followed by an escape that holds the lines, which that look takes, and
// the next byte or escape waits for the next millisecond: every part of the
// second falls on the cable's own millisecond, and the second is 1,000 of
// them on the PC's clock. (The program reads each byte long before the next
// look: the cable then never waits for it.) The pulse's end takes a
// millisecond of its own, and a byte that would still be going then waits
// for it, so the pulse is --width of the cable's milliseconds. Empty when
// the burst does not fit in the second.
std::string CableSecond(const Config& config, const std::string& burst) {
    const std::string raised = {static_cast<char>(0xFF), static_cast<char>(config.ppsBits)};
    const std::string lowered = {static_cast<char>(0xFF), 0};
    const std::string& pulse = config.inverted ? lowered : raised;
    const std::string& rest = config.inverted ? raised : lowered;
    const long divisor = 115200 / config.cableRate;
    // Ten bits of the divisor, 0.9 of them, in ms (1000 / 115200 a bit):
    // never a whole number (the divisor is no multiple of 64).
    const long msPerByte = divisor * 5 / 64 + 1;
    std::string second;
    size_t sent = 0;
    long ms = 0;
    while (ms < 1000) {
        const std::string& lines = ms < config.widthMs ? pulse : rest;
        const bool edge = config.ppsBits != 0 && ms == config.widthMs;
        const bool fits = ms > config.widthMs || ms + msPerByte <= config.widthMs;
        if (!edge && ms >= config.offsetMs && sent < burst.size() && fits) {
            second += burst[sent++];
            second += lines;
            ms += msPerByte;
        } else {
            second += lines;
            ms++;
        }
    }
    if (ms > 1000 || sent < burst.size()) return "";
    return second;
}

// The same, timed by DOSBox's clock: the stream goes out a few seconds
// ahead so that the cable never finds it empty, which would put the next
// part on a later millisecond.
void ServeNmeaByCable(int fd, const Config& config, const char* who) {
    constexpr int kSecondsAhead = 3;
    const char* ending = "hung up";
    const int64_t stated = config.fixedStart ? config.start : NowNs() / kNsPerSecond + 1;
    const int64_t began = NowNs();
    long seconds = 0;
    // Inverted, the line rests raised between pulses.
    const char raised[2] = {static_cast<char>(0xFF), static_cast<char>(config.ppsBits)};
    if (config.ppsBits != 0 && config.inverted && !SendAll(fd, raised, 2)) return;
    for (;; seconds++) {
        if (!WaitUntil(fd, began + (seconds - kSecondsAhead) * kNsPerSecond)) break;
        std::string burst;
        for (const std::string& type : config.sentences) {
            char text[timeservice::kNmeaBufferSize];
            timeservice::FormatNmeaSentence(config.talker.c_str(), type.c_str(), stated + seconds,
                                            true, false, text);
            burst += text;
        }
        const std::string second = CableSecond(config, burst);
        if (second.empty()) {
            printf("caller %s not served: the sentences take more than a second at %ld bit/s\n",
                   who, config.cableRate);
            return;
        }
        if (!SendAll(fd, second.data(), second.size())) {
            ending = "stopped taking data";
            break;
        }
    }
    printf("caller %s %s after %ld seconds sent\n", who, ending, seconds);
}

// A GPS receiver behind DOSBox's null-modem cable: the pulse through its
// escape, then the sentences, every second until the caller goes.
void ServeNmea(int fd, const Config& config, const char* who) {
    constexpr int64_t kMs = kNsPerSecond / 1000;
    if (config.cableRate != 0) {
        ServeNmeaByCable(fd, config, who);
        return;
    }
    const char* ending = "hung up";
    long bursts = 0;
    const char raised[2] = {static_cast<char>(0xFF), static_cast<char>(config.ppsBits)};
    const char lowered[2] = {static_cast<char>(0xFF), 0};
    const char* lead = config.inverted ? lowered : raised;
    const char* trail = config.inverted ? raised : lowered;
    // Inverted, the line rests raised between pulses.
    if (config.ppsBits != 0 && config.inverted && !SendAll(fd, trail, 2)) return;
    const bool pulse = config.ppsBits != 0;
    // A pulse longer than the wait for the sentences ends after them.
    const bool endsFirst = config.widthMs < config.offsetMs;
    for (int64_t second = NowNs() / kNsPerSecond + 1;; second++) {
        const int64_t at = second * kNsPerSecond;
        if (!WaitUntil(fd, at)) break;
        if (pulse && !SendAll(fd, lead, 2)) break;
        if (pulse && endsFirst &&
            (!WaitUntil(fd, at + config.widthMs * kMs) || !SendAll(fd, trail, 2))) {
            break;
        }
        if (!WaitUntil(fd, at + config.offsetMs * kMs)) break;
        const int64_t stated = config.fixedStart ? config.start + bursts : second;
        std::string burst;
        for (const std::string& type : config.sentences) {
            char text[timeservice::kNmeaBufferSize];
            timeservice::FormatNmeaSentence(config.talker.c_str(), type.c_str(), stated, true,
                                            false, text);
            burst += text;
        }
        if (!SendAll(fd, burst.data(), burst.size())) {
            ending = "stopped taking data";
            break;
        }
        if (pulse && !endsFirst &&
            (!WaitUntil(fd, at + config.widthMs * kMs) || !SendAll(fd, trail, 2))) {
            break;
        }
        bursts++;
    }
    printf("caller %s %s after %ld seconds\n", who, ending, bursts);
}

// Serves one caller until it hangs up, a send fails or the drop is due;
// says which on the console.
void Serve(int fd, const Config& config, const char* who) {
    const int one = 1;
    // Without this the kernel may hold back a small write until the previous one is acknowledged,
    // which would delay a marker that has to leave on its second.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A caller that stops reading must not hold the service for ever.
    const timeval sendLimit = {5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    if (config.code == Code::Nmea) {
        ServeNmea(fd, config, who);
        return;
    }
    if (config.code != Code::Classic) {
        ServeNist(fd, config, who);
        return;
    }

    // The generator below uses shifts and exclusive ors, which turn 0 into 0 for ever; setting the
    // low bit keeps the starting value from being zero.
    uint32_t noise = static_cast<uint32_t>(NowNs()) | 1u;
    int64_t previous = INT64_MIN;
    long lines = 0;
    const char* ending = "hung up";
    for (;;) {
        // The next second whose line can still go out a whole lead ahead.
        int64_t second = (NowNs() + kLeadNs + kNsPerSecond - 1) / kNsPerSecond;
        // Without a marker the loop comes back right after sending: the line for second 10 leaves
        // at 9.5, and at exactly 9.5 the formula gives 10 again, so it is moved to 11. The same
        // step avoids repeating a second after the clock is set back. After a slow send the
        // formula skips ahead instead: at 12.7 it gives 14.
        if (second <= previous) second = previous + 1;
        previous = second;
        if (!WaitUntil(fd, second * kNsPerSecond - kLeadNs)) break;

        char line[timeservice::kLineLength + 1];
        timeservice::FormatTimeLine(config.fixedStart ? config.start + lines : second, line);
        if (lines == config.dropAfter) {
            SendAll(fd, line, timeservice::kLineLength / 2);
            WaitUntil(fd, second * kNsPerSecond);
            ending = "dropped";
            break;
        }
        if (config.garbage) {
            // Overwrites the formatted line in place, so the noise has the length and the timing
            // of a real line.
            for (int i = 0; i < timeservice::kLineLength; i++) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                line[i] = static_cast<char>(noise);
            }
        }
        if (!SendAll(fd, line, timeservice::kLineLength)) {
            ending = "stopped taking data";
            break;
        }
        lines++;
        // Goes straight on to the next second, leaving this one without its marker.
        if (config.garbage || config.noMarker) continue;
        if (!WaitUntil(fd, second * kNsPerSecond)) break;
        if (!SendAll(fd, timeservice::kMarkerLine, timeservice::kMarkerLength)) {
            ending = "stopped taking data";
            break;
        }
    }
    printf("caller %s %s after %ld lines\n", who, ending, lines);
}

}  // namespace

int main(int argc, char** argv) {
    // Output to a pipe or file would otherwise be held in a full buffer, and a program waiting for
    // the "listening on" line would not see it in time.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Config config;
    const int status = ParseCommandLine(argc, argv, &config);
    if (status >= 0) return status;
    // SendAll already suppresses the signal for its own sends; this also covers console output
    // written to a closed pipe.
    signal(SIGPIPE, SIG_IGN);

    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(config.port));
    // The result needs no check: ParseCommandLine has accepted the text with the same function,
    // and the default is valid.
    inet_pton(AF_INET, config.bind.c_str(), &address.sin_addr);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    // SO_REUSEADDR allows a restart on the same port while connections of the previous run are
    // still winding down. The chain stops at the first failure, so errno below belongs to the call
    // that failed.
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 8) != 0) {
        fprintf(stderr, "horalink-timeservice: cannot listen on %s port %ld: %s\n",
                config.bind.c_str(), config.port, strerror(errno));
        return 1;
    }
    socklen_t length = sizeof address;
    // Replaces the requested port with the one actually bound, which differs when port 0 was asked
    // for.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    printf("listening on %s:%u\n", config.bind.c_str(), ntohs(address.sin_port));

    for (;;) {
        sockaddr_in peer = {};
        socklen_t peerLength = sizeof peer;
        const int fd = accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory: wait for it to pass.
            fprintf(stderr, "horalink-timeservice: accept: %s\n", strerror(errno));
            // The waiting connection would make accept fail again at once, so without the pause
            // this loop would spin and flood the console.
            sleep(1);
            continue;
        }
        // The longest text is 15 characters of address, a colon, 5 digits and the terminator, 22
        // bytes in the 24 available.
        char who[INET_ADDRSTRLEN + 8];
        char host[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
        snprintf(who, sizeof who, "%s:%u", host, ntohs(peer.sin_port));
        printf("caller %s connected\n", who);
        Serve(fd, config, who);
        close(fd);
        // Any end of the call counts, a failed send included; callers still in the queue are not
        // served.
        if (config.once) return 0;
    }
}
