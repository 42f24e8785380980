// Packs a flat real-mode image for platform/pc/unpack.S:
//   horalink-compack IMAGE STREAM CONSTANTS
// writes the packed stream and the assembler constants that the stub needs
// (the image's size and the in-place margin), and reports the ratio.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/compack/compack.h"

namespace {

bool ReadAll(const char* path, std::vector<uint8_t>* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

bool WriteAll(const char* path, const void* data, size_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(f.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: horalink-compack IMAGE STREAM CONSTANTS\n");
        return 2;
    }
    std::vector<uint8_t> image;
    if (!ReadAll(argv[1], &image)) {
        std::fprintf(stderr, "horalink-compack: cannot read %s\n", argv[1]);
        return 1;
    }
    compack::Packed packed;
    if (!compack::Pack(image, &packed)) {
        std::fprintf(stderr, "horalink-compack: %s: %zu bytes cannot be packed (1 to %zu)\n",
                     argv[1], image.size(), compack::kMaxInput);
        return 1;
    }
    // Assembler symbols, so that the stub's arithmetic stays in the stub.
    std::string constants = "# Written by horalink-compack from " + std::string(argv[1]) + "\n" +
                            ".set packImageSize, " + std::to_string(image.size()) + "\n" +
                            ".set packStreamSize, " + std::to_string(packed.stream.size()) + "\n" +
                            ".set packInputBase, " + std::to_string(packed.inputBase) + "\n";
    if (!WriteAll(argv[2], packed.stream.data(), packed.stream.size()) ||
        !WriteAll(argv[3], constants.data(), constants.size())) {
        std::fprintf(stderr, "horalink-compack: cannot write %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    // The decoder's instructions for this image, from the model.
    std::vector<uint8_t> memory(image.size() + packed.stream.size());
    std::copy(packed.stream.begin(), packed.stream.end(), memory.begin() + image.size());
    const compack::UnpackResult r =
        compack::Unpack(&memory, image.size(), packed.stream.size(), 0, image.size());
    std::printf(
        "%s: %zu bytes packed to %zu (%.1f%%), in place %zu bytes ahead, "
        "%llu decoder instructions\n",
        argv[1], image.size(), packed.stream.size(), 100.0 * packed.stream.size() / image.size(),
        packed.inputBase + packed.stream.size() - image.size(),
        static_cast<unsigned long long>(r.steps));
    return 0;
}
