// The packer against the model of platform/pc/unpack.S's decoder: every
// input comes back, unpacked apart and in place at the margin the packer
// states, and the margin is the least that works.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/pc/layout.h"
#include "tools/compack/compack.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// Runs of repeated snippets with random bytes between: matches of every
// length and offset, and the last offset used again.
Bytes Mixed(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        switch (rng() % 4) {
        case 0: b.push_back(static_cast<uint8_t>(rng())); break;
        case 1:
            if (!b.empty()) {
                size_t off = 1 + rng() % std::min<size_t>(b.size(), rng() % 2 ? 300 : 40000);
                size_t len = 1 + rng() % (rng() % 8 ? 12 : 600);
                for (size_t i = 0; i < len; i++) b.push_back(b[b.size() - off]);
            }
            break;
        case 2: b.insert(b.end(), rng() % 20, static_cast<uint8_t>(rng() % 3)); break;
        default: {
            static const char* const kWords[] = {"COM", " port", "\r\n", "modem", "NO CARRIER"};
            const char* w = kWords[rng() % 5];
            b.insert(b.end(), w, w + std::char_traits<char>::length(w));
        }
        }
    }
    b.resize(n);
    return b;
}

[[maybe_unused]] bool ReadFile(const char* path, Bytes* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// The stub's layout: the image at 0, the stream `base' bytes on, all in
// one buffer.
compack::UnpackResult InPlace(const Bytes& stream, size_t base, size_t imageSize, Bytes* image) {
    Bytes memory(std::max(base + stream.size(), imageSize), 0xCC);
    std::copy(stream.begin(), stream.end(), memory.begin() + base);
    compack::UnpackResult r = compack::Unpack(&memory, base, stream.size(), 0, imageSize);
    image->assign(memory.begin(), memory.begin() + std::min(imageSize, r.outputSize));
    return r;
}

void CheckRoundTrip(const Bytes& input) {
    compack::Packed p;
    ASSERT_TRUE(compack::Pack(input, &p));
    Bytes apart;
    ASSERT_TRUE(compack::UnpackCopy(p.stream, input.size(), &apart));
    EXPECT_EQ(apart, input);

    Bytes image;
    compack::UnpackResult r = InPlace(p.stream, p.inputBase, input.size(), &image);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.overwroteInput);
    EXPECT_EQ(r.inputUsed, p.stream.size());
    EXPECT_EQ(image, input);
    // One byte lower and some write lands on a byte still to be read.
    if (p.inputBase > 0) {
        compack::UnpackResult low = InPlace(p.stream, p.inputBase - 1, input.size(), &image);
        EXPECT_TRUE(low.overwroteInput);
    }
    // The input's end is never below the output's: the decoder above it
    // stays whole.
    EXPECT_GE(p.inputBase + p.stream.size(), input.size());
}

struct Case {
    const char* name;
    Bytes input;
};

