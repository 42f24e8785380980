// The machine as a whole: what it looks like after a run, its BIOS data
// area, the NetWare shell, time limits and the jump over idle polling.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/netware.h"
#include "platform/ports.h"
#include "platform/sim/machine.h"
#include "ticks/ticks.h"

namespace {

using namespace sim;

// Drives a simulated machine through the platform calls and then inspects it from outside: what a
// run left behind, the BIOS data area, the NetWare shell, the cost of calls and how a run ends.
// The platform calls take no machine argument and act on the fixture's machine, which gtest builds
// anew for each test. State outlives Run, so one run can leave things behind and a later one can
// clear them. The empty handler just gives a vector something to point at.
void Nothing() {}

class MachineState : public ::testing::Test {
protected:
    Machine machine_;
};

TEST_F(MachineState, AFreshMachineIsAsFound) { EXPECT_EQ("", machine_.AsFoundReport()); }

TEST_F(MachineState, TheReportNamesEachThingLeftBehind) {
    void* block = nullptr;
    machine_.Run([&] {
        DosSetVector(0x0C, IsrEntry(0, Nothing));
        OutByte(PIC_DATA, InByte(PIC_DATA) & ~(1u << COM1_IRQ));
        OutByte(COM1_BASE + UART_MCR, MCR_DTR | MCR_RTS | MCR_OUT2);
        OutByte(COM2_BASE + UART_IER, IER_ERBFI);
        block = MemAlloc(10);
        return 0;
    });
    std::string report = machine_.AsFoundReport();
    EXPECT_NE(std::string::npos, report.find("vector 0Ch is 1F00:0100, was F000:E030")) << report;
    EXPECT_NE(std::string::npos, report.find("IRQ4 is unmasked")) << report;
    // COM2's IER was changed while its IRQ3 stayed masked, so the report must list that UART but
    // not the IRQ.
    EXPECT_EQ(std::string::npos, report.find("IRQ3")) << report;
    EXPECT_NE(std::string::npos, report.find("UART 3F8h has IER 00h, MCR 0Bh")) << report;
    EXPECT_NE(std::string::npos, report.find("UART 2F8h has IER 01h, MCR 00h")) << report;
    EXPECT_NE(std::string::npos, report.find("1 heap blocks")) << report;

    // Undoes the first run's changes; a single one left over would put its line in the report.
    machine_.Run([&] {
        OutByte(PIC_DATA, InByte(PIC_DATA) | (1u << COM1_IRQ) | (1u << COM2_IRQ));
        OutByte(COM1_BASE + UART_MCR, 0);
        OutByte(COM2_BASE + UART_IER, 0);
        DosSetVector(0x0C, DefaultVector(0x0C));
        MemFree(block);
        return 0;
    });
    EXPECT_EQ("", machine_.AsFoundReport());
}

TEST_F(MachineState, TheComTableIsWhatTheScenarioSays) {
    EXPECT_EQ(0x3F8, BiosDataWord(BDA_RS232_BASE));
    EXPECT_EQ(0x2F8, BiosDataWord(BDA_RS232_BASE + 2));
    // Ports are numbered from 1 but the table's words start at offset 0, so COM2's entry is at
    // offset 2. A base of 0 means no such port.
    machine_.SetComBase(1, 0x2F8);
    machine_.SetComBase(2, 0);
    EXPECT_EQ(0x2F8, BiosDataWord(BDA_RS232_BASE));
    EXPECT_EQ(0, BiosDataWord(BDA_RS232_BASE + 2));
}

TEST_F(MachineState, WithoutTheShellNetWareCallsAnswerZeroAndRecordNothing) {
    const uint8_t request[9] = {7, 0, 0xCA, 95, 10, 10, 10, 45, 0};
    uint8_t reply[2] = {0, 0};
    // A code the answer must not show: without the shell the result is 00h, yet the call itself is
    // counted.
    machine_.netware.completionCode = 0x8C;
    EXPECT_EQ(0x00, NetWareShellRequest(0xE3, request, reply));
    EXPECT_EQ(1, machine_.netware.calls);
    EXPECT_TRUE(machine_.netware.requests.empty());
}

// Get Connection Number: DOS's AL = 00h without the shell, the
// connection with it; never a request.
TEST_F(MachineState, ConnectionNumberTellsWhetherTheShellIsThere) {
    EXPECT_EQ(0x00, NetWareConnectionNumber());
    machine_.netware.loaded = true;
    machine_.netware.connection = 7;
    EXPECT_EQ(0x07, NetWareConnectionNumber());
    EXPECT_EQ(2, machine_.netware.connectionAsked);
    EXPECT_EQ(0, machine_.netware.calls);
    EXPECT_TRUE(machine_.netware.requests.empty());
}

TEST_F(MachineState, TheShellRecordsRequestsAndFillsRepliesWithinTheirSize) {
    machine_.netware.loaded = true;
    machine_.netware.completionCode = 0x8C;
    // Four bytes are on offer but the reply's length word allows two, so 3 and 4 are dropped and
    // the EEh bytes stay untouched.
    machine_.netware.replyData = {1, 2, 3, 4};
    const uint8_t request[9] = {7, 0, 0xCA, 95, 10, 10, 10, 45, 0};
    uint8_t reply[6] = {2, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(0x8C, NetWareShellRequest(0xE3, request, reply));
    ASSERT_EQ(1u, machine_.netware.requests.size());
    EXPECT_EQ(0xE3, machine_.netware.requests[0].function);
    EXPECT_EQ(std::vector<uint8_t>(request, request + 9), machine_.netware.requests[0].packet);
    EXPECT_EQ((std::vector<uint8_t>{2, 0, 1, 2, 0xEE, 0xEE}),
              std::vector<uint8_t>(reply, reply + 6));

    // The length word FFFFh announces 65535 bytes, and the buffer really holds them; the record is
    // cut to kNetWareMaxRequest plus the two length bytes.
    std::vector<uint8_t> big(2 + 0xFFFF, 0);
    big[0] = 0xFF;
    big[1] = 0xFF;
    uint8_t empty[2] = {0, 0};
    NetWareShellRequest(0xE3, big.data(), empty);
    EXPECT_EQ(2u + kNetWareMaxRequest, machine_.netware.requests[1].packet.size());
}

TEST_F(MachineState, APollingWaitJumpsOverIdleTime) {
    uint64_t points = machine_.DeliveryPoints();
    // 540 ticks are about 29.7 s. The bound below allows, per tick, two rounds of the polls made
    // before a jump, with 10 calls to spare in each.
    WaitTicks(540);
    uint64_t used = machine_.DeliveryPoints() - points;
    // Without the jump a 30-second wait would take some 3 million calls.
    EXPECT_LT(used, 540u * 2 * (kIdlePollsBeforeJump + 10)) << used;
}

TEST_F(MachineState, CallsThatChangeSomethingCostTheirTimeAndNoMore) {
    uint64_t start = machine_.Now();
    // A port write is work, not idle polling, so no time jump may be added to the cost of the 1000
    // calls.
    for (int i = 0; i < 1000; i++) OutByte(COM1_BASE + UART_SCR, static_cast<uint8_t>(i));
    EXPECT_EQ(start + 1000 * kCallCycles, machine_.Now());
}

TEST_F(MachineState, ARunThatNeverEndsIsStoppedAtTheTimeLimit) {
    machine_.runTimeLimit = 60 * kCyclesPerSecond;
    int status = machine_.Run([] {
        // The time limit is what ends this loop; the return after it just gives the lambda its int
        // result.
        for (;;) CpuRelax();
        return 0;
    });
    EXPECT_EQ(kTimeLimitExitStatus, status);
    EXPECT_TRUE(machine_.timedOut);
}

TEST_F(MachineState, ExitOutsideRunIsAnErrorOfTheTest) {
    EXPECT_DEATH(ProgramExit(0), "outside Machine::Run");
}

// The test kit's guard (tests/support/environment.cpp): without it this
// call would build the host program's machine, and ProgramExit on that one
// ends the test program with status 0.
TEST(TestKit, APlatformCallWithNoMachineOfTheTestsOwnFailsTheTest) {
    // Catches the guard's failure, so this test passes when the guard fires and fails when it
    // stays silent.
    EXPECT_NONFATAL_FAILURE(BiosDataWord(BDA_TIMER_LOW), "no sim::Machine of the test's own");
    EXPECT_DEATH(ProgramExit(0), "outside Machine::Run");
}

}  // namespace
