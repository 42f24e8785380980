#pragma once
// A Hayes-compatible modem on the far end of the simulated serial line.
//
// The PC talks to it through the UART (SerialDevice); once a call is up it
// hands the caller's bytes to a RemoteService and offers that service a
// CallLine. Everything happens in virtual time: the modem acts only when it
// is called, and NextEvent says when it next wants to be.
//
// Behaviour worth knowing when writing a scenario:
// - Command lines start with "AT" in any case mix and end with S3 (CR);
//   S5 (backspace) edits, also back into the "AT"; "A/" repeats the last
//   line at once. At most 255 characters after "AT"; a longer line gives
//   ERROR. Blanks and control characters between commands are skipped.
// - Commands: E Q V L M X H O Z I S<n>=<v> S<n>? S<n> = ? &C &D &F D.
//   A missing number is 0; a number out of range or an unknown command gives
//   ERROR and the rest of the line is not run (commands before it stay done).
//   I0 gives a product code, I1 a checksum, I2 only OK. O gives CONNECT
//   again, or NO CARRIER without a call. A (answer) is not modelled: ERROR.
//   Z and &F bring back the factory profile (HayesProfile's defaults); Z
//   also ends a call.
// - Result codes follow V (words: S3 S4 text S3 S4; digits: code S3) and
//   are suppressed by Q1. Information texts (I, S?) are not suppressed:
//   S3 S4 text S3 S4 with V1, text S3 S4 with V0. S? shows three digits.
// - CONNECT carries the scenario's speed text with X1 and above, with these
//   numeric codes: 300 1, 600 9, 1200 5, 2400 10, 4800 11, 7200 13,
//   9600 12, 12000 14, 14400 15, 19200 16, 38400 17, 57600 18, 115200 19;
//   any other text 1. With X0 (or an empty speed text) it is plain CONNECT.
// - Dialling, from the CR of the dial line at t0 (no time at all with
//   HayesScenario::instantDial):
//   * X2 and X4 wait for dial tone: found after dialToneDelay, or with the
//     no-dial-tone outcome NO DIALTONE at t0 + S6 s (S6 at least 2). X0, X1
//     and X3 dial blind after S6 s.
//   * Tone digits (0-9 * # A-D) take S11 ms of tone and S11 ms of silence
//     each; pulse digits 100 ms a pulse (0 is ten) and 750 ms between digits;
//     ',' S8 s; 'W' dialToneDelay; '!' 500 ms; T P R blanks - ( ) none.
//     '@' asks for quiet answer: no answer then gives NO ANSWER. ';' ends
//     the dial string: OK once dialled, back to commands without a call, the
//     rest of the line ignored. Any other character gives ERROR at once.
//   * From the end of dialling t1: connect after answerDelay +
//     trainingDelay; busy after busyDelay (X3, X4; otherwise unnoticed);
//     no carrier after answerDelay + trainingDelay; no answer, and busy or
//     no dial tone that are not detected, NO CARRIER at t1 + S7 s. Anything
//     that would come later than t1 + S7 s becomes NO CARRIER then.
//   * The error outcome gives ERROR at t0 + errorDelay, without dialling.
//   * Any byte from the PC while dialling abandons the dial: NO CARRIER.
// - The escape: S2 ("+", none above 127) three times, with no byte from the
//   PC for S12/50 s before the first, each within S12/50 s of the one
//   before, and none for S12/50 s after; the times are those at which the
//   bytes were received. S12=0 takes three escape bytes in a row at once.
//   The escape bytes still go to the remote side, as on real modems. With
//   dosboxEscape the rule is the emulator's instead: escape bytes received
//   more than a second after the last data from the remote side are held
//   back and counted, any other byte then clears the count, and the third
//   enters command mode at once.
// - Data from the remote side while in online command mode is held and
//   passed on after O; it is dropped when the call ends.
// - DTR dropping: &D0 nothing; &D1 online command mode with OK; &D2 hangs
//   up with NO CARRIER (also abandons a dial); &D3 as &D2 and then resets
//   as Z does. The factory profile has &C1 and &D2.
// - Lines: DSR and CTS on while powered (DSR never with dsrNeverOn), DCD
//   always on with &C0 and with the carrier with &C1, RI always off.
// - Pacing: the modem hands bytes to the wire only while fewer than
//   wireDepth are waiting there, so the backlog stays in the modem; while
//   it waits for room it asks to be called every half pcCharTime.
// - The modem drives its RemoteService (Advance, NextEvent) while a call is
//   up; nobody else needs to.
#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/sim/clock.h"
#include "platform/sim/line.h"

