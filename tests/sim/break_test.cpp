// Ctrl-C and Ctrl-Break the way DOS and the BIOS treat them, with and
// without the program's break trap.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "platform/ports.h"
#include "platform/sim/machine.h"

namespace {

using namespace sim;

// Polls the keyboard for up to `ticks` timer ticks; 1 when a key showed.
int PollKeyboard(uint32_t ticks) {
    // The lambdas handed to Run capture nothing, so the machine is looked up here instead of being
    // passed in.
    Machine& m = Machine::Current();
    uint64_t end = m.Now() + ticks * kCyclesPerTick;
    // Nothing else in the loop moves simulated time, so without a key it ends only because
    // DosKeyPressed itself uses up cycles.
    while (m.Now() < end) {
        if (DosKeyPressed()) return 1;
    }
    return 0;
}

class Break : public ::testing::Test {
protected:
    // Tests that loop over cases build a local Machine for each one instead, so console text,
    // queued keys and vectors don't carry over.
    Machine machine_;
};

TEST_F(Break, WithDosDefaultsABreakEndsTheProgram) {
    for (bool ctrlBreak : {false, true}) {
        Machine machine;
        if (ctrlBreak) {
            machine.PressCtrlBreakAt(machine.Now() + 3 * kCyclesPerTick);
        } else {
            machine.PressCtrlCAt(machine.Now() + 3 * kCyclesPerTick);
        }
        int status = machine.Run([] {
            // The break falls due at tick 3 of the 36 polled. The result is dropped because
            // control must not come back: status 7 would mean the program outlived the break.
            PollKeyboard(36);
            return 7;
        });
        EXPECT_EQ(kBreakExitStatus, status) << ctrlBreak;
        EXPECT_TRUE(machine.terminatedByBreak) << ctrlBreak;
        EXPECT_EQ("^C\n", machine.console) << ctrlBreak;
    }
}

TEST_F(Break, TheTrapTurnsABreakIntoAWaitingKeyUntilRemoved) {
    struct Case {
        bool ctrlBreak;
        const char* console;  // DOS echoes only a break it sees itself
        int keyAfterRemove;   // Ctrl-Break leaves the BIOS's null key queued
    } const cases[] = {
        {false, "^C\n", 0},
        {true, "", 1},
    };
    for (const Case& c : cases) {
        Machine machine;
        if (c.ctrlBreak) {
            machine.PressCtrlBreakAt(machine.Now() + 3 * kCyclesPerTick);
        } else {
            machine.PressCtrlCAt(machine.Now() + 3 * kCyclesPerTick);
        }
        // Static so that the captureless lambda can reach them; each run assigns all five again
        // before they are checked.
        static IntVector during23, during1B;
        static int seen, seenAgain, after;
        int status = machine.Run([] {
            BreakTrapInstall();
            // Read between install and remove, the only time the trap's own vectors are in place.
            during23 = DosGetVector(0x23);
            during1B = DosGetVector(0x1B);
            seen = PollKeyboard(36);
            seenAgain = DosKeyPressed() != 0;
            BreakTrapRemove();
            // The default vectors are back by now, so a Ctrl-C still at the head of the buffer
            // would end the program here and status 7 would not be seen.
            after = DosKeyPressed() != 0;
            return 7;
        });
        EXPECT_EQ(7, status) << c.ctrlBreak;
        EXPECT_FALSE(machine.terminatedByBreak);
        EXPECT_EQ(kBreakTrapCtrlC, during23);
        EXPECT_EQ(kBreakTrapCtrlBreak, during1B);
        EXPECT_EQ(1, seen) << c.ctrlBreak;
        EXPECT_EQ(1, seenAgain) << "the key stays waiting";
        EXPECT_EQ(c.keyAfterRemove, after) << c.ctrlBreak;
        EXPECT_EQ(c.console, machine.console);
        EXPECT_EQ(DefaultVector(0x23), machine.Vector(0x23));
        EXPECT_EQ(DefaultVector(0x1B), machine.Vector(0x1B));
        EXPECT_EQ("", machine.AsFoundReport());
    }
}

TEST_F(Break, TheTrapGivesBackWhateverVectorsItFound) {
    // The two values differ, so a restore that swapped the vectors would fail.
    machine_.SetVector(0x23, 0x12340010);
    machine_.SetVector(0x1B, 0x12340020);
    BreakTrapInstall();
    BreakTrapInstall();  // a second install must not save the trap's own vectors
    BreakTrapRemove();
    EXPECT_EQ(0x12340010u, machine_.Vector(0x23));
    EXPECT_EQ(0x12340020u, machine_.Vector(0x1B));
}

TEST_F(Break, DosSeesACtrlCOnlyAtTheHeadOfTheBuffer) {
    machine_.PressKeyAt(machine_.Now() + 1000, 'a');
    machine_.PressCtrlCAt(machine_.Now() + 2000);
    // Both keys are in the buffer before the program starts, with the 'a' ahead of the Ctrl-C.
    machine_.AdvanceBy(3000);
    int status = machine_.Run([] { return PollKeyboard(18) ? 5 : 6; });
    EXPECT_EQ(5, status);
    EXPECT_FALSE(machine_.terminatedByBreak);
    // Polling only looks: the 'a' stays at the head and keeps the Ctrl-C behind it from being
    // acted on.
    EXPECT_EQ(2u, machine_.KeysWaiting());
}

void CountCtrlBreak() { Machine::Current().console += "[1B]"; }

TEST_F(Break, AProgramsOwnCtrlBreakHandlerRunsInsteadOfDos) {
    // One tick ahead leaves time for the program to set its vector first.
    machine_.PressCtrlBreakAt(machine_.Now() + kCyclesPerTick);
    int status = machine_.Run([] {
        DosSetVector(0x1B, IsrEntry(0, CountCtrlBreak));
        return PollKeyboard(18) ? 5 : 6;
    });
    EXPECT_EQ(5, status) << "the null key the BIOS queues";
    EXPECT_FALSE(machine_.terminatedByBreak);
    EXPECT_EQ("[1B]", machine_.console);
}

TEST_F(Break, KeysWaitWhileTheKeyboardIrqIsMasked) {
    machine_.PressKeyAt(machine_.Now() + 1000, 'k');
    // Bit 1 of the mask is IRQ 1, the keyboard; the read keeps the other lines as they were.
    OutByte(PIC_DATA, InByte(PIC_DATA) | 0x02);
    machine_.AdvanceBy(kCyclesPerTick);
    EXPECT_EQ(0, DosKeyPressed());
    // The key came while masked, so clearing the bit must be enough to let it through without
    // another press.
    OutByte(PIC_DATA, InByte(PIC_DATA) & ~0x02);
    EXPECT_NE(0, DosKeyPressed());
    EXPECT_EQ(1u, machine_.KeysWaiting());
}

}  // namespace
