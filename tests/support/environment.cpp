// Linked into every test program: each test starts from the program's
// globals as a fresh process has them, but for the settings, which are the
// built-in ones as the program derives them; and a platform call made with no
// machine of the test's own fails the test instead of reaching the host
// program's machine (which runs in real time and whose exit ends the test
// program with its status, passing for success).
#include <gtest/gtest.h>

#include "tests/support/environment.h"

#include "config/parmfile.h"
#include "config/settings.h"
#include "platform/sim/machine.h"
#include "serial/interrupts.h"
#include "serial/serialport.h"
#include "ticks/timebase.h"

const Settings& BuiltInSettings() {
    static const Settings builtIn = [] {
        // A machine of its own: deriving reads the environment, and the
        // test's machine must not see that call.
        sim::Machine machine;
        ParmTableReset();
        Settings s = {};
        if (DeriveSettings(ParmTable, &s) != kSettingsDerived) {
            ADD_FAILURE() << "the built-in table is refused: " << machine.console;
        }
        return s;
    }();
    return builtIn;
}

namespace {

class TestKitListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        ParmTableReset();
        gSettings = BuiltInSettings();
        gCurrentPort = nullptr;
        HandlerTable()[0] = nullptr;
        HandlerTable()[1] = nullptr;
        InstantsRestart();
        SetInstantsFine(1);
    }
};

void StrayPlatformCall() {
    ADD_FAILURE() << "a platform call with no sim::Machine of the test's own: build one first";
}

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestKitListener);
    sim::Machine::strayPlatformCall = StrayPlatformCall;
    return true;
}();

}  // namespace
