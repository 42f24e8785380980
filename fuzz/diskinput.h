#pragma once
// A simulated PC whose disk is a private folder, and the fuzzer's input as
// a file on it: for the targets of the program's file readers.
#include <stdlib.h>

#include <fstream>
#include <string>

#include "fuzz/check.h"
#include "platform/sim/machine.h"
#include "tests/support/tempdir.h"

namespace fuzz {

inline TempDir*& DiskFolder() {
    static TempDir* folder = nullptr;
    return folder;
}

// Made once, from LLVMFuzzerInitialize; the folder goes at exit.
inline sim::Machine* MachineWithDisk() {
    DiskFolder() = new TempDir;
    if (DiskFolder()->Path().empty()) Fail("no temporary folder");
    atexit([] { delete DiskFolder(); });
    sim::Machine* machine = new sim::Machine();
    machine->diskRoot = DiskFolder()->Path();
    return machine;
}

// A write that fails (disk full, the folder gone) would have the reader
// read some other file: that is no finding of the reader's.
inline void WriteInput(const char* name, const std::string& bytes) {
    const std::string path = DiskFolder()->File(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out) Fail("could not write the input to %s", path.c_str());
}

}  // namespace fuzz
