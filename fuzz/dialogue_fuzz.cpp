// The modem dialogue on the simulated PC: a command string sent with any
// text and character delay, then the wait for the modem's answer over any
// byte stream, then (on request) the hang-up string.
//
// Input, front to back:
//   flags: 01h DSR on, 02h own response lists, 04h a key press, 08h hang up
//          afterwards, 10h COM2 instead of COM1
//   two bytes: the character delay, brought into -999..9999
//   the command string, NUL-ended (at most 100 characters kept)
//   with 02h: ConnectMsgs and FailMsgs, each NUL-ended
//   with 04h: two bytes, the key's moment in ticks (below 1200)
//   with 08h: the HangUp string, NUL-ended
//   the rest: the modem's bytes (see fuzz::ReadScript)
//
// Each result, each console byte and each byte on the line is checked
// against a reading of the string and window rules written here.
#include <stdint.h>

#include <string>
#include <vector>

#include "config/parmfile.h"
#include "config/settings.h"
#include "fuzz/check.h"
#include "fuzz/serialbench.h"
#include "modem/dialogue.h"
#include "modem/modemstring.h"
#include "platform/sim/machine.h"

namespace {

using fuzz::kTick;
using fuzz::Quoted;

// ---- The command string language.

struct Element {
    enum Kind { kSend, kPause, kCheckDsr, kCheckRx, kEnd } kind;
    char c;     // kSend
    int digit;  // kPause
};

std::vector<Element> Elements(const std::string& text) {
    size_t remaining = text.size();
    while (remaining > 0 && text[remaining - 1] == ' ') remaining--;
    std::vector<Element> elements;
    size_t i = 0;
    while (remaining > 0) {
        if (text[i] != '\\') {
            elements.push_back({Element::kSend, text[i], 0});
            i++;
            remaining--;
            continue;
        }
        i++;
        remaining--;
        char c = i < text.size() ? text[i] : '\0';
        if (c == 'r')
            c = '\r';
        else if (c == 'n')
            c = '\n';
        else if (c == 'b')
            c = ' ';
        if (c == ' ' || c == '\0') {
            elements.push_back({Element::kEnd, 0, 0});
            return elements;
        }
        if (c >= '0' && c <= '9')
            elements.push_back({Element::kPause, 0, c - '0'});
        else if (c == 'd')
            elements.push_back({Element::kCheckDsr, 0, 0});
        else if (c == 'c')
            elements.push_back({Element::kCheckRx, 0, 0});
        else
            elements.push_back({Element::kSend, c, 0});
        i++;
        remaining--;
    }
    return elements;
}

const char kNoDsr[] = "\nDataset Ready not asserted\n";
const char kNoRx[] = "\nNo chars received\n";

// How one SendModemString call may have ended: `stop` elements handled,
// its result, and what it printed (the echo of its sent bytes and a check's
// message).
struct StringEnding {
    size_t stop;
    int16_t result;
    std::string console;
    std::string sent;
};

// Every ending the rules allow. A failed \d needs DSR off; a failed \c an
// empty receive ring, which depends on timing and is not ruled out here; a
// key may end the string before any element.
std::vector<StringEnding> Endings(const std::vector<Element>& elements, bool dsr, bool key) {
    std::vector<StringEnding> endings;
    std::string sent;
    for (size_t k = 0; k <= elements.size(); k++) {
        const std::string shown = fuzz::Shown(sent, true);
        if (key) endings.push_back({k, -2, shown, sent});
        if (k == elements.size() || elements[k].kind == Element::kEnd) {
            endings.push_back({k, 0, shown, sent});
            break;
        }
        const Element& e = elements[k];
        if (e.kind == Element::kCheckDsr && !dsr) {
            endings.push_back({k, -3, shown + kNoDsr, sent});
            break;  // nothing after this check can run
        }
        if (e.kind == Element::kCheckRx) endings.push_back({k, -3, shown + kNoRx, sent});
        if (e.kind == Element::kSend) sent += e.c;
    }
    return endings;
}

// The virtual time the first `stop` elements take at least and at most:
// before each one the wait for the transmit ring and
// the character delay, and the digit pauses. A wait of n ticks lasts from
// n - 1 to n + 1 tick periods.
void StringTimes(const std::vector<Element>& elements, size_t stop, int32_t charDelay,
                 uint64_t charCycles, uint64_t* least, uint64_t* most) {
    int64_t step = charDelay != 0 ? charDelay : 1;
    *least = 0;
    *most = 2 * kTick;
    for (size_t k = 0; k < stop && k < elements.size(); k++) {
        int64_t waits[2] = {charDelay,
                            elements[k].kind == Element::kPause ? elements[k].digit * step : 0};
        for (int64_t w : waits) {
            if (w > 0) {
                *least += static_cast<uint64_t>(w - 1) * kTick;
                *most += static_cast<uint64_t>(w + 1) * kTick;
            }
        }
        *most += 2 * charCycles + kTick / 8;
    }
}

// Checks one call's console output from `from`; gives the bytes it sent.
std::string CheckString(const char* what, const std::string& text,
                        const std::vector<Element>& elements, const std::string& console, bool dsr,
                        bool key, int16_t result, bool resultKnown, int32_t charDelay,
                        uint64_t charCycles, uint64_t took, uint64_t extra) {
    // Elements that print nothing (pauses, a check that passes) give several
    // endings with the same output; one of them must fit the time taken.
    std::string why;
    for (const StringEnding& e : Endings(elements, dsr, key)) {
        if ((resultKnown && e.result != result) || e.console != console) continue;
        // The element a string stops at had its waits before it too.
        uint64_t least, most, unused;
        StringTimes(elements, e.stop, charDelay, charCycles, &least, &unused);
        StringTimes(elements, e.stop + 1, charDelay, charCycles, &unused, &most);
        most += extra;
        if (took > most || (e.result == 0 && took < least)) {
            char text[160];
            snprintf(text, sizeof text, "; stopping at element %zu it may take %.2f to %.2f ticks",
                     e.stop, e.result == 0 ? least / double(kTick) : 0.0, most / double(kTick));
            why += text;
            continue;
        }
        return e.sent;
    }
    fuzz::Fail("%s %s (character delay %d, DSR %s, key %s): result %d, console %s, %.2f ticks%s",
               what, Quoted(text).c_str(), charDelay, dsr ? "on" : "off", key ? "pressed" : "none",
               result, Quoted(console).c_str(), took / double(kTick),
               why.empty() ? ": fits no ending" : why.c_str());
}

// ---- Response matching.

int Match(const std::string& window, const std::string& list) {
    if (list.empty() || window.empty()) return -1;
    char delimiter = list[0];
    int result = -1;
    size_t at = 1;
    while (at < list.size()) {
        size_t end = list.find(delimiter, at);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(at, end - at);
        at = end + 1;
        if (item == window) return 0;
        if (item.size() > window.size() && item.compare(0, window.size(), window) == 0) result = 1;
    }
    return result;
}

struct Answer {
    int outcome;         // 0 connected, -1 failure response, 1 none in the bytes given
    size_t used;         // bytes read up to the recognised response
    std::string window;  // the failure response
};

Answer Recognise(const std::string& bytes, const std::string& connect, const std::string& fail) {
    std::string window;
    for (size_t i = 0; i < bytes.size(); i++) {
        window += bytes[i];
        int c = Match(window, connect), f = Match(window, fail);
        while ((c == -1 && f == -1 && !window.empty()) || window.size() > 40) {
            window.erase(0, 1);
            c = Match(window, connect);
            f = Match(window, fail);
        }
        if (c == 0) return {0, i + 1, ""};
        if (f == 0) return {-1, i + 1, window};
    }
    return {1, bytes.size(), ""};
}

void SetValue(const char* key, const std::string& value) {
    for (ParmEntry* row = ParmTable; row->key != nullptr; row++) {
        if (std::string(row->key) != key) continue;
        std::string v = value.substr(0, row->size - 1);
        for (size_t i = 0; i <= v.size(); i++) row->value[i] = i < v.size() ? v[i] : '\0';
        return;
    }
    fuzz::Fail("no parameter %s", key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    uint8_t flags = in.Byte();
    bool dsr = flags & 0x01, ownLists = flags & 0x02, key = flags & 0x04, hangUp = flags & 0x08;
    int16_t portNumber = flags & 0x10 ? 2 : 1;
    int32_t charDelay = static_cast<int32_t>(in.Word() % 10999) - 999;
    std::string dial = in.Text(100);
    ParmTableReset();
    if (ownLists) {
        SetValue("ConnectMsgs", in.Text(100));
        SetValue("FailMsgs", in.Text(100));
    }
    uint64_t keyAt = key ? (in.Word() % 1200) * kTick : 0;
    std::string hangUpText = hangUp ? in.Text(100) : "";
    SetValue("HangUp", hangUpText);
    std::string connectMsgs = ParmValue("ConnectMsgs"), failMsgs = ParmValue("FailMsgs");

    // The waits grow with the delay and the digit pauses; skip inputs that
    // would take the machine days of virtual time: they teach nothing new.
    std::vector<Element> dialElements = Elements(dial), hangUpElements = Elements(hangUpText);
    uint64_t least, most, hangLeast, hangMost;
    StringTimes(dialElements, dialElements.size(), charDelay, 0, &least, &most);
    StringTimes(hangUpElements, hangUpElements.size(), charDelay, 0, &hangLeast, &hangMost);
    if (most + hangMost > 3000 * kTick) return -1;

    sim::Machine m;
    m.runTimeLimit = 0;
    ScriptedLine line;
    line.LinesOnAttach(dsr, true, true);
    fuzz::ReadScript(&in, &line);
    if (key) m.PressKeyAt(keyAt, 'k');
    m.AttachDevice(portNumber == 1 ? COM1_BASE : COM2_BASE, &line);
    gSettings.charDelay = charDelay;
    gSettings.connectTimeLimit = 540;
    gSettings.dialString = ParmValue("DialString");
    gSettings.hangUp = ParmValue("HangUp");
    gSettings.connectMsgs = ParmValue("ConnectMsgs");
    gSettings.failMsgs = ParmValue("FailMsgs");

    int16_t sendResult = 99, waitResult = 99, hangUpResult = 99;
    size_t mark[4] = {0, 0, 0, 0};
    uint64_t time[4] = {0, 0, 0, 0};
    uint64_t charCycles = 0;
    int16_t waiting = -1;  // in the receive ring after WaitForConnect
    bool finished = false;
    SerialPort* port = nullptr;
    int status = m.Run([&]() -> int {
        port = fuzz::OpenPortAndStart(&m, &line, portNumber, &charCycles);
        mark[0] = m.console.size();
        time[0] = m.Now();
        sendResult = SendModemString(dial.c_str(), charDelay);
        mark[1] = m.console.size();
        time[1] = m.Now();
        waitResult = WaitForConnect(port);
        mark[2] = m.console.size();
        time[2] = m.Now();
        waiting = PortRxCount(port);
        if (hangUp) hangUpResult = HangUpModem();
        mark[3] = m.console.size();
        time[3] = m.Now();
        finished = true;
        return 0;
    });
    FUZZ_CHECK(finished && status == 0, "the program ended early with status %d (%s), console %s",
               status, m.crashReason.c_str(), Quoted(m.console).c_str());
    FUZZ_CHECK(mark[0] == 0, "opening the port printed %s",
               Quoted(m.console.substr(0, mark[0])).c_str());
    bool keySeen = key && keyAt <= m.Now();

    // The command string.
    FUZZ_CHECK(sendResult == 0 || sendResult == -2 || sendResult == -3,
               "SendModemString returned %d", sendResult);
    std::string sent = CheckString("SendModemString", dial, dialElements,
                                   m.console.substr(0, mark[1]), dsr, key && keyAt <= time[1],
                                   sendResult, true, charDelay, charCycles, time[1] - time[0], 0);

    // The answer: the bytes in the order they came, up to the response.
    FUZZ_CHECK(waitResult == 0 || waitResult == -1 || waitResult == -2 || waitResult == -4,
               "WaitForConnect returned %d", waitResult);
    uint64_t took = time[2] - time[1];
    FUZZ_CHECK(took <= 542 * kTick, "WaitForConnect took %.2f ticks", took / double(kTick));
    std::string stream = line.Bytes();
    std::string out = m.console.substr(mark[1], mark[2] - mark[1]);
    std::string tail;
    if (waitResult == 0) tail = "\nConnected\n";
    if (waitResult == -4) tail = "\nConnection failed: TimeOut\n";
    size_t echoed = out.size();
    if (waitResult == -1) {
        size_t at = out.rfind("\nConnection failed: ");
        FUZZ_CHECK(at != std::string::npos, "WaitForConnect -1 without its message: %s",
                   Quoted(out).c_str());
        echoed = at;
    } else {
        FUZZ_CHECK(out.size() >= tail.size() &&
                       out.compare(out.size() - tail.size(), tail.size(), tail) == 0,
                   "WaitForConnect %d: console %s does not end in %s", waitResult,
                   Quoted(out).c_str(), Quoted(tail).c_str());
        echoed = out.size() - tail.size();
    }
    FUZZ_CHECK(
        echoed <= stream.size() && out.substr(0, echoed) == fuzz::Shown(stream.substr(0, echoed)),
        "WaitForConnect echoed %s, but the modem sent %s", Quoted(out.substr(0, echoed)).c_str(),
        Quoted(stream.substr(0, echoed + 8)).c_str());
    std::vector<uint64_t> arrivals = line.Arrivals(charCycles);
    Answer a = Recognise(stream.substr(0, echoed), connectMsgs, failMsgs);
    std::string listText = "lists " + Quoted(connectMsgs) + " " + Quoted(failMsgs);
    const char* lists = listText.c_str();
    if (waitResult == 0 || waitResult == -1) {
        FUZZ_CHECK(a.outcome == waitResult && a.used == echoed,
                   "WaitForConnect %d after %s, but with %s that is outcome %d after %zu bytes",
                   waitResult, Quoted(stream.substr(0, echoed)).c_str(), lists, a.outcome, a.used);
        if (waitResult == -1) {
            std::string message =
                "\nConnection failed: " + a.window.substr(0, a.window.find('\0')) + "\n";
            FUZZ_CHECK(out.substr(echoed) == message, "failure message %s, expected %s",
                       Quoted(out.substr(echoed)).c_str(), Quoted(message).c_str());
        }
    } else {
        FUZZ_CHECK(a.outcome == 1,
                   "WaitForConnect %d, but %s holds a response (outcome %d) with %s", waitResult,
                   Quoted(stream.substr(0, echoed)).c_str(), a.outcome, lists);
    }
    if (waitResult == -2) FUZZ_CHECK(keySeen, "WaitForConnect -2 without a key");
    if (waitResult == -4) {
        FUZZ_CHECK(took >= 539 * kTick, "WaitForConnect timed out after %.2f ticks",
                   took / double(kTick));
        FUZZ_CHECK(echoed == stream.size() || arrivals[echoed] + kTick / 4 >= time[2] - kTick / 4,
                   "WaitForConnect timed out with byte %zu waiting since %.2f ticks before", echoed,
                   (time[2] - arrivals[echoed]) / double(kTick));
    }

    // What followed the response stays for the next reader.
    size_t surely = 0, perhaps = 0;
    for (uint64_t a : arrivals) {
        if (a + kTick / 64 <= time[2]) surely++;
        if (a <= time[2]) perhaps++;
    }
    FUZZ_CHECK(
        waiting >= 0 && static_cast<size_t>(waiting) + echoed >= surely &&
            static_cast<size_t>(waiting) + echoed <= perhaps,
        "after WaitForConnect %d bytes wait in the ring beside %zu read, but %zu to %zu had come",
        waiting, echoed, surely, perhaps);

    // The hang-up string, whose result HangUpModem does not pass on.
    if (hangUp) {
        FUZZ_CHECK(hangUpResult == 0, "HangUpModem returned %d", hangUpResult);
        std::string hangConsole = m.console.substr(mark[2], mark[3] - mark[2]);
        // The drain wait after the string adds the time of the bytes.
        uint64_t drain = (hangUpText.size() + 2) * charCycles;
        sent += CheckString("HangUp", hangUpText, hangUpElements, hangConsole, dsr,
                            key && keyAt <= time[3], 0, false, charDelay, charCycles,
                            time[3] - time[2], drain);
        FUZZ_CHECK(keySeen || PortTxCount(port) == 0, "HangUpModem returned with %d bytes unsent",
                   PortTxCount(port));
    }

    // Everything sent leaves on the line, once the UART has had the time.
    m.AdvanceBy((PortTxCount(port) + 3) * charCycles);
    FUZZ_CHECK(line.FromPc() == sent, "on the line %s, sent %s", Quoted(line.FromPc()).c_str(),
               Quoted(sent).c_str());
    FUZZ_CHECK(m.console.size() == mark[3], "console output outside the calls");
    fuzz::ClosePortAndCheck(&m, port);
    return 0;
}
