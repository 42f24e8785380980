// The TCP time service, run as the real executable on a loopback port and
// called as an emulated modem would call it. It follows the host's clock, so
// its calls take real seconds: they all run at once, about two seconds.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "timecode/nistline.h"
#include "timecode/nmeasentence.h"
#include "timecode/serviceline.h"

// Starts the time service program as a child process, calls it over loopback TCP and compares the
// bytes it sends, its log and its exit status with lines built by the timecode formatters. Process
// spawns the server and learns its port from the first line it prints; Connect and ReadSome then
// play the caller, and closing the socket is the hang-up that the server logs. Place takes one
// table row through that whole sequence with a server of its own, so rows share nothing and can
// run at the same time. Where kStart is used, the start time on the command line has to name the
// same second.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Reads what the pipe or socket gives until `want` bytes, its end, or the
// deadline; true when it ended.
bool ReadSome(int fd, std::string* into, size_t want, Clock::time_point deadline) {
    // False covers two cases, `want` reached and time run out, so callers that must tell them
    // apart look at the size or the clock afterwards. When the last wanted byte is also the last
    // before a close, the result is still false, because the end is seen only by a further read.
    while (into->size() < want) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast drops fractions, so with less than a millisecond left the count is 0 and the
        // wait ends here instead of spinning on polls of zero length.
        if (left.count() <= 0) return false;
        pollfd p = {fd, POLLIN, 0};
        // A timeout and a wait interrupted by a signal both go back to the deadline check at the
        // top, which decides whether to wait again.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        // Never asks for more than is still wanted, so later bytes stay in the pipe or socket for
        // the next call. With 47 wanted and 40 present, 7 are asked for.
        const size_t room =
            want - into->size() < sizeof buffer ? want - into->size() : sizeof buffer;
        const ssize_t n = read(fd, buffer, room);
        // A connection reset counts as ended, just like an orderly close; only an interrupted read
        // is tried again.
        if (n == 0 || (n < 0 && errno != EINTR)) return true;
        if (n > 0) into->append(buffer, static_cast<size_t>(n));
    }
    return false;
}

