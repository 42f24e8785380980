#pragma once
// The dialogue's and the reception's tests run the program's functions on a
// simulated PC with COM1 open at 1200 bit/s, as the run sequence leaves it. What is
// on the far end is up to each test: nothing, a Hayes modem, or a script.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "config/parmfile.h"
#include "config/settings.h"
#include "platform/ports.h"
#include "platform/sim/hayes.h"
#include "platform/sim/machine.h"
#include "serial/serialport.h"
#include "tests/support/environment.h"
#include "tests/support/scriptedline.h"

namespace modem_test {

constexpr uint64_t kTick = sim::kCyclesPerTick;
constexpr uint64_t kSecond = sim::kCyclesPerSecond;

// COM1 open as the run sequence leaves it, the built-in parameters, and
// an empty console. One per case: the machine's clock, keyboard and line
// carry over from one use to the next.
class ModemPc {
public:
    ModemPc() {
        ParmTableReset();
        // The program's own, whose strings are the table's: SetParm reaches them.
        gSettings = BuiltInSettings();
        gCurrentPort = PortOpen(1, 5000, 5000);
        if (gCurrentPort == nullptr) {
            ADD_FAILURE() << "COM1 did not open";
            return;
        }
        PortSetup(gCurrentPort, BaudCode(1200), 8, 1, 0);
        m.AdvanceBy(kTick / 4);  // the set-up's transmitter interrupt is over
        m.console.clear();
    }
    ~ModemPc() {
        if (gCurrentPort != nullptr) PortClose(gCurrentPort);
        gCurrentPort = nullptr;
        ParmTableReset();
        gSettings = BuiltInSettings();
    }

    // The far end: a script with data set ready on, or a Hayes modem.
    void AttachLine() {
        m.AttachDevice(COM1_BASE, &line);
        Dsr(true);
    }
    sim::HayesModem& AttachModem(const sim::HayesScenario& scenario = sim::HayesScenario()) {
        modem.reset(new sim::HayesModem(scenario));
        m.AttachDevice(COM1_BASE, modem.get());
        m.AdvanceBy(kTick);
        m.console.clear();
        return *modem;
    }

    static void SetParm(const char* key, const std::string& value) {
        for (ParmEntry* row = ParmTable; row->key != nullptr; row++) {
            if (strcmp(row->key, key) != 0) continue;
            ASSERT_LT(value.size(), row->size) << key;
            memcpy(row->value, value.c_str(), value.size() + 1);
            return;
        }
        FAIL() << "no parameter " << key;
    }

    // What is waiting in the receive ring, left there.
    std::string RingText() const {
        std::string s;
        const ByteRing& r = gCurrentPort->rx;
        for (uint8_t* p = r.out; p != r.in; p = p + 1 == r.end ? r.start : p + 1) {
            s += static_cast<char>(*p);
        }
        return s;
    }
    // Everything written so far, once the UART has shifted it out.
    std::string Line() {
        m.AdvanceBy(3 * m.com1.CharCycles());
        return m.com1.SentText();
    }

    void Dsr(bool on) { m.com1.ForceModemLines(on, true, false, false); }
    // With OUT2 clear the UART's interrupt never reaches the PIC, so the
    // transmit ring never drains past the byte in the holding register.
    void CutIrqLine() { OutByte(gCurrentPort->base + UART_MCR, MCR_DTR | MCR_RTS); }

    // Runs f as the program, keeping how long it took in timer ticks and in
    // PIT cycles. A wait that never ends fails the test instead of hanging it.
    template <class F>
    int16_t Timed(F f) {
        const uint32_t ticks = m.TickCount();
        const uint64_t time = m.Now();
        m.runTimeLimit = 3 * 3600 * kSecond;  // the longest pause is 89,991 ticks
        int status = m.Run([&] { return static_cast<int>(f()); });
        elapsedTicks = m.TickCount() - ticks;
        elapsed = m.Now() - time;
        if (m.timedOut) ADD_FAILURE() << "still waiting after " << elapsed / kSecond << " s";
        return static_cast<int16_t>(status);
    }
    uint32_t elapsedTicks = 0;
    uint64_t elapsed = 0;

    // Before the machine, so that they outlive it.
    ScriptedLine line;
    std::unique_ptr<sim::HayesModem> modem;
    sim::Machine m;
};

}  // namespace modem_test
