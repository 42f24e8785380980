// The runtime of crt.h on the simulated PC.
#include <fcntl.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/crt.h"
#include "platform/sim/machine.h"

namespace sim {

int Machine::Run(const std::function<int()>& program) {
    jmp_buf context;
    void* outer = runContext_;
    int depth = depth_;
    runContext_ = &context;
    runStart_ = now_;
    paceStarted_ = false;
    timedOut = false;
    crashed = false;
    crashReason.clear();
    terminatedByBreak = false;
    if (setjmp(context) == 0) {
        exitStatus_ = program();
    }
    runContext_ = outer;
    if (depth_ != depth) {
        // The program ended inside an interrupt handler, which never
        // returned to restore the flags.
        depth_ = depth;
        interruptFlag_ = true;
    }
    return exitStatus_;
}

void Machine::Exit(int status, bool abnormal) {
    exitStatus_ = status;
    if (runContext_ != nullptr) {
        longjmp(*static_cast<jmp_buf*>(runContext_), 1);
    }
    if (!hostMachine_ && !realTime) {
        // A test's machine (tests never run in real time) ending the test
        // program would pass for success.
        fprintf(stderr, "simulated PC: the program ended (status %d) outside Machine::Run\n",
                status);
        abort();
    }
    if (!abnormal) fflush(stdout);
    if (hostExit_ != nullptr) hostExit_();
    _exit(status);
}

void* Machine::Allocate(uint16_t n) {
    if (allocationsBeforeFailure_ == 0) return nullptr;
    if (allocationsBeforeFailure_ > 0) allocationsBeforeFailure_--;
    void* block = calloc(1, n == 0 ? 1 : n);
    if (block != nullptr) {
        blocks_[block] = n;
        heapBytes_ += n;
        if (heapBytes_ > heapPeakBytes_) heapPeakBytes_ = heapBytes_;
        if (LiveBlocks() > heapPeakBlocks_) heapPeakBlocks_ = LiveBlocks();
    }
    return block;
}

void Machine::Release(void* block) {
    if (block == nullptr) return;
    auto it = blocks_.find(block);
    if (it == blocks_.end()) {
        fprintf(stderr, "simulated PC: free of a block the program does not hold\n");
        abort();
    }
    heapBytes_ -= it->second;
    blocks_.erase(it);
    free(block);
}

int Machine::FileOpened(int handle) {
    if (handle >= 0) openFiles_.insert(handle);
    return handle < 0 ? -1 : handle;
}

bool Machine::FileClosed(int handle) { return openFiles_.erase(handle) != 0; }

void Machine::FileChange(void (*halfDone)(const void* context), const void* context) {
    if (powerCutAfterFileChanges < 0 || powerCutAfterFileChanges-- > 0) return;
    if (halfDone != nullptr) halfDone(context);
    Crash("the power failed during a file change");
}

std::string Machine::HostPath(const char* name) const {
    if (diskRoot.empty()) return name;
    return diskRoot + "/" + name;
}

}  // namespace sim

using sim::Machine;

void ConWrite(const char* bytes, uint16_t n) {
    Machine& m = Machine::Current();
    m.BeginCall(false);
    m.EndCall();
    m.console.append(bytes, n);
    if (m.echoConsoleToHost) {
        fwrite(bytes, 1, n, stdout);
        fflush(stdout);
    }
}

int FileOpenRead(const char* name) {
    Machine& m = Machine::Current();
    return m.FileOpened(open(m.HostPath(name).c_str(), O_RDONLY));
}

int FileCreate(const char* name) {
    Machine& m = Machine::Current();
    m.FileChange();
    return m.FileOpened(open(m.HostPath(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
}

int FileRead(int handle, void* buffer, uint16_t n) {
    ssize_t got = read(handle, buffer, n);
    return got < 0 ? -1 : static_cast<int>(got);
}

int FileWrite(int handle, const void* buffer, uint16_t n) {
    Machine& m = Machine::Current();
    if (m.diskFree >= 0 && n > m.diskFree) n = static_cast<uint16_t>(m.diskFree);
    // DOS takes a write of no bytes as: cut the file off here. Nothing
    // that the program writes is meant so.
    if (n == 0) return 0;
    struct Write {
        int handle;
        const void* buffer;
        uint16_t n;
    } const half = {handle, buffer, n};
    m.FileChange(
        [](const void* context) {
            const Write* w = static_cast<const Write*>(context);
            if (::write(w->handle, w->buffer, w->n / 2) < 0) perror("simulated PC: half a write");
        },
        &half);
    ssize_t put = write(handle, buffer, n);
    if (put > 0 && m.diskFree >= 0) m.diskFree -= put;
    return put < 0 ? -1 : static_cast<int>(put);
}

void FileClose(int handle) {
    // Only what the program opened: a stray handle must not close one of
    // the host's (a test's own file, the fuzzing engine's).
    if (Machine::Current().FileClosed(handle)) close(handle);
}

int FileIsDevice(int handle) {
    struct stat st;
    return fstat(handle, &st) == 0 && S_ISCHR(st.st_mode) ? 1 : 0;
}

void* MemAlloc(uint16_t n) { return Machine::Current().Allocate(n); }

void MemFree(void* block) { Machine::Current().Release(block); }

void ProgramExit(int status) { Machine::Current().Exit(status, false); }

void AbnormalTermination() {
    Machine& m = Machine::Current();
    static const char text[] = "\nAbnormal program termination\n";
    m.errors += text;
    if (m.echoConsoleToHost) {
        fputs(text, stderr);
    }
    m.Exit(3, true);
}