namespace sim {

enum class DialOutcome { Connect, Busy, NoCarrier, NoDialtone, Error, NoAnswer };

struct HayesScenario {
    DialOutcome outcome = DialOutcome::Connect;
    // The outcomes of the first dials, in order; later dials get `outcome`.
    std::vector<DialOutcome> outcomes;
    std::string connectSpeed = "1200";  // after "CONNECT "; empty: plain CONNECT

    uint64_t dialToneDelay = kCyclesPerSecond / 2;
    uint64_t answerDelay = 4 * kCyclesPerSecond;  // ringing until the far end answers
    uint64_t trainingDelay = 2 * kCyclesPerSecond;
    uint64_t busyDelay = 3 * kCyclesPerSecond / 2;
    uint64_t errorDelay = 0;
    bool instantDial = false;  // dial tone, digits, pauses and S6 take no time

    bool poweredOff = false;  // no lines, no echo, no answers
    bool dsrNeverOn = false;
    bool carrierNeverRises = false;  // CONNECT is sent, the carrier line stays off
    bool dosboxEscape = false;
    bool acceptUnknownCommands = false;  // skipped with OK, as the emulator does

    // One character time on the PC's line (10 bits at 1200 bit/s), for the
    // pacing polls, and how many bytes may wait in the wire at once.
    uint64_t pcCharTime = kCyclesPerSecond / 120;
    size_t wireDepth = 2;
    // As the emulator does: a byte goes to the wire only when the wire and
    // the PC's receiver are both empty, so nothing is ever overrun, and what
    // nobody reads (say the NO CARRIER after the port has closed) waits for
    // the next program that opens the port.
    bool waitForReader = false;
};

// The emulator's modem: escape after a second of remote silence, unknown
// commands accepted, an immediate dial, CONNECT 57600, and bytes held back
// while the PC's receiver is full.
HayesScenario DosboxModemScenario();

constexpr int kHayesRegisters = 28;

struct HayesProfile {
    bool echo = true;     // E
    bool quiet = false;   // Q
    bool verbose = true;  // V
    int resultSet = 4;    // X
    int loudness = 1;     // L
    int speaker = 1;      // M
    int dcdMode = 1;      // &C
    int dtrMode = 2;      // &D
    uint8_t s[kHayesRegisters] = {0, 0, 43, 13, 10, 8, 2, 50, 2, 6, 14, 95, 50};
};

enum class CallState { Idle, Dialling, Online, OnlineCommand };
enum class HangUpCause { Ath, Reset, Dtr, Remote };

class HayesModem : public SerialDevice, private CallLine {
public:
    explicit HayesModem(const HayesScenario& scenario = HayesScenario());

    // The remote side every successful call reaches; null: a call that
    // connects to nothing, whose data is dropped.
    void SetRemoteService(RemoteService* service) { service_ = service; }
    // May be changed between calls.
    HayesScenario& scenario() { return scenario_; }

    void Attach(SerialWire* wire) override;
    void ReceivedFromPc(uint8_t byte, uint64_t now) override;
    void ControlLines(bool dtr, bool rts, uint64_t now) override;
    void Advance(uint64_t now) override;
    uint64_t NextEvent() const override;

