// The simulated time service against a fake modem: what it hands over, when.
#include "platform/sim/timeservice.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using sim::TimeMark;
using sim::TimeService;
using sim::TimeServiceOptions;

// Runs the simulated time service in virtual time against a fake phone line and compares each byte
// it hands over, and the cycle at which it does so, with tables. RunUntil asks the service for its
// next event, sets the line's clock to it and lets the service advance; the service then sends
// through FakeLine, which stamps the bytes with that clock. The clock therefore has to move before
// Advance is called. The fault table feeds two parameterised tests, one for exact bytes and times
// and one for the marker prediction; the tests after them cover year end, garbage, caller input,
// hang-up and late advances.
constexpr uint64_t C = sim::kCyclesPerSecond;
constexpr uint64_t A = 7 * C + 12345;  // when the call is answered

// The modem side of the call: bytes handed over at the same moment form
// one burst.
class FakeLine : public sim::CallLine {
public:
    struct Burst {
        uint64_t at;
        std::string bytes;
        // Lets gtest compare whole vectors of bursts, times included.
        bool operator==(const Burst& o) const { return at == o.at && bytes == o.bytes; }
    };
    std::vector<Burst> bursts;
    uint64_t now = 0;
    int drops = 0;
    uint64_t droppedAt = 0;

    void SendToCaller(uint8_t byte) override {
        // Only noted, not refused, so that a service that keeps sending after its drop is caught
        // by the test.
        if (drops > 0) sentAfterDrop = true;
        // Bytes sent at different moments never share a burst, even when the text would run on;
        // bytes sent at the same moment always do, which is how a glued marker shows up.
        if (bursts.empty() || bursts.back().at != now) bursts.push_back({now, ""});
        bursts.back().bytes.push_back(static_cast<char>(byte));
    }
    // Claims an empty queue at all times, so the service never sees a backlog on this line.
    size_t PendingToCaller() const override { return 0; }
    void Drop() override {
        drops++;
        droppedAt = now;
    }
    uint64_t Now() const override { return now; }
    bool sentAfterDrop = false;
};

// gtest calls this for a failed comparison. Times are shown relative to A, as the tables write
// them, and control and high bytes as escapes.
void PrintTo(const FakeLine::Burst& b, std::ostream* os) {
    *os << "{A+" << (b.at - A) << ", \"";
    for (char c : b.bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r') {
            *os << "\\r";
        } else if (c == '\n') {
            *os << "\\n";
        } else if (u < 0x20 || u >= 0x7f) {
            *os << "\\x" << std::hex << int(u) << std::dec;
        } else {
            *os << c;
        }
    }
    *os << "\"}";
}

// Moves virtual time from event to event as the modem would, up to `end`.
void RunUntil(TimeService& service, FakeLine& line, uint64_t end) {
    // The bound ends the loop if the service keeps naming the same moment without getting past it.
    for (int guard = 0; guard < 100000; guard++) {
        const uint64_t next = service.NextEvent();
        // An event exactly at `end` still runs, while UINT64_MAX, the answer when nothing is due,
        // always stops the loop.
        if (next > end) break;
        ASSERT_GE(next, line.now) << "events must not go back in time";
        line.now = next;
        service.Advance(next);
    }
    // Brings both clocks to `end` even if the last event came earlier, so a following call starts
    // from there.
    line.now = end;
    service.Advance(end);
}

// Holds for seconds 0 to 59 of the minute in which the default start lies: L(7) is "50000 283
// 154507 UTC\r\n", 22 bytes.
std::string L(int second, const char* end = "\r\n") {
    return "50000 283 1545" + std::string(second < 10 ? "0" : "") + std::to_string(second) +
           " UTC" + end;
}

// Times with the default phase (3/4 s) and lead (1/2 s).
constexpr uint64_t Line0 = A + C / 4, Mark0 = A + 3 * C / 4;
constexpr uint64_t Line1 = Line0 + C, Mark1 = Mark0 + C;
constexpr uint64_t Line2 = Line0 + 2 * C, Mark2 = Mark0 + 2 * C;

struct FaultCase {
    const char* name;
    // Changes the default options into this case's; a lambda without captures converts to this
    // pointer.
    void (*shape)(TimeServiceOptions&);
    // The end is included: something due exactly at A + 3C belongs in the list.
    std::vector<FakeLine::Burst> first3s;  // everything handed over in 3 s
    int drops;
};

