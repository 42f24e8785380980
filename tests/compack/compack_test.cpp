// horalink-compack on images made for the purpose: the packed file holds
// the stub as given, its three words at offset 3, and a stream that this
// test's own reading of the packed form (the unpacker's comment) turns back
// into the image.
#include <gtest/gtest.h>
#include <stdint.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/tempdir.h"

namespace {

typedef std::vector<uint8_t> Bytes;

const Bytes kStub = {0xE9, 0x06, 0x00, 0, 0, 0, 0, 0, 0, 0x90, 0x90, 0x90};

void Write(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
}

Bytes Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

unsigned Word(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }

// The packed form, read as the unpacker reads it: bits top first from bytes
// taken when needed, 0 = literal byte, 1 = gamma(offset / 256 + 1), byte
// (offset - 1) % 256, gamma(length - 1).
struct Reader {
    const Bytes& in;
    size_t at;
    uint8_t byte = 0;
    int left = 0;
    bool Bit() {
        if (left == 0) {
            byte = in.at(at++);
            left = 8;
        }
        left--;
        return (byte >> left) & 1;
    }
    size_t Gamma() {
        size_t v = 1;
        while (!Bit()) v = v * 2 + (Bit() ? 1 : 0);
        return v;
    }
};

Bytes Unpack(const Bytes& file, size_t from, size_t size) {
    Reader r{file, from};
    Bytes out;
    while (out.size() < size) {
        if (!r.Bit()) {
            out.push_back(file.at(r.at++));
            continue;
        }
        size_t high = r.Gamma() - 1;
        size_t offset = high * 256 + file.at(r.at++) + 1;
        size_t length = r.Gamma() + 1;
        EXPECT_LE(offset, out.size());
        if (offset > out.size()) return out;
        for (size_t k = 0; k < length; k++) out.push_back(out[out.size() - offset]);
    }
    EXPECT_EQ(r.at, file.size()) << "bytes left after the image";
    return out;
}

class Compack : public ::testing::Test {
protected:
    Outcome Pack(const Bytes& image) {
        Write(dir_.Path() + "/STUB.BIN", kStub);
        Write(dir_.Path() + "/IMAGE.BIN", image);
        return RunProcess({COMPACK, "STUB.BIN", "IMAGE.BIN", "OUT.COM"}, dir_.Path());
    }
    void Check(const Bytes& image) {
        Outcome r = Pack(image);
        ASSERT_EQ(r.status, 0) << r.console;
        Bytes file = Read(dir_.Path() + "/OUT.COM");
        ASSERT_GT(file.size(), kStub.size());
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 3), Bytes(kStub.begin(), kStub.begin() + 3));
        EXPECT_EQ(Bytes(file.begin() + 9, file.begin() + 12), Bytes(kStub.begin() + 9, kStub.end()));
        const unsigned to = Word(file, 3);
        EXPECT_EQ(Word(file, 5), file.size());
        EXPECT_EQ(Word(file, 7), image.size());
        // D lies above the image's end and the loaded file, with room for
        // the unpacker's stack, and the copy there ends inside the segment.
        EXPECT_GE(to, 0x100 + image.size() + 64);
        EXPECT_GE(to, 0x100 + file.size());
        EXPECT_EQ(to % 16, 0u);
        EXPECT_LE(to + file.size(), 0xFFF0u);
        EXPECT_EQ(Unpack(file, kStub.size(), image.size()), image);
    }
    TempDir dir_;
};

TEST_F(Compack, EveryByteValueAndOneByte) {
    Bytes all;
    for (int i = 0; i < 256; i++) all.push_back(static_cast<uint8_t>(i));
    Check(all);
    Check({0x42});
}

TEST_F(Compack, RunsAndRepeatsNearAndFar) {
    Bytes image(3000, 0);                      // a run: copies that overlap their source
    std::mt19937 random(7);
    Bytes noise(20000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    image.insert(image.end(), noise.begin(), noise.end());
    image.insert(image.end(), noise.begin() + 100, noise.begin() + 400);      // far back
    image.insert(image.end(), image.end() - 300, image.end() - 40);           // near back
    Check(image);
}

TEST_F(Compack, ProgramLikeBytesShrink) {
    // Prefixed 32-bit moves between a few registers and stack slots.
    Bytes image;
    std::mt19937 random(3);
    for (int i = 0; i < 4000; i++) {
        const uint8_t ops[][4] = {{0x66, 0x89, 0xC0, 0}, {0x67, 0x66, 0x8B, 0x44}, {0x66, 0xE8, 0, 0}};
        const uint8_t* op = ops[random() % 3];
        image.insert(image.end(), op, op + 4);
    }
    Check(image);
    EXPECT_LT(Read(dir_.Path() + "/OUT.COM").size(), image.size() / 2);
}

TEST_F(Compack, RefusesAnImageThatCannotBeUnpackedInOneSegment) {
    std::mt19937 random(5);
    Bytes image(40000);
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    Outcome r = Pack(image);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "/OUT.COM"));
}

}  // namespace