// The executable with its standard output and error on pipes.
class Process {
public:
    explicit Process(const std::vector<std::string>& args) {
        int out[2], err[2];
        // On failure the members keep their -1 values, so the destructor has nothing to kill or
        // close.
        if (pipe(out) != 0 || pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // The child has no use for the reading ends; its writing ends have already been copied to
        // descriptors 1 and 2.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv;
        std::string exe = HORALINK_TIMESERVICE_EXE;
        argv.push_back(&exe[0]);
        // argv takes pointers to writable characters, so the strings are copied. The copy is
        // complete before the first pointer is taken and must live until posix_spawn returns.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            // The value of pid_ is unspecified after a failed spawn; -1 keeps the destructor from
            // signalling some other process.
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // While the parent held a writing end itself, reading the pipe could never reach its end,
        // and Finish would wait until its deadline.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Process() {
        if (pid_ > 0) {
            // The kill alone would leave a zombie, so the child is also waited for. Finish sets
            // pid_ to -1, which skips this block for a child already collected.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }

    // The port from "listening on 127.0.0.1:PORT"; 0 when it never came.
    int Port() {
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        // Asks for one byte more than it has each time, so it stops right at the line end and
        // leaves later log text in the pipe. ReadSome also gives false at the deadline, hence the
        // second look at the clock.
        while (out.find('\n') == std::string::npos) {
            if (ReadSome(out_, &out, out.size() + 1, deadline) || Clock::now() >= deadline) {
                return 0;
            }
        }
        const std::string prefix = "listening on 127.0.0.1:";
        if (out.compare(0, prefix.size(), prefix) != 0) return 0;
        return atoi(out.c_str() + prefix.size());
    }

    // Reads its output until `text` has come `count` times; false at the deadline.
    bool AwaitOutput(const std::string& text, int count, int seconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            int seen = 0;
            // Counts from the start of `out` again after each new byte, so text that arrived
            // during an earlier call counts too. `count` is therefore a total for the life of the
            // process, not a number of new occurrences.
            for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) {
                seen++;
            }
            if (seen >= count) return true;
            if (ReadSome(out_, &out, out.size() + 1, deadline) || Clock::now() >= deadline) {
                return false;
            }
        }
    }

    // With WNOHANG, waitpid gives 0 as long as the child has not ended.
    bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    // Collects the rest of the output and the exit status; -1 when it is
    // still running after `seconds`, and then it is killed.
    int Finish(int seconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        // One deadline covers both pipes. Standard output is read to its end first, so what the
        // child writes to standard error has to fit in the pipe until then.
        const bool ended =
            ReadSome(out_, &out, SIZE_MAX, deadline) && ReadSome(err_, &err, SIZE_MAX, deadline);
        if (!ended) kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        // The child has been collected and its pid may be given to another process, so the
        // destructor must not signal it. For the same reason Finish is called once per process.
        pid_ = -1;
        // A child ended by a signal has no exit status and gives -1 as well.
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string out, err;

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
};

// Gives a connected socket that the caller has to close, or -1 when the connection fails.
int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string Line(int64_t utc) {
    // The extra byte holds the terminating zero that the conversion to std::string relies on.
    char text[timeservice::kLineLength + 1];
    timeservice::FormatTimeLine(utc, text);
    return text;
}

// The same second as the "1995-10-10 15:45:00" handed to the server with --start.
const int64_t kStart = timeservice::UtcFromFields(1995, 10, 10, 15, 45, 0);

// Place and the test look into `args` by position: "--once" has to be the last argument and
// "--garbage" the first, and the list may not be empty.
struct Call {
    const char* name;
    std::vector<std::string> args;  // beside --port 0
    bool resetCallerFirst;          // a first caller takes a line, then resets the connection
    size_t want;                    // bytes to take before hanging up
    std::string expected;           // what arrives; empty: checked by the test below
    bool serverCloses;              // the server closes the connection after that
};

// What one call left behind, gathered on a worker thread and checked on the test's own thread. A
// port of 0 means that the server never announced itself and the other fields hold their defaults.
struct Outcome {
    int port = 0;
    std::string bytes;
    bool closedByServer = false;
    bool firstCallerGotALine = true;
    int64_t hostUtcAtEnd = 0;
    bool endLogged = false;  // the server said how each call ended
    bool running = false;    // still serving after the calls (without --once)
    int status = -1;         // exit status (with --once)
    std::string out, err;
};

Outcome Place(const Call& call) {
    Outcome o;
    // Port 0 lets the system pick a free port, so servers running side by side do not collide.
    std::vector<std::string> args = {"--port", "0"};
    args.insert(args.end(), call.args.begin(), call.args.end());
    Process server(args);
    o.port = server.Port();
    if (o.port == 0) return o;
    // Generous: the suite may run beside DOSBox sessions on a loaded machine.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    if (call.resetCallerFirst) {
        const int first = Connect(o.port);
        std::string line;
        // Waits for a whole line first, so the reset hits a call that is being served and not one
        // still being accepted.
        ReadSome(first, &line, timeservice::kLineLength, deadline);
        o.firstCallerGotALine = line.size() == timeservice::kLineLength;
        // Lingering for zero seconds makes close() send a reset instead of an orderly end, as from
        // a caller that vanished.
        const linger abort = {1, 0};
        setsockopt(first, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(first);
    }
    const int fd = Connect(o.port);
    // What an escape and hang-up attempt passes through a busy modem.
    send(fd, "+++", 3, MSG_NOSIGNAL);
    send(fd, "ATH\r", 4, MSG_NOSIGNAL);
    o.closedByServer = ReadSome(fd, &o.bytes, call.want, deadline);
    // The dropping rows want 100 bytes but expect 36 and 11, so their first read normally runs
    // into the close. This second read serves a row whose `want` equals what it expects; a stray
    // byte is added to the result and fails the comparison.
    if (!o.closedByServer && call.serverCloses) {
        std::string more;
        o.closedByServer = ReadSome(fd, &more, 1, deadline);
        o.bytes += more;
    }
    // Taken right after the last byte, before the waits below, because the host clock row compares
    // its line with this second.
    o.hostUtcAtEnd = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The hang-up has to come before the wait for the log: a server that does not drop the call
    // itself reports its end only once the caller is gone.
    close(fd);
    // A caller that reset its connection is logged as hung up too, so that row waits for two such
    // lines.
    o.endLogged = server.AwaitOutput(call.serverCloses ? " dropped after " : " hung up after ",
                                     call.resetCallerFirst ? 2 : 1, 5);
    if (call.args.back() == "--once") {
        o.status = server.Finish(5);
    } else {
        o.running = server.Running();
    }
    // Copied after Finish, which collects the rest of the output, and before the server object is
    // destroyed.
    o.out = server.out;
    o.err = server.err;
    return o;
}

TEST(TimeServer, ServesCallersOnLoopback) {
    const std::string start = "1995-10-10 15:45:00";
    const std::string l0 = Line(kStart), l1 = Line(kStart + 1);
    // A line has 22 bytes and a marker 3: 47 is line, marker, line; 44 is two lines; 25 is a line
    // with its marker. Rows where the caller hangs up want exactly what they expect, while
    // dropping rows want more, so that the read meets the close. A dropped line is cut after 11
    // bytes. Both spellings, "--start X" and "--start=X", occur on purpose-built rows.
    const Call calls[] = {
        {"fixed start", {"--start", start, "--once"}, false, 47, l0 + "*\r\n" + l1, false},
        {"no marker", {"--start", start, "--no-marker", "--once"}, false, 44, l0 + l1, false},
        {"drop after a line",
         {"--start=" + start, "--drop-after", "1", "--once"},
         false,
         100,
         l0 + "*\r\n" + l0.substr(0, 11),
         true},
        {"drop at once",
         {"--start", start, "--drop-after=0", "--once"},
         false,
         100,
         l0.substr(0, 11),
         true},
        {"garbage", {"--garbage", "--once"}, false, 44, "", false},
        {"host clock", {"--once"}, false, 25, "", false},
        {"after a caller that vanished", {"--start", start}, true, 25, l0 + "*\r\n", false},
    };
    std::vector<std::future<Outcome>> running;
    // The async policy gives each row its own thread; with the default policy the calls could be
    // put off until get() and run one after another. std::async copies the row for its thread.
    for (const Call& call : calls) running.push_back(std::async(std::launch::async, Place, call));

    for (size_t i = 0; i < running.size(); i++) {
        const Call& call = calls[i];
        SCOPED_TRACE(call.name);
        const Outcome o = running[i].get();
        ASSERT_NE(o.port, 0) << o.err;
        EXPECT_EQ(o.closedByServer, call.serverCloses);
        EXPECT_TRUE(o.firstCallerGotALine);
        EXPECT_EQ(o.err, "");
        if (!call.expected.empty()) {
            // An exact comparison, so a missing marker, an extra byte or a wrong second all show.
            EXPECT_EQ(o.bytes, call.expected);
        } else if (call.args[0] == "--garbage") {
            EXPECT_EQ(o.bytes.size(), 44u);
            EXPECT_EQ(o.bytes.find("UTC"), std::string::npos);
            // Two bursts in a row must differ, so a fixed filler text would not pass as garbage.
            EXPECT_NE(o.bytes.substr(0, 22), o.bytes.substr(22));
        } else {
            // The line of the second just marked, on the host's UTC clock.
            ASSERT_EQ(o.bytes.size(), 25u);
            EXPECT_EQ(o.bytes.substr(22), "*\r\n");
            bool found = false;
            // The caller may read the marker a little after its second began, so neighbouring
            // seconds are accepted too: with the host at 100, the lines for 98 to 101 pass.
            for (int64_t t = o.hostUtcAtEnd - 2; t <= o.hostUtcAtEnd + 1; t++) {
                found |= o.bytes.substr(0, 22) == Line(t);
            }
            EXPECT_TRUE(found) << o.bytes << " host " << Line(o.hostUtcAtEnd);
        }
        EXPECT_TRUE(o.endLogged) << o.out;
        if (call.args.back() == "--once") {
            EXPECT_EQ(o.status, 0) << "--once ends after the caller";
        } else {
            EXPECT_TRUE(o.running) << "serves on after its callers";
        }
    }
}

// The advance is in tenths of a millisecond: 450 stands for 45.0 ms.
std::string NistLine(int64_t utc, int advanceTenths, bool daytime) {
    char text[timeservice::kNistLineLength + 1];
    timeservice::FormatNistLine(utc, advanceTenths, daytime, text);
    return text;
}

// ACTS: the header, lines with the 45 ms advance and "*" until three OTMs
// have come back, then the measured advance (loopback: under a few ms) and
// "#". Daytime: one line, then the server closes.
TEST(TimeServer, SpeaksNistsCodes) {
    auto acts = std::async(std::launch::async, [] {
        Process server(
            {"--port", "0", "--code", "nist", "--start", "1995-10-10 15:45:00", "--once"});
        std::string got;
        const int port = server.Port();
        if (port == 0) return got;
        const int fd = Connect(port);
        const auto deadline = Clock::now() + std::chrono::seconds(12);
        // The first test is true until a "#" has come, so size() - 2 is not evaluated on an empty
        // string. After the "#" the loop goes on to the end of that line.
        while (got.find('#') == std::string::npos || got.compare(got.size() - 2, 2, "\r\n") != 0) {
            const size_t before = got.size();
            // Reads single bytes so that each marker can go back the moment it arrives; time spent
            // collecting more bytes would count in the delay the server measures.
            if (ReadSome(fd, &got, before + 1, deadline) || Clock::now() >= deadline) break;
            const char c = got.back();
            // When the loop gets here a byte has just been added, so back() is that byte and not
            // an older marker.
            if (c == '*' || c == '#') send(fd, &c, 1, MSG_NOSIGNAL);
        }
        close(fd);
        server.AwaitOutput(" (echo)\n", 1, 5);
        // Call and log travel in one string, split by "--", because the thread returns a single
        // value; a server without a port returns an empty string.
        return got + "\n--\n" + server.out;
    });
    auto daytime = std::async(std::launch::async, [] {
        Process server({"--port", "0", "--code", "daytime", "--start", "1995-10-10 15:45:00"});
        std::string got;
        const int port = server.Port();
        if (port == 0) return got;
        const int fd = Connect(port);
        // No length is set, so only the server's close or the deadline ends the read; `closed`
        // tells which.
        const bool closed = ReadSome(fd, &got, SIZE_MAX, Clock::now() + std::chrono::seconds(5));
        close(fd);
        server.AwaitOutput(" served after 1 lines, advance 45.0 ms\n", 1, 5);
        return got + (closed ? "<closed>" : "<open>") + "\n--\n" + server.out;
    });

    const std::string a = acts.get();
    const std::string header = timeservice::kActsHeader;
    ASSERT_EQ(a.compare(0, header.size(), header), 0) << a;
    size_t at = header.size();
    for (int k = 0; k < 3; k++) {
        // Three echoes are needed before the advance changes, so the first three lines still carry
        // 45.0 ms.
        const std::string line = NistLine(kStart + k, 450, false) + "*\r\n";
        ASSERT_EQ(a.compare(at, line.size(), line), 0) << k << ": " << a;
        at += line.size();
    }
    // The first 33 characters come before the advance field, whose measured value cannot be
    // predicted; they are compared exactly and the field is parsed below.
    const std::string calibrated = NistLine(kStart + 3, 0, false).substr(0, 33);
    ASSERT_EQ(a.compare(at, calibrated.size(), calibrated), 0) << a;
    // Three characters of whole milliseconds, a point, one digit of tenths: "012.3" gives 12 * 10
    // + 3 = 123. The limit of 50 is thus 5.0 ms.
    const int advanceTenths = std::stoi(a.substr(at + 33, 3)) * 10 + (a[at + 37] - '0');
    EXPECT_LT(advanceTenths, 50) << "loopback takes well under 5 ms each way: " << a;
    // The last "\n" belongs to the separator added after the call, so this also shows that nothing
    // followed the line's CR LF.
    EXPECT_EQ(a.substr(at + 38, 15), " UTC(NIST) #\r\n\n") << a;
    EXPECT_NE(a.find(" (echo)\n"), std::string::npos) << a;

    const std::string d = daytime.get();
    // Cuts the log off at the separator; what remains is the whole connection, with the line break
    // the server sends ahead of its line.
    EXPECT_EQ(d.substr(0, d.find("\n--\n")), "\n" + NistLine(kStart, 450, true) + "*\n<closed>");
    EXPECT_NE(d.find("served after 1 lines, advance 45.0 ms\n"), std::string::npos) << d;
}

// A GPS receiver: each second the pulse through the null-modem cable's
// escape (0xFF with DSR's bit, then 0xFF 0), then its sentences.
TEST(TimeServer, PlaysAGpsReceiverBehindTheNullModemCable) {
    Process server({"--port", "0", "--code", "nmea", "--start", "2027-03-14 15:30:00",
                    "--sentences", "RMC,ZDA", "--talker", "GN", "--once"});
    const int port = server.Port();
    ASSERT_NE(port, 0);
    const int fd = Connect(port);
    // DOSBox tells its lines on connecting; the receiver takes no notice.
    const char lines[2] = {static_cast<char>(0xFF), 3};
    send(fd, lines, 2, MSG_NOSIGNAL);
    auto second = [](int64_t utc) {
        std::string s = "\xff\x02\xff";
        // Added as a character, because a zero byte inside the literal would end the string there.
        s += '\0';
        char text[timeservice::kNmeaBufferSize];
        for (const char* type : {"RMC", "ZDA"}) {
            timeservice::FormatNmeaSentence("GN", type, utc, true, false, text);
            s += text;
        }
        return s;
    };
    const int64_t start = timeservice::UtcFromFields(2027, 3, 14, 15, 30, 0);
    // Two full seconds, compared byte for byte, so the pulse has to come ahead of both sentences
    // and the sentences in the order asked for.
    const std::string want = second(start) + second(start + 1);
    std::string got;
    ReadSome(fd, &got, want.size(), Clock::now() + std::chrono::seconds(5));
    close(fd);
    EXPECT_EQ(got, want);
    server.AwaitOutput(" seconds\n", 1, 5);
    EXPECT_NE(server.out.find("hung up after 2 seconds\n"), std::string::npos) << server.out;
}

// Timed by DOSBox's cable, which takes an escape each emulated millisecond
// and looks again 0.9 byte times after a data byte: each second --width ms
// of the pulse, the sentences from --offset on with a byte and an escape in
// the milliseconds a byte takes (2 at 4,800 bit/s, 1 at 9,600), the lines at
// rest to the end of the second. Inverted, the line rests raised from the
// call on; a pulse that ends in the sentences ends on a millisecond of its
// own, the byte that would still be going then held back for it (at 151 ms,
// after 25 bytes from 100 ms on). The stream goes out seconds ahead of the
// cable. Sentences that would not end within their second are not served.
TEST(TimeServer, TimesAGpsReceiverByDosBoxsCable) {
    struct Case {
        const char* rate;
        const char* pps;
        char high;
        int msPerByte;
        bool inverted;
        int width;
        int inPulse;  // bytes whose escape still holds the pulse
    };
    for (const Case& c :
         {Case{"4800", "dsr", 2, 2, false, 20, 0}, Case{"9600", "cts", 1, 1, false, 20, 0},
          Case{"4800", "dsr", 2, 2, true, 151, 25}}) {
        SCOPED_TRACE(std::string(c.rate) + (c.inverted ? " inverted" : ""));
        std::vector<std::string> args = {
            "--port",       "0",    "--code",   "nmea", "--start", "2027-03-14 15:30:00",
            "--sentences",  "RMC",  "--offset", "100",  "--pps",   c.pps,
            "--cable-rate", c.rate, "--once"};
        if (c.inverted) {
            args.insert(args.end(), {"--inverted", "--width", std::to_string(c.width)});
        }
        Process server(args);
        const int port = server.Port();
        ASSERT_NE(port, 0);
        const int fd = Connect(port);
        const std::string low("\xff\0", 2);
        const std::string high = {'\xff', c.high};
        const std::string& pulse = c.inverted ? low : high;
        const std::string& rest = c.inverted ? high : low;
        auto second = [&](int64_t utc) {
            char text[timeservice::kNmeaBufferSize];
            timeservice::FormatNmeaSentence("GP", "RMC", utc, true, false, text);
            std::string s;
            int ms = 0;
            for (; ms < 100; ms++) s += ms < c.width ? pulse : rest;
            const char* t = text;
            for (int i = 0; i < c.inPulse; i++, t++, ms += c.msPerByte) s += *t + pulse;
            if (c.width >= 100) {
                for (; ms < c.width; ms++) s += pulse;
                s += rest;
                ms++;
            }
            for (; *t != '\0'; t++, ms += c.msPerByte) s += *t + rest;
            for (; ms < 1000; ms++) s += rest;
            return s;
        };
        const int64_t start = timeservice::UtcFromFields(2027, 3, 14, 15, 30, 0);
        const std::string want =
            (c.inverted ? high : std::string()) + second(start) + second(start + 1);
        std::string got;
        ReadSome(fd, &got, want.size(), Clock::now() + std::chrono::seconds(5));
        // Hung up with the stream sent ahead still unread: closed at once,
        // the socket would reset the service's sends as well.
        shutdown(fd, SHUT_WR);
        server.AwaitOutput(" seconds sent\n", 1, 5);
        close(fd);
        EXPECT_EQ(got, want);
        EXPECT_NE(server.out.find(" hung up after "), std::string::npos) << server.out;
    }

    // RMC and GGA, 142 bytes of 8 ms at 1,200 bit/s.
    Process slow({"--port", "0", "--code", "nmea", "--cable-rate", "1200", "--once"});
    const int port = slow.Port();
    ASSERT_NE(port, 0);
    const int fd = Connect(port);
    std::string got;
    EXPECT_TRUE(ReadSome(fd, &got, SIZE_MAX, Clock::now() + std::chrono::seconds(5)));
    close(fd);
    EXPECT_EQ(got, "");
    slow.AwaitOutput(" bit/s\n", 1, 5);
    EXPECT_NE(slow.out.find(" not served: the sentences take more than a second at 1200 bit/s\n"),
              std::string::npos)
        << slow.out;
}

// Inverted, as behind a MAX232: the line raised at the call, lowered on
// the second and raised again --width ms later; a pulse longer than the
// wait for the sentences ends after them.
TEST(TimeServer, PlaysAnInvertedPulse) {
    struct Case {
        const char* width;
        bool endsFirst;
    } cases[] = {{"20", true}, {"100", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Process server({"--port", "0", "--code", "nmea", "--start", "2027-03-14 15:30:00",
                        "--sentences", "RMC", "--inverted", "--width", c.width, "--once"});
        const int port = server.Port();
        ASSERT_NE(port, 0);
        const int fd = Connect(port);
        const std::string raised = "\xff\x02";
        const std::string lowered = std::string("\xff") + '\0';
        auto second = [&](int64_t utc) {
            char text[timeservice::kNmeaBufferSize];
            timeservice::FormatNmeaSentence("GP", "RMC", utc, true, false, text);
            return c.endsFirst ? lowered + raised + text : lowered + text + raised;
        };
        const int64_t start = timeservice::UtcFromFields(2027, 3, 14, 15, 30, 0);
        const std::string want = raised + second(start) + second(start + 1);
        std::string got;
        ReadSome(fd, &got, want.size(), Clock::now() + std::chrono::seconds(5));
        close(fd);
        EXPECT_EQ(got, want);
        server.AwaitOutput(" seconds\n", 1, 5);
    }
}

// Status 2 is for a command line that cannot be used, 1 for a valid one whose socket cannot be
// opened.
struct BadStart {
    std::vector<std::string> args;
    int status;
    const char* message;  // on standard error
};

TEST(TimeServer, CommandLineErrorsAreExplained) {
    const BadStart cases[] = {
        {{"--port", "65536"}, 2, "--port needs a number from 0 to 65535, not 65536"},
        {{"--port", "12a"}, 2, "--port needs a number"},
        {{"--port", "-1"}, 2, "--port needs a number"},
        {{"--port"}, 2, "missing value for --port"},
        {{"--start", "1995-02-29 00:00:00"}, 2, "--start needs \"YYYY-MM-DD HH:MM:SS\""},
        {{"--start=1995-10-10"}, 2, "--start needs"},
        {{"--drop-after", "-1"}, 2, "--drop-after needs a count of lines, not -1"},
        {{"--drop-after", ""}, 2, "--drop-after needs"},
        {{"--bind", "localhost"}, 2, "--bind needs an IPv4 address"},
        {{"--once=yes"}, 2, "no value expected for --once"},
        {{"--frobnicate"}, 2, "unknown option --frobnicate"},
        {{"--code", "acts"}, 2, "--code needs classic, nist, daytime or nmea, not acts"},
        {{"--pps", "dcd"}, 2, "--pps needs dsr, cts or none, not dcd"},
        {{"--offset", "20"}, 2, "--offset needs milliseconds from 21 to 900, not 20"},
        {{"--width", "0"}, 2, "--width needs milliseconds from 1 to 500, not 0"},
        {{"--width", "501"}, 2, "--width needs milliseconds from 1 to 500, not 501"},
        {{"--sentences", "RMC,GSV"}, 2, "--sentences needs RMC, GGA or ZDA, not RMC,GSV"},
        {{"--sentences", ""}, 2, "--sentences needs"},
        {{"--talker", "gp"}, 2, "--talker needs two capital letters, not gp"},
        // 300 bit/s: a byte time the cable's looks fall on exactly.
        {{"--cable-rate", "300"},
         2,
         "--cable-rate needs a rate from 1200 to 115200 bit/s, not 300"},
        {{"--cable-rate", "1800"}, 2, "--cable-rate needs a rate"},
        {{"--cable-rate", "5000"}, 2, "--cable-rate needs a rate"},
        {{"--cable-rate", "230400"}, 2, "--cable-rate needs a rate"},
        {{"extra"}, 2, "unknown option extra"},
        // Not an address of this host: the socket cannot be bound.
        {{"--bind", "192.0.2.1", "--port", "0"}, 1, "cannot listen on 192.0.2.1 port 0"},
    };
    for (const BadStart& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Process p(c.args);
        EXPECT_EQ(p.Finish(3), c.status);
        EXPECT_NE(p.err.find(c.message), std::string::npos) << p.err;
        EXPECT_EQ(p.out, "");
    }
}

TEST(TimeServer, PortInUseIsReported) {
    // Stays in scope to the end of the test, so it still holds the port when the second server
    // asks for it.
    Process first({"--port", "0"});
    const int port = first.Port();
    ASSERT_NE(port, 0);
    Process second({"--port", std::to_string(port)});
    EXPECT_EQ(second.Finish(3), 1);
    EXPECT_NE(second.err.find("cannot listen on 127.0.0.1 port " + std::to_string(port)),
              std::string::npos)
        << second.err;
}

TEST(TimeServer, HelpNamesEveryOption) {
    Process p({"--help"});
    EXPECT_EQ(p.Finish(3), 0);
    const std::string usage = "Usage: horalink-timeservice [options]\n";
    EXPECT_EQ(p.out.compare(0, usage.size(), usage), 0) << p.out;
    for (const char* option :
         {"--code", "--bind", "--port", "--start", "--no-marker", "--drop-after", "--garbage",
          "--once", "--help", "--pps", "--offset", "--width", "--inverted", "--sentences",
          "--talker", "--cable-rate"}) {
        EXPECT_NE(p.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(p.err, "");
}

}  // namespace