const FaultCase kFaults[] = {
    {"plain",
     [](TimeServiceOptions&) {},
     {{Line0, L(0)},
      {Mark0, "*\r\n"},
      {Line1, L(1)},
      {Mark1, "*\r\n"},
      {Line2, L(2)},
      {Mark2, "*\r\n"}},
     0},
    {"no marker",
     [](TimeServiceOptions& o) { o.noMarker = true; },
     {{Line0, L(0)}, {Line1, L(1)}, {Line2, L(2)}},
     0},
    {"every second marker missing",
     [](TimeServiceOptions& o) { o.markerMissingEvery = 2; },
     {{Line0, L(0)}, {Mark0, "*\r\n"}, {Line1, L(1)}, {Line2, L(2)}, {Mark2, "*\r\n"}},
     0},
    {"lines ended by LF alone",
     [](TimeServiceOptions& o) { o.lfOnly = true; },
     {{Line0, L(0, "\n")},
      {Mark0, "*\r\n"},
      {Line1, L(1, "\n")},
      {Mark1, "*\r\n"},
      {Line2, L(2, "\n")},
      {Mark2, "*\r\n"}},
     0},
    {"other marker bytes",
     [](TimeServiceOptions& o) { o.marker = "*\n"; },
     {{Line0, L(0)}, {Mark0, "*\n"}, {Line1, L(1)}, {Mark1, "*\n"}, {Line2, L(2)}, {Mark2, "*\n"}},
     0},
    {"marker glued to its line",
     [](TimeServiceOptions& o) { o.markerGlued = true; },
     {{Line0, L(0) + "*\r\n"}, {Line1, L(1) + "*\r\n"}, {Line2, L(2) + "*\r\n"}},
     0},
    {"bytes after the marker",
     [](TimeServiceOptions& o) { o.afterMarker = "x\r\n"; },
     {{Line0, L(0)},
      {Mark0, "*\r\nx\r\n"},
      {Line1, L(1)},
      {Mark1, "*\r\nx\r\n"},
      {Line2, L(2)},
      {Mark2, "*\r\nx\r\n"}},
     0},
    {"garbage between lines",
     [](TimeServiceOptions& o) { o.betweenLines = "\x80\xff#\r\n"; },
     {{Line0, L(0)},
      {Mark0, "*\r\n"},
      {Mark0 + C / 4, "\x80\xff#\r\n"},
      {Line1, L(1)},
      {Mark1, "*\r\n"},
      {Mark1 + C / 4, "\x80\xff#\r\n"},
      {Line2, L(2)},
      {Mark2, "*\r\n"},
      {Mark2 + C / 4, "\x80\xff#\r\n"}},
     0},
    {"drop mid-line after one line",
     [](TimeServiceOptions& o) { o.dropAfterLines = 1; },
     {{Line0, L(0)}, {Mark0, "*\r\n"}, {Line1, "50000 283 1"}},
     1},
    {"drop mid-line at once",
     [](TimeServiceOptions& o) { o.dropAfterLines = 0; },
     {{Line0, "50000 283 1"}},
     1},
    {"silence", [](TimeServiceOptions& o) { o.silent = true; }, {}, 0},
    {"phase below the lead skips the first second",
     [](TimeServiceOptions& o) { o.phase = C / 5; },
     {{A + 7 * C / 10, L(1)},
      {A + 6 * C / 5, "*\r\n"},
      {A + 17 * C / 10, L(2)},
      {A + 11 * C / 5, "*\r\n"},
      {A + 27 * C / 10, L(3)}},
     0},
    {"line due at the answer itself",
     [](TimeServiceOptions& o) { o.phase = C / 2; },
     {{A, L(0)},
      {A + C / 2, "*\r\n"},
      {A + C, L(1)},
      {A + 3 * C / 2, "*\r\n"},
      {A + 2 * C, L(2)},
      {A + 5 * C / 2, "*\r\n"},
      {A + 3 * C, L(3)}},
     0},
    {"short lead",
     [](TimeServiceOptions& o) { o.lead = C / 100; },
     {{Mark0 - C / 100, L(0)},
      {Mark0, "*\r\n"},
      {Mark1 - C / 100, L(1)},
      {Mark1, "*\r\n"},
      {Mark2 - C / 100, L(2)},
      {Mark2, "*\r\n"}},
     0},
};

// Its name where gtest shows the parameter, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, HandsOverTheseBytesAtTheseTimes) {
    TimeServiceOptions options;
    GetParam().shape(options);
    TimeService service(options);
    FakeLine line;
    line.now = A;
    service.Answered(&line, A);
    RunUntil(service, line, A + 3 * C);

    // Compares times and bytes together, so a burst at the wrong cycle fails even with the right
    // text.
    EXPECT_EQ(line.bursts, GetParam().first3s);
    EXPECT_EQ(line.drops, GetParam().drops);
    EXPECT_FALSE(line.sentAfterDrop);
    EXPECT_EQ(service.dropped, GetParam().drops > 0);
    EXPECT_EQ(service.connected, GetParam().drops == 0);
    // The drop falls where the cut line's marker would have been: with a drop at once, A + C/4 +
    // C/2 = A + 3C/4, which is Mark0.
    if (line.drops > 0) {
        // The cut line has been on its way for the whole lead by then.
        EXPECT_EQ(line.droppedAt, line.bursts.back().at + options.lead);
        EXPECT_EQ(service.NextEvent(), UINT64_MAX);
    }
}

