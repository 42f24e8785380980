#pragma once
// The simulated PC: one machine at a time is current, and every platform
// call of the program goes to it. Tests build a machine, shape its
// scenario, run the program on it and look at what it left behind.
#include <stdint.h>

#include <functional>
#include <map>
#include <string>

namespace sim {

// Virtual time is counted in PIT input cycles.
constexpr uint64_t kCyclesPerSecond = 1193180;
constexpr uint64_t kCyclesPerTick = 65536;
constexpr uint32_t kTicksPerDay = 1573040;

class Machine {
public:
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine platform calls go to; a default machine is made on first
    // use when no test has built one.
    static Machine& Current();

    // Runs the program until it returns or calls ProgramExit or
    // AbnormalTermination; gives the exit status.
    int Run(const std::function<int()>& program);

    // Console: what the program wrote, "\n" as written (no CR added).
    std::string console;
    std::string errors;             // standard error
    bool echoConsoleToHost = false;  // also write it to the host's stdout/stderr

    // Files: program file names are taken relative to this host folder
    // (empty: the host's current directory).
    std::string diskRoot;

    // Heap: blocks the program holds, and a way to make allocations fail.
    int LiveBlocks() const { return static_cast<int>(blocks_.size()); }
    // The allocation after `n` more successful ones fails; -1: none fails.
    void FailAllocationAfter(int n) { allocationsBeforeFailure_ = n; }

    // Used by the runtime glue; not for tests.
    void* Allocate(uint16_t n);
    void Release(void* block);
    [[noreturn]] void Exit(int status, bool abnormal);
    std::string HostPath(const char* name) const;

private:
    std::map<void*, uint16_t> blocks_;
    int allocationsBeforeFailure_ = -1;
    void* runContext_ = nullptr;  // jump buffer of the Run in progress
    int exitStatus_ = 0;
    Machine* previous_ = nullptr;
};

}  // namespace sim
