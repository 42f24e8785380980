// The packed format of HORALINK.COM's image, its packer and a model of the
// real-mode decoder in platform/pc/unpack.S.
//
// The stream is one binary fraction, its bits read from each byte's most
// significant bit on, that a range decoder with adaptive probabilities
// turns back into bits. The decoder keeps a range R (16 bits, 1 at the
// start) and a value V (V < R, 0 at the start). Before each bit, while R
// is below 8000h, R doubles and V takes the next stream bit in from below.
// A bit has its probability of being 1, p, in a 16-bit word of the model
// (8000h at the start): split = R * p / 65536, rounded down; V < split
// is a 1, and R becomes split; otherwise a 0, V and R both less split.
// Then p moves 1/32 of the way, rounded down, to 65536 for a 1 (p +=
// (65536 - p) >> 5) or to 0 for a 0 (p -= p >> 5).
//
// The bits spell tokens. The first is a literal; after each, a bit with
// its own probability after a literal and after a match says which comes:
//   literal    0, then the byte's 8 bits, from the top, each with the
//              probability of its node in a binary tree (node 1 the top,
//              node 2 * n + bit next), one tree after a 66h byte, one
//              after any other or at the start
//   match      1; after a literal, a bit: 1 a match at the last offset,
//              number(length); 0 (and always after a match) a new offset:
//              number(offset), number(length - 1)
//   end        a new offset of 65536
// A number n >= 1 is its bits below its leading 1, high to low, each after
// a 1, then a 0: each of these bits has the probability of its kind
// (continue or bit), its step (0 for the first) and the number's kind
// (offset, length, length at the last offset). Offsets reach back into
// what is already unpacked; a match may overlap its own output.
//
// What is packed is the image with its near calls and jumps made absolute:
// each 66h E8h (a call with a 32-bit displacement) or 0Fh 8xh (a jcc with
// a 16-bit one) at image offset i, i + 6 at most the size, scanned from the
// start and resumed past the instruction, has its displacement replaced by
// the target, displacement + 100h + the instruction's end, modulo 2^32 or
// 2^16. Calls to one routine then repeat the same bytes, which the matches
// find; the decoder turns them back once the image is whole.
#ifndef HORALINK_TOOLS_COMPACK_COMPACK_H
#define HORALINK_TOOLS_COMPACK_COMPACK_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace compack {

// Largest image: a .COM's offsets.
constexpr size_t kMaxInput = 65280;

// The decoder's model (unpack.S's kLow ... kRepLength): byte offsets from
// BP of its words, the probabilities and two variables. A number's words
// are 4 bytes a step: the continue bit's, then the bit's.
constexpr int kModelLow = 202;    // bytes below BP
constexpr int kModelHigh = 1024;  // and from BP on
constexpr int kRange = 0;
constexpr int kLastOffset = 2;
constexpr int kLiteral = 0;  // + 4 * node + 2 * tree, node 1..255
constexpr int kIsMatchAfterLiteral = -2;
constexpr int kIsMatchAfterMatch = -4;
constexpr int kIsRep = -6;
constexpr int kOffset = -74;
constexpr int kLength = -138;
constexpr int kRepLength = -202;
// The end marker: a new offset past every real one.
constexpr uint32_t kEndOffset = 65536;

struct Packed {
    std::vector<uint8_t> stream;
    // The least distance from the first unpacked byte to the first packed
    // byte at which unpacking in place never writes over a packed byte not
    // yet read. Placing the stream higher is safe too.
    size_t inputBase = 0;
};

// False for an empty or too large input.
bool Pack(const std::vector<uint8_t>& input, Packed* out);

// What the decoder model saw.
struct UnpackResult {
    bool ok = false;              // an end marker, within every bound
    size_t outputSize = 0;        // bytes written
    size_t inputUsed = 0;         // stream bytes read, the end marker included
    bool overwroteInput = false;  // a write landed on a stream byte not yet read
    // The least distance from output to input at which this stream, in
    // place, would have had no write over an unread byte.
    size_t inputBaseNeeded = 0;
    // Instructions of the stub's decoder executed, each pass of a repeated
    // string instruction counted as one, as single-stepping counts them.
    uint64_t steps = 0;
};

// The calls and jumps of an image made absolute (true) or relative again
// (false), in place, as above: the one undoes the other.
void FilterCalls(uint8_t* image, size_t size, bool absolute);

// Unpacks the stream at memory[input..input+inputSize) to memory[output..)
// exactly as the stub does, the calls made relative again at the end, the
// two areas possibly overlapping. The output may not pass outputLimit; reads stop at the stream's end. Bad streams end
// with ok false, never outside memory.
UnpackResult Unpack(std::vector<uint8_t>* memory, size_t input, size_t inputSize, size_t output,
                    size_t outputLimit);

// The machine code of platform/pc/unpack.S's decoder, from `decode' to the
// stub's end, that Unpack follows. Kept in step by hand: each step of the
// model names the instructions it stands for, and the tests compare these
// bytes with the end of HORALINK.COM, so a changed decoder fails them until
// the model and this copy follow it.
constexpr size_t kDecoderSize = 259;
extern const uint8_t kModelledDecoder[kDecoderSize];

// Unpacks into a buffer of its own, at most maxOutput bytes.
bool UnpackCopy(const std::vector<uint8_t>& stream, size_t maxOutput, std::vector<uint8_t>* out);

}  // namespace compack

#endif