// Over a minute of the call, the markers the helper predicts are exactly
// the ones handed over, each after the line of the second it marks.
TEST_P(Faults, MarkHelperPredictsEveryMarker) {
    TimeServiceOptions options;
    GetParam().shape(options);
    // Over a minute a gap at every third marker replaces the one at every second, and a drop after
    // 1 line moves to 40, so that the prediction is tested over many markers. A drop after 0 lines
    // stays and must give no markers at all.
    options.markerMissingEvery = options.markerMissingEvery == 2 ? 3 : 0;
    if (options.dropAfterLines > 0) options.dropAfterLines = 40;
    TimeService service(options);
    FakeLine line;
    line.now = A;
    service.Answered(&line, A);
    const uint64_t end = A + 60 * C;
    RunUntil(service, line, end);

    std::vector<uint64_t> markerTimes;
    for (const auto& b : line.bursts) {
        // A glued marker sits in its line's burst, so its time is the line's time.
        if (b.bytes.find(options.marker) != std::string::npos) markerTimes.push_back(b.at);
    }
    size_t n = 0;
    TimeMark mark;
    // The index counts markers handed over, not seconds: a missing marker takes no number, and the
    // next one sent gets it.
    for (; service.Mark(static_cast<int>(n), &mark) && mark.markerAt <= end; n++) {
        // Stops before the index runs past the markers seen, in case the helper predicts too many.
        ASSERT_LT(n, markerTimes.size());
        EXPECT_EQ(mark.markerAt, markerTimes[n]) << "marker " << n;
        // The line must come strictly earlier, except for a glued marker, where the added 1 also
        // lets equal times pass.
        EXPECT_LT(mark.lineAt, mark.markerAt + (options.markerGlued ? 1 : 0));
        char text[timeservice::kLineLength + 1];
        timeservice::FormatTimeLine(mark.utc, text);
        std::string expected = text;
        // Removes the CR in front of the LF, the one difference in lines ended by LF alone.
        if (options.lfOnly) expected.erase(expected.size() - 2, 1);
        bool found = false;
        for (const auto& b : line.bursts) {
            // Compares only the start of the burst, since a glued marker follows the line there.
            if (b.at == mark.lineAt) found = b.bytes.compare(0, expected.size(), expected) == 0;
        }
        EXPECT_TRUE(found) << "no line " << text << " before marker " << n;
        // The static helper agrees for a fixed start.
        TimeMark fixed;
        ASSERT_TRUE(sim::TimeServiceMark(options, A, static_cast<int>(n), &fixed));
        EXPECT_EQ(fixed.utc, mark.utc);
        EXPECT_EQ(fixed.markerAt, mark.markerAt);
    }
    // Catches the opposite error, markers handed over that the helper did not predict.
    EXPECT_EQ(n, markerTimes.size());
}

