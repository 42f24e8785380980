#include "tools/compack/compack.h"

#include <algorithm>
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

// The cheapest way found to reach a position, ending with literals or with
// a match: its cost, the token that ends it, and the offset in force.
struct State {
    uint64_t cost = UINT64_MAX;
    uint32_t from = 0;      // where the last token starts
    uint32_t offset = 0;    // the last match's offset, after this token
    Kind kind = Kind::kNone;
    bool fromMatch = false;  // the token before was a match (else literals)
};

// Lengths tried for each candidate beyond the shortest ones: every length
// up to this, then only the longest.
constexpr uint32_t kAllLengths = 300;
// Earlier occurrences of a position's first two bytes looked at.
constexpr uint32_t kChain = 4096;
// Literal runs tried in full from each match's end.
constexpr uint32_t kShortRun = 64;
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

}  // namespace

bool Pack(const std::vector<uint8_t>& in, Packed* out) {
    const uint32_t n = static_cast<uint32_t>(in.size());
    if (n == 0 || in.size() > kMaxInput) return false;

    std::vector<State> lit(n + 1), match(n + 1);
    // Earlier positions with the same two bytes, newest first.
    std::vector<int32_t> head(65536, -1), prev(n, -1);
    auto key = [&](uint32_t i) { return (uint32_t{in[i]} << 8) | in[i + 1]; };

    auto relax = [](State& s, uint64_t cost, uint32_t from, uint32_t offset, Kind kind,
                    bool fromMatch) {
        if (cost < s.cost) s = State{cost, from, offset, kind, fromMatch};
    };
    // A match at i - 1 of length L at some offset is one of L - 1 at i: so
    // a long run is measured once, not at each of its positions.
    std::vector<uint32_t> memoAt(n + 1, UINT32_MAX), memoLength(n + 1, 0);
    auto matchLength = [&](uint32_t i, uint32_t offset) {
        uint32_t len = 0;
        if (memoAt[offset] == i - 1 && memoLength[offset] >= 2) {
            len = memoLength[offset] - 1;
        } else {
            while (i + len < n && in[i + len] == in[i + len - offset]) len++;
        }
        memoAt[offset] = i;
        memoLength[offset] = len;
        return len;
    };

    // The stream opens with literals and no bit before them.
    relax(lit[1], GammaBits(1) + 8, 0, 0, Kind::kLiterals, false);

    for (uint32_t i = 1; i < n; i++) {
        // Position i - 1 becomes a candidate: offsets from 1.
        {
            const uint32_t k = key(i - 1);
            prev[i - 1] = head[k];
            head[k] = static_cast<int32_t>(i - 1);
        }
        const State& m = match[i];
        // Literals after a match: the short runs one by one; longer ones
        // grow from the best run that reaches each position.
        if (m.cost != kNever) {
            for (uint32_t len = 1; len <= kShortRun && i + len <= n; len++) {
                relax(lit[i + len], m.cost + 1 + GammaBits(len) + 8ull * len, i, m.offset,
                      Kind::kLiterals, true);
            }
        }
        const State& l = lit[i];
        if (l.cost != kNever) {
            const uint32_t run = i - l.from;
            relax(lit[i + 1], l.cost + 8 + GammaBits(run + 1) - GammaBits(run), l.from, l.offset,
                  Kind::kLiterals, l.fromMatch);
        }
        // The last offset again, after literals.
        if (l.cost != kNever && l.offset != 0) {
            uint32_t longest = matchLength(i, l.offset);
            for (uint32_t len = 1; len <= longest; len++) {
                if (len > kAllLengths && len != longest) continue;
                relax(match[i + len], l.cost + 1 + GammaBits(len), i, l.offset, Kind::kLast, false);
            }
        }
        // A new offset after either: the same bit either way.
        const bool afterMatch = m.cost < l.cost;
        const uint64_t base = afterMatch ? m.cost : l.cost;
        if (i + 1 < n && base != kNever) {
            uint32_t covered = 1;  // lengths that a nearer offset gives already
            uint32_t seen = 0;
            for (int32_t p = head[key(i)]; p >= 0 && seen < kChain; p = prev[p], seen++) {
                const uint32_t offset = i - static_cast<uint32_t>(p);
                const uint32_t longest = matchLength(i, offset);
                for (uint32_t len = covered + 1; len <= longest; len++) {
                    if (len > kAllLengths && len != longest) continue;
                    relax(match[i + len], base + NewOffsetBits(offset, len), i, offset, Kind::kNew,
                          afterMatch);
                }
                covered = std::max(covered, longest);
                if (i + covered >= n) break;
            }
        }
    }

    // Walk back from the end to the tokens.
    struct Token {
        Kind kind;
        uint32_t start, length, offset;
    };
    std::vector<Token> tokens;
    bool atMatch = match[n].cost < lit[n].cost;
    uint32_t pos = n;
    while (pos > 0) {
        const State& s = atMatch ? match[pos] : lit[pos];
        tokens.push_back(Token{s.kind, s.from, pos - s.from, s.offset});
        atMatch = s.fromMatch;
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
            case Kind::kNone:
                return false;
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
    if (!r.ok || r.outputSize != n || !std::equal(in.begin(), in.end(), memory.begin())) {
        return false;
    }
    out->inputBase = r.inputBaseNeeded;
    return true;
}

}  // namespace compack
