// The packed format of HORALINK.COM's image, its packer and a model of the
// real-mode decoder in platform/pc/unpack.S.
//
// The stream interleaves whole bytes with bit groups. A bit group is one
// byte, read when the decoder needs its first bit, most significant bit
// first. Numbers n >= 1 are interlaced Elias gamma: the bits of n below its
// leading 1, high to low, each after a 0, then a 1 (n = 1 is the single bit
// 1; 2 is 0 0 1; 3 is 0 1 1).
//
//   literals   gamma(count), then count bytes; then one bit:
//              0: a match at the last offset, 1: a match at a new offset
//   last       gamma(length); then one bit: 0 literals, 1 new offset
//   new        gamma(high + 1), a byte low: offset = high * 256 + low + 1;
//              gamma(length - 1); then one bit as after `last'
//   end        a new offset with high + 1 = 256 and low = FFh
//
// The stream starts with literals. Offsets reach back into what is already
// unpacked; a match may overlap its own output.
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
constexpr size_t kDecoderSize = 126;
extern const uint8_t kModelledDecoder[kDecoderSize];

// Unpacks into a buffer of its own, at most maxOutput bytes.
bool UnpackCopy(const std::vector<uint8_t>& stream, size_t maxOutput, std::vector<uint8_t>* out);

}  // namespace compack

#endif