    CallState state() const { return state_; }
    const HayesProfile& profile() const { return profile_; }
    bool dsr() const { return lines_[0]; }
    bool cts() const { return lines_[1]; }
    bool dcd() const { return lines_[2]; }
    bool ri() const { return lines_[3]; }
    // Bytes the modem still holds for the PC (echo, results and data).
    size_t backlog() const { return out_.size(); }

    // What happened, for tests.
    struct Byte {
        uint64_t at;
        uint8_t value;
    };
    std::vector<Byte> fromPc;  // every byte received from the PC
    std::vector<Byte> toPc;    // every byte handed to the wire
    struct Command {
        uint64_t at;
        std::string text;  // as run, "AT" included; a repeated line as repeated
    };
    std::vector<Command> commands;
    struct HangUp {
        uint64_t at;
        HangUpCause cause;
    };
    std::vector<HangUp> hangUps;  // ends of connected calls
    int dials = 0;
    std::string dialString;     // of the last dial, as given after D
    std::string number;         // the digits it dialled
    size_t lostFromRemote = 0;  // bytes from the remote side with nowhere to go
    std::string FromPcText() const;
    std::string ToPcText() const;

private:
    enum Result {
        kOk = 0,
        kConnect = 1,
        kRing = 2,
        kNoCarrier = 3,
        kError = 4,
        kNoDialtone = 6,
        kBusy = 7,
        kNoAnswer = 8
    };
    enum class Input { WantA, WantT, Line };

    // CallLine, for the remote side.
    void SendToCaller(uint8_t byte) override;
    size_t PendingToCaller() const override;
    void Drop() override;
    uint64_t Now() const override;

    uint64_t Clock() const;
    bool CallUp() const {
        return state_ == CallState::Online || state_ == CallState::OnlineCommand;
    }
    void Catch(uint64_t now);  // runs what is due up to now
    void RunDue(uint64_t t);
    void Pump();
    void UpdateLines();
    void Queue(uint8_t byte, bool remote = false);
    void QueueText(const std::string& text);
    void Respond(Result result);
    void Info(const std::string& text);
    uint64_t GuardTime() const;

    void CommandByte(uint8_t byte, uint64_t now);
    void OnlineByte(uint8_t byte, uint64_t now);
    void RunLine(const std::string& line, uint64_t now);
    struct Commands;  // the command table's handlers (hayes_commands.cpp)
    bool StartDial(const std::string& text, uint64_t now);
    void GoOnline(uint64_t now);
    void EnterOnlineCommand();
    void EndCall(HangUpCause cause, uint64_t now);
    void Reset(uint64_t now);

    HayesScenario scenario_;
    HayesProfile profile_;
    SerialWire* wire_ = nullptr;
    RemoteService* service_ = nullptr;
    uint64_t now_ = 0;
    bool driving_ = false;  // inside Advance's loop: now_ is the event's time
    bool lines_[4] = {false, false, false, false};
    bool linesSent_ = false;
    bool dtr_ = false;

    CallState state_ = CallState::Idle;
    int currentRegister_ = 0;
    bool toneDial_ = true;

    // Command line assembly.
    Input input_ = Input::WantA;
    std::string line_;    // after "AT"
    std::string prefix_;  // the "AT" as typed
    bool overflow_ = false;
    std::string lastLine_;  // "AT" included

    // The dial in progress: its result at dialDue_.
    uint64_t dialDue_ = UINT64_MAX;
    Result dialResult_ = kNoCarrier;
    bool dialConnects_ = false;

    // The escape.
    uint64_t lastFromPcAt_ = 0;
    int escapeCount_ = 0;
    uint64_t escapeDue_ = UINT64_MAX;  // guard after the third escape byte
    uint64_t lastRemoteAt_ = 0;

    struct Out {
        uint8_t value;
        bool remote;
    };
    std::deque<Out> out_;       // towards the PC, in order
    std::deque<uint8_t> held_;  // remote data during online command mode
    size_t remoteQueued_ = 0;   // remote bytes in out_
};

}  // namespace sim