INSTANTIATE_TEST_SUITE_P(TimeService, Faults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so "no marker" becomes "nomarker". Case names must still differ
                             // once the other characters are gone.
                             std::string name;
                             for (const char* p = info.param.name; *p; p++) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // can hold.
                                 if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

TEST(TimeService, MarksFollowTheStartAcrossAYearEnd) {
    TimeServiceOptions options;
    options.startUtc = sim::UtcSeconds(1999, 12, 31, 23, 59, 59);
    TimeService service(options);
    FakeLine line;
    service.Answered(&line, A);
    RunUntil(service, line, A + 2 * C);
    ASSERT_GE(line.bursts.size(), 3u);
    // Day of year and day count both roll over between two lines one second apart. Burst 1 is the
    // marker between them, so the next line is burst 2.
    EXPECT_EQ(line.bursts[0].bytes, "51543 365 235959 UTC\r\n");
    EXPECT_EQ(line.bursts[2].bytes, "51544 001 000000 UTC\r\n");
    TimeMark mark;
    ASSERT_TRUE(service.Mark(1, &mark));
    EXPECT_EQ(mark.utc, sim::UtcSeconds(2000, 1, 1, 0, 0, 0));
    EXPECT_EQ(mark.markerAt, Mark1);
}

TEST(TimeService, GarbageOnlySendsRandomBurstsInsteadOfLines) {
    TimeServiceOptions options;
    options.garbageOnly = true;
    TimeService service(options);
    FakeLine line;
    service.Answered(&line, A);
    RunUntil(service, line, A + 20 * C);
    // One burst a second from A + C/4 on: the twentieth comes at A + 19.25 C, within the 20
    // seconds.
    ASSERT_EQ(line.bursts.size(), 20u);
    bool highBytes = false;
    for (size_t i = 0; i < line.bursts.size(); i++) {
        const auto& b = line.bursts[i];
        EXPECT_EQ(b.at, Line0 + i * C);
        // As long as a real line, and due when one would be, but without the "UTC" or marker that
        // a reader could take for time.
        EXPECT_EQ(b.bytes.size(), 22u);
        EXPECT_EQ(b.bytes.find("UTC"), std::string::npos);
        EXPECT_EQ(b.bytes.find("*\r\n"), std::string::npos);
        if (i > 0) {
            EXPECT_NE(b.bytes, line.bursts[i - 1].bytes);
        }
        for (char c : b.bytes) highBytes |= static_cast<unsigned char>(c) >= 0x80;
    }
    EXPECT_TRUE(highBytes);
    TimeMark mark;
    // No marker is sent in this mode, so there is none to predict.
    EXPECT_FALSE(service.Mark(0, &mark));
}

TEST(TimeService, RecordsWhatTheCallerSendsAndIgnoresIt) {
    // A call in which the caller stays silent is the yardstick for the second one below.
    TimeService plain;
    FakeLine plainLine;
    plain.Answered(&plainLine, A);
    RunUntil(plain, plainLine, A + 3 * C);

    TimeService service;
    FakeLine line;
    service.Answered(&line, A);
    RunUntil(service, line, Line1);
    service.ReceivedFromCaller('+', Line1 + 10);
    service.ReceivedFromCaller('+', Line1 + 20);
    service.ReceivedFromCaller('+', Line1 + 30);
    // A byte above 0x7F must be recorded unchanged, not cut to seven bits.
    service.ReceivedFromCaller(0xC1, Line1 + 40);
    RunUntil(service, line, A + 3 * C);

    // Equal bursts mean that the input changed neither the bytes nor their times.
    EXPECT_EQ(line.bursts, plainLine.bursts);
    EXPECT_EQ(service.ReceivedText(), "+++\xC1");
    ASSERT_EQ(service.received.size(), 4u);
    EXPECT_EQ(service.received[3].at, Line1 + 40);
    EXPECT_EQ(service.SentText(), L(0) + "*\r\n" + L(1) + "*\r\n" + L(2) + "*\r\n");
}

TEST(TimeService, HangUpEndsTheCallAndANewCallStartsAfresh) {
    TimeService service;
    FakeLine first;
    service.Answered(&first, A);
    RunUntil(service, first, Line1 + 1);
    service.CallerHungUp(Line1 + 1);
    EXPECT_FALSE(service.connected);
    EXPECT_TRUE(service.callerHungUp);
    EXPECT_EQ(service.NextEvent(), UINT64_MAX);
    // Keeps running past the hang-up to show that nothing more is handed over.
    RunUntil(service, first, Line1 + 5 * C);
    ASSERT_EQ(first.bursts.size(), 3u);  // line 0, its marker, line 1
    EXPECT_EQ(first.bursts.back().at, Line1);

    const uint64_t again = A + 100 * C;
    FakeLine second;
    second.now = again;
    service.Answered(&second, again);
    EXPECT_EQ(service.calls, 2);
    // The schedule is counted from the new answer, so the first line is due C/4 after it and names
    // second 0 again.
    EXPECT_EQ(service.NextEvent(), again + C / 4);
    RunUntil(service, second, again + C);
    ASSERT_EQ(second.bursts.size(), 2u);
    EXPECT_EQ(second.bursts[0].bytes, L(0));
    TimeMark mark;
    // Mark 0 now belongs to the second call; the first call's times are gone.
    ASSERT_TRUE(service.Mark(0, &mark));
    EXPECT_EQ(mark.markerAt, again + 3 * C / 4);
}

// A modem that advances late hands everything due at once, still in order.
TEST(TimeService, LateAdvanceSendsWhatWasDueInOrder) {
    TimeService service;
    FakeLine line;
    service.Answered(&line, A);
    // Jumps over four events, two lines and two markers, in a single step. FakeLine stamps them
    // all with the same time and joins them into one burst, so the order is checked on the text
    // sent.
    line.now = Mark1 + 1;
    service.Advance(Mark1 + 1);
    EXPECT_EQ(service.SentText(), L(0) + "*\r\n" + L(1) + "*\r\n");
    EXPECT_EQ(service.NextEvent(), Line2);
}

}  // namespace