TEST(Compack, RoundTripsInPlaceAtTheStatedMargin) {
    const std::vector<Case> cases = {
        {"one byte", Bytes{0x42}},
        {"two equal bytes", Bytes{7, 7}},
        {"three bytes", Bytes{1, 2, 3}},
        {"all zero, 1 KiB", Bytes(1024, 0)},
        {"all zero, largest", Bytes(compack::kMaxInput, 0)},
        {"mixed, largest", Mixed(compack::kMaxInput, 41)},
        {"random, largest", Random(compack::kMaxInput, 42)},
        {"all FFh", Bytes(5000, 0xFF)},
        {"random, 1 KiB", Random(1024, 1)},
        {"random, 16 KiB", Random(16384, 2)},
        {"random, 300 bytes", Random(300, 3)},
        {"text", Text("\r\nAbnormal program termination\r\nAbnormal program\r\n terminat")},
        {"period 3",
         [] {
             Bytes b;
             for (int i = 0; i < 4000; i++) b.push_back(static_cast<uint8_t>("abc"[i % 3]));
             return b;
         }()},
        {"offsets across 256",
         [] {
             Bytes b = Random(600, 4);
             Bytes head(b.begin(), b.begin() + 40);
             b.insert(b.end(), head.begin(), head.end());
             b.insert(b.end(), 255, 0x11);
             b.insert(b.end(), head.begin(), head.end());
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckRoundTrip(c.input);
    }
    for (uint32_t seed = 0; seed < 40; seed++) {
        SCOPED_TRACE("mixed, seed " + std::to_string(seed));
        CheckRoundTrip(Mixed(1 + seed * 997 % 9000, seed));
    }
}

TEST(Compack, RefusesWhatACOMCannotHold) {
    compack::Packed p;
    EXPECT_FALSE(compack::Pack(Bytes{}, &p));
    EXPECT_FALSE(compack::Pack(Bytes(compack::kMaxInput + 1, 0), &p));
}

TEST(Compack, CompressesRepetitionAndKeepsRandomDataNearItsSize) {
    compack::Packed p;
    ASSERT_TRUE(compack::Pack(Bytes(20000, 0), &p));
    EXPECT_LT(p.stream.size(), 16u);
    const Bytes noise = Random(8192, 9);
    ASSERT_TRUE(compack::Pack(noise, &p));
    // A literal run costs its gamma count, the end marker four bytes.
    EXPECT_LE(p.stream.size(), noise.size() + noise.size() / 64 + 8);
}

// Calls to one routine and jumps to one place become the same bytes, back
// and forth exactly, whatever the bytes around: ones that overlap, that end
// the image or would pass its end, displacements that wrap.
TEST(Compack, CallsAreMadeAbsoluteAndBackAgain) {
    // At 100h + 0 a call to 200h (displacement 200h - 106h = FAh); at 100h
    // + 10 a call to it too (200h - 110h = F0h).
    Bytes code = {0x66, 0xE8, 0xFA, 0, 0, 0, 0x90, 0x90, 0x90, 0x90, 0x66, 0xE8, 0xF0, 0, 0, 0};
    Bytes filtered = code;
    compack::FilterCalls(filtered.data(), filtered.size(), true);
    EXPECT_EQ(Bytes(filtered.begin() + 2, filtered.begin() + 6), (Bytes{0, 2, 0, 0}));
    EXPECT_EQ(Bytes(filtered.begin() + 12, filtered.end()), (Bytes{0, 2, 0, 0}));
    compack::FilterCalls(filtered.data(), filtered.size(), false);
    EXPECT_EQ(filtered, code);
    // A jz at 100h back to 100h (FFFCh), and one on 2 bytes.
    Bytes jumps = {0x0F, 0x84, 0xFC, 0xFF, 0x0F, 0x84, 0xFA, 0xFF, 0, 0};
    compack::FilterCalls(jumps.data(), jumps.size(), true);
    EXPECT_EQ(jumps, (Bytes{0x0F, 0x84, 0, 1, 0x0F, 0x84, 2, 1, 0, 0}));

    const std::vector<Case> cases = {
        {"a call ending the image", Bytes{1, 0x66, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"a call past the end", Bytes{1, 2, 0x66, 0xE8, 0xFF, 0xFF, 0xFF}},
        {"calls in calls", Bytes{0x66, 0xE8, 0x66, 0xE8, 0x66, 0xE8, 0x66, 0xE8, 0x66, 0xE8, 1}},
        {"jumps in jumps and calls",
         Bytes{0x0F, 0x84, 0x0F, 0x8F, 0x66, 0xE8, 0x0F, 0x80, 0xFF, 0xFF, 0x0F, 0x70, 0, 0, 0, 0}},
        {"a jump ending the image", Bytes{0x0F, 0x85, 0xF0, 0xFF, 0, 0}},
        {"a jump past the last place", Bytes{0x0F, 0x85, 0xF0, 0xFF, 0}},
        {"calls only",
         [] {
             Bytes b;
             for (int i = 0; i < 3000; i++) b.push_back(i % 2 ? 0xE8 : 0x66);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckRoundTrip(c.input);
    }
}

// Truncated or damaged streams end with ok false (or a wrong image), never
// outside their buffers: the sanitizer build checks the "never".
TEST(Compack, DamagedStreamsStayWithinTheirBuffers) {
    compack::Packed p;
    const Bytes input = Mixed(6000, 77);
    ASSERT_TRUE(compack::Pack(input, &p));
    std::mt19937 rng(5);
    Bytes out;
    for (size_t cut = 0; cut < p.stream.size(); cut += 1 + cut / 3) {
        Bytes shorter(p.stream.begin(), p.stream.begin() + cut);
        EXPECT_FALSE(compack::UnpackCopy(shorter, input.size(), &out)) << cut;
    }
    for (int i = 0; i < 300; i++) {
        Bytes bad = p.stream;
        bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        if (compack::UnpackCopy(bad, input.size(), &out)) {
            EXPECT_LE(out.size(), input.size());
        }
    }
    for (int i = 0; i < 300; i++) {
        compack::UnpackCopy(Random(1 + rng() % 200, rng()), 4096, &out);
    }
}

#ifdef HORALINK_BIN
// The real image: packed well, unpacked in place to the very bytes the
// linker made, and HORALINK.COM is its stub, that stream and the decoder.
TEST(Compack, TheRealImage) {
    Bytes image, com;
    ASSERT_TRUE(ReadFile(HORALINK_BIN, &image)) << HORALINK_BIN;
    ASSERT_TRUE(ReadFile(HORALINK_COM, &com)) << HORALINK_COM;
    CheckRoundTrip(image);

    compack::Packed p;
    ASSERT_TRUE(compack::Pack(image, &p));
    EXPECT_LT(com.size(), image.size());
    EXPECT_LT(p.stream.size() * 100, image.size() * 70) << "ratio above 70%";
    auto at = std::search(com.begin(), com.end(), p.stream.begin(), p.stream.end());
    ASSERT_NE(at, com.end()) << "the stream is not in HORALINK.COM";

    // HORALINK.BIN is the ELF's loaded bytes: objcopy of horalink.elf again.
    const std::string again = ::testing::TempDir() + "/again.bin";
    const std::string command = std::string("llvm-objcopy -O binary ") + HORALINK_ELF + " " +
                                again + " 2>/dev/null || objcopy -O binary " + HORALINK_ELF + " " +
                                again;
    ASSERT_EQ(std::system(command.c_str()), 0);
    Bytes linked;
    ASSERT_TRUE(ReadFile(again.c_str(), &linked));
    EXPECT_EQ(linked, image);
    std::remove(again.c_str());

    std::printf(
        "image %zu bytes, stream %zu (%.1f%%), HORALINK.COM %zu, stub %zu, in place %zu ahead\n",
        image.size(), p.stream.size(), 100.0 * p.stream.size() / image.size(), com.size(),
        com.size() - p.stream.size(), p.inputBase + p.stream.size() - image.size());
}

// The model follows the decoder that HORALINK.COM ends with, byte for byte
// (tools/compack/unpack_model.cpp says how the two are kept in step).
TEST(Compack, TheModelIsOfTheStubsDecoder) {
    Bytes com;
    ASSERT_TRUE(ReadFile(HORALINK_COM, &com)) << HORALINK_COM;
    ASSERT_GT(com.size(), compack::kDecoderSize);
    const Bytes decoder(com.end() - compack::kDecoderSize, com.end());
    const Bytes modelled(compack::kModelledDecoder,
                         compack::kModelledDecoder + compack::kDecoderSize);
    EXPECT_EQ(decoder, modelled) << "unpack.S's decoder changed: bring the model along";
}

// The real image, in a segment as small as the stub accepts: the stub's
// own kNeed and kTop, read from its `cmp ax,kNeed / jb fail / sub ax,kTop',
// move the stream and the decoder up, the decoder's model after them, below
// the top less the room of platform/pc/layout.h, and the model unpacks the
// image to 100h without writing over a byte it has still to read, nor over
// the decoder or the model, the model clear of the stream too.
TEST(Compack, TheRealImageUnpacksWhereTheStubPutsIt) {
    Bytes image, com;
    ASSERT_TRUE(ReadFile(HORALINK_BIN, &image)) << HORALINK_BIN;
    ASSERT_TRUE(ReadFile(HORALINK_COM, &com)) << HORALINK_COM;
    compack::Packed p;
    ASSERT_TRUE(compack::Pack(image, &p));
    auto at = std::search(com.begin(), com.end(), p.stream.begin(), p.stream.end());
    ASSERT_NE(at, com.end()) << "the stream is not in HORALINK.COM";
    const size_t streamAt = static_cast<size_t>(at - com.begin());  // stream - _start

    const Bytes check = {0x81, 0xF8};  // cmp ax,imm16, then jb and sub ax,imm16
    auto cmp = std::search(com.begin(), com.begin() + static_cast<long>(streamAt), check.begin(),
                           check.end());
    ASSERT_LT(cmp + 10, com.begin() + static_cast<long>(streamAt)) << "no cmp ax,kNeed";
    ASSERT_EQ(cmp[4], 0x72);
    ASSERT_EQ(cmp[6], 0x81);
    ASSERT_EQ(cmp[7], 0xE8);
    const size_t need = cmp[2] | (cmp[3] << 8), kTop = cmp[8] | (cmp[9] << 8);
    const size_t top = (need + 15) & ~size_t{15};  // the least top that passes, whole paragraphs
    ASSERT_GE(top, kTop);
    const size_t moved = top - kTop;  // how far the stub moves up

    std::vector<uint8_t> segment(0x10000, 0xCC);
    std::copy(com.begin(), com.end(), segment.begin() + 0x100 + moved);
    const size_t stream = 0x100 + streamAt + moved;
    const size_t decoder = stream + p.stream.size();
    const size_t modelEnd = 0x100 + com.size() + moved + compack::kModelLow + compack::kModelHigh;
    EXPECT_LE(modelEnd, top - HL_PC_START_ROOM);
    EXPECT_GE(stream, 0x100 + p.inputBase);
    // The output may not reach the decoder, which runs behind the stream.
    compack::UnpackResult r = compack::Unpack(&segment, stream, p.stream.size(), 0x100, decoder);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.overwroteInput);
    EXPECT_EQ(Bytes(segment.begin() + 0x100, segment.begin() + 0x100 + r.outputSize), image);
}
#endif

}  // namespace
