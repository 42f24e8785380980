#include "tools/compack/compack.h"

#include <algorithm>
#include <array>
#include <limits>

namespace compack {

namespace {

// Bits of gamma(n).
unsigned GammaBits(uint32_t n) {
    unsigned bits = 1;
    while (n > 1) {
        bits += 2;
        n >>= 1;
    }
    return bits;
}

unsigned NewOffsetBits(uint32_t offset, uint32_t length) {
    return 1 + GammaBits(((offset - 1) >> 8) + 1) + 8 + GammaBits(length - 1);
}

class Writer {
public:
    void Bit(unsigned bit) {
        if (mask_ == 0) {
            group_ = out_.size();
            out_.push_back(0);
            mask_ = 0x80;
        }
        if (bit) out_[group_] |= mask_;
        mask_ >>= 1;
    }
    void Byte(uint8_t b) { out_.push_back(b); }
    void Gamma(uint32_t n) {
        int top = 31;
        while (!(n >> top)) top--;
        for (int i = top - 1; i >= 0; i--) {
            Bit(0);
            Bit((n >> i) & 1);
        }
        Bit(1);
    }
    std::vector<uint8_t>& Out() { return out_; }

private:
    std::vector<uint8_t> out_;
    size_t group_ = 0;
    uint8_t mask_ = 0;
};

enum class Kind : uint8_t { kNone, kLiterals, kLast, kNew };

// One way to reach a position, ending with literals or with a match: its
// cost in bits, the token that ends it, the state it came from, and the
// offset in force after it (which the next literals hand to a `last').
struct State {
    uint64_t cost = UINT64_MAX;
    uint32_t from = 0;  // where the last token starts
    uint32_t offset = 0;
    Kind kind = Kind::kNone;
    bool fromMatch = false;  // the state before is a match state (else literals)
    uint8_t fromSlot = 0;    // and which of that position's
};

// Each position keeps the cheapest few states of each kind with distinct
// offsets: a dearer path may leave the offset that a later `last' needs.
constexpr unsigned kSlots = 8;
using Slots = std::array<State, kSlots>;

// Lengths tried for each candidate beyond the shortest ones: every length
// up to this, then only the longest.
constexpr uint32_t kAllLengths = 300;
// Earlier occurrences of a position's first two bytes looked at.
constexpr uint32_t kChain = 4096;
// Literal runs tried in full from each match's end.
constexpr uint32_t kShortRun = 64;
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// The lengths tried up to the longest: every one up to kAllLengths, then
// the longest alone.
uint32_t NextLength(uint32_t len, uint32_t longest) {
    return len < kAllLengths || len == longest ? len + 1 : longest;
}

void Relax(Slots& slots, const State& s) {
    State* worst = &slots[0];
    for (State& t : slots) {
        if (t.cost != kNever && t.offset == s.offset) {
            if (s.cost < t.cost) t = s;
            return;
        }
        if (t.cost == kNever || (worst->cost != kNever && t.cost > worst->cost)) worst = &t;
    }
    if (s.cost < worst->cost) *worst = s;
}

}  // namespace

void FilterCalls(uint8_t* image, size_t size, bool absolute) {
    for (size_t i = 0; i + 6 <= size; i++) {
        // A call's 4 bytes, or a near jcc's (0Fh 8xh) 2.
        const bool call = image[i] == 0x66 && image[i + 1] == 0xE8;
        if (!call && (image[i] != 0x0F || (image[i + 1] & 0xF0) != 0x80)) continue;
        const int bytes = call ? 4 : 2;
        uint8_t* field = image + i + 2;
        uint32_t v = 0;
        for (int k = 0; k < bytes; k++) v |= uint32_t{field[k]} << (8 * k);
        const uint32_t next = static_cast<uint32_t>(0x100 + i + 2 + bytes);
        v = absolute ? v + next : v - next;
        for (int k = 0; k < bytes; k++) field[k] = static_cast<uint8_t>(v >> (8 * k));
        i += 1 + bytes;
    }
}

bool Pack(const std::vector<uint8_t>& image, Packed* out) {
    const uint32_t n = static_cast<uint32_t>(image.size());
    if (n == 0 || image.size() > kMaxInput) return false;
    std::vector<uint8_t> in = image;
    FilterCalls(in.data(), n, true);

    std::vector<Slots> lit(n + 1), match(n + 1);
    // Earlier positions with the same two bytes, newest first.
    std::vector<int32_t> head(65536, -1), prev(n, -1);
    auto key = [&](uint32_t i) { return (uint32_t{in[i]} << 8) | in[i + 1]; };

    // A match at j of length L at some offset is one of L - (i - j) at i,
    // if that is still positive: so a long run is measured once, not at
    // each of its positions.
    std::vector<uint32_t> memoAt(n + 1, UINT32_MAX), memoLength(n + 1, 0);
    auto matchLength = [&](uint32_t i, uint32_t offset) {
        const uint32_t j = memoAt[offset];
        if (j <= i && i - j < memoLength[offset]) return memoLength[offset] - (i - j);
        uint32_t len = 0;
        while (i + len < n && in[i + len] == in[i + len - offset]) len++;
        memoAt[offset] = i;
        memoLength[offset] = len;
        return len;
    };

    // The stream opens with literals and no bit before them.
    Relax(lit[1], State{GammaBits(1) + 8, 0, 0, Kind::kLiterals, false, 0});

    for (uint32_t i = 1; i < n; i++) {
        // Position i - 1 becomes a candidate: offsets from 1.
        {
            const uint32_t k = key(i - 1);
            prev[i - 1] = head[k];
            head[k] = static_cast<int32_t>(i - 1);
        }
        uint64_t best = kNever;
        bool bestIsMatch = false;
        uint8_t bestSlot = 0;
        for (uint8_t slot = 0; slot < kSlots; slot++) {
            const State& m = match[i][slot];
            if (m.cost == kNever) continue;
            if (m.cost < best) best = m.cost, bestIsMatch = true, bestSlot = slot;
            // Literals after a match: the short runs one by one; longer
            // ones grow from the runs that reach each position.
            for (uint32_t len = 1; len <= kShortRun && i + len <= n; len++) {
                Relax(lit[i + len], State{m.cost + 1 + GammaBits(len) + 8ull * len, i, m.offset,
                                          Kind::kLiterals, true, slot});
            }
        }
        for (uint8_t slot = 0; slot < kSlots; slot++) {
            const State& l = lit[i][slot];
            if (l.cost == kNever) continue;
            if (l.cost < best) best = l.cost, bestIsMatch = false, bestSlot = slot;
            const uint32_t run = i - l.from;
            State longer = l;
            longer.cost = l.cost + 8 + GammaBits(run + 1) - GammaBits(run);
            Relax(lit[i + 1], longer);
            // The last offset again, after literals.
            if (l.offset != 0) {
                const uint32_t longest = matchLength(i, l.offset);
                for (uint32_t len = 1; len <= longest; len = NextLength(len, longest)) {
                    Relax(match[i + len], State{l.cost + 1 + GammaBits(len), i, l.offset,
                                                Kind::kLast, false, slot});
                }
            }
        }
        // A new offset after the cheapest state of either kind: the same
        // bit either way, and the offset before does not matter.
        if (i + 1 < n && best != kNever) {
            uint32_t covered = 1;  // lengths that a nearer offset gives already
            uint32_t seen = 0;
            for (int32_t p = head[key(i)]; p >= 0 && seen < kChain; p = prev[p], seen++) {
                const uint32_t offset = i - static_cast<uint32_t>(p);
                const uint32_t longest = matchLength(i, offset);
                for (uint32_t len = covered + 1; len <= longest; len = NextLength(len, longest)) {
                    Relax(match[i + len], State{best + NewOffsetBits(offset, len), i, offset,
                                                Kind::kNew, bestIsMatch, bestSlot});
                }
                covered = std::max(covered, longest);
                if (i + covered >= n) break;
            }
        }
    }

    // Walk back from the cheapest end to the tokens.
    struct Token {
        Kind kind;
        uint32_t start, length, offset;
    };
    std::vector<Token> tokens;
    bool atMatch = false;
    uint8_t slot = 0;
    uint64_t cheapest = kNever;
    for (uint8_t k = 0; k < kSlots; k++) {
        if (lit[n][k].cost < cheapest) cheapest = lit[n][k].cost, atMatch = false, slot = k;
        if (match[n][k].cost < cheapest) cheapest = match[n][k].cost, atMatch = true, slot = k;
    }
    uint32_t pos = n;
    while (pos > 0) {
        const State& s = atMatch ? match[pos][slot] : lit[pos][slot];
        if (s.cost == kNever) return false;
        tokens.push_back(Token{s.kind, s.from, pos - s.from, s.offset});
        atMatch = s.fromMatch;
        slot = s.fromSlot;
        pos = s.from;
    }
    std::reverse(tokens.begin(), tokens.end());

    Writer w;
    for (size_t t = 0; t < tokens.size(); t++) {
        const Token& k = tokens[t];
        switch (k.kind) {
        case Kind::kLiterals:
            if (t != 0) w.Bit(0);
            w.Gamma(k.length);
            for (uint32_t i = 0; i < k.length; i++) w.Byte(in[k.start + i]);
            break;
        case Kind::kLast:
            w.Bit(0);
            w.Gamma(k.length);
            break;
        case Kind::kNew:
            w.Bit(1);
            w.Gamma(((k.offset - 1) >> 8) + 1);
            w.Byte(static_cast<uint8_t>((k.offset - 1) & 0xFF));
            w.Gamma(k.length - 1);
            break;
        case Kind::kNone: return false;
        }
    }
    w.Bit(1);
    w.Gamma(256);
    w.Byte(0xFF);

    out->stream = std::move(w.Out());
    // Decode once with the stream right after the output, which never
    // overlaps, to check it and to learn how far ahead of the reads the
    // writes run.
    std::vector<uint8_t> memory(n + out->stream.size());
    std::copy(out->stream.begin(), out->stream.end(), memory.begin() + n);
    UnpackResult r = Unpack(&memory, n, out->stream.size(), 0, n);
    if (!r.ok || r.outputSize != n || !std::equal(image.begin(), image.end(), memory.begin())) {
        return false;
    }
    out->inputBase = r.inputBaseNeeded;
    return true;
}

}  // namespace compack
