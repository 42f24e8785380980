#include "tools/compack/compack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace compack {

namespace {

constexpr int kWords = (kModelLow + kModelHigh) / 2;

// A model word's index from its offset from BP.
int Word(int offset) { return (offset + kModelLow) / 2; }

int LiteralWord(int tree, unsigned node) {
    return Word(kLiteral + 4 * static_cast<int>(node) + 2 * tree);
}

int Tree(const std::vector<uint8_t>& in, uint32_t i) { return i > 0 && in[i - 1] == 0x66; }

// The range coder's encoding side: the low end of the interval kept as
// bits, so that a carry runs up through them; they are the stream.
class Encoder {
public:
    Encoder() : p_(kWords, 0x8000) {
        for (auto& c : count_) c.assign(kWords, 0);
        for (auto& c : spent_) c.assign(kWords, 0.0);
    }

    void Bit(int word, unsigned bit) {
        while (range_ < 0x8000) {
            range_ <<= 1;
            low_.push_back(0);
        }
        uint16_t& p = p_[static_cast<size_t>(word)];
        const uint32_t split = (range_ * p) >> 16;
        spent_[bit][word] -= std::log2(bit ? p / 65536.0 : 1 - p / 65536.0);
        count_[bit][word]++;
        if (bit) {
            range_ = split;
            p = static_cast<uint16_t>(p + (static_cast<uint16_t>(-p) >> 5));
        } else {
            Add(split);
            range_ -= split;
            p = static_cast<uint16_t>(p - (p >> 5));
        }
    }

    void Number(int offset, uint32_t n) {
        int top = 31;
        while (!(n >> top)) top--;
        int at = offset;
        for (int i = top - 1; i >= 0; i--, at += 4) {
            Bit(Word(at), 1);
            Bit(Word(at + 2), (n >> i) & 1);
        }
        Bit(Word(at), 0);
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out((low_.size() + 7) / 8, 0);
        for (size_t k = 0; k < low_.size(); k++) {
            if (low_[k]) out[k / 8] |= static_cast<uint8_t>(0x80 >> (k % 8));
        }
        return out;
    }

    // What each word's bits cost on average, in bits, for the next parse.
    double Cost(int word, unsigned bit) const {
        const uint32_t n = count_[bit][word];
        if (n > 2) return spent_[bit][word] / n;
        const uint32_t all = count_[0][word] + count_[1][word];
        return -std::log2((n + 0.5) / (all + 1.0));
    }

private:
    // The interval never passes the bits' reach, so the carry stops.
    void Add(uint32_t v) {
        for (size_t k = low_.size(); k-- > 0 && v != 0;) {
            const uint32_t sum = low_[k] + (v & 1);
            low_[k] = static_cast<uint8_t>(sum & 1);
            v = (v >> 1) + (sum >> 1);
        }
    }

    std::vector<uint8_t> low_;
    uint32_t range_ = 1;
    std::vector<uint16_t> p_;
    std::array<std::vector<uint32_t>, 2> count_;
    std::array<std::vector<double>, 2> spent_;
};

// The cost of each bit of each word in bits, as a parse assumes it.
struct Costs {
    std::array<std::vector<double>, 2> bit;

    explicit Costs(const Encoder* last) {
        for (unsigned b = 0; b < 2; b++) {
            bit[b].assign(kWords, 1.0);
            if (last) {
                for (int w = 0; w < kWords; w++) bit[b][w] = last->Cost(w, b);
            }
        }
    }
    double Of(int offset, unsigned b) const { return bit[b][Word(offset)]; }
    double Number(int offset, uint32_t n) const {
        int top = 31;
        while (!(n >> top)) top--;
        double sum = 0;
        int at = offset;
        for (int i = top - 1; i >= 0; i--, at += 4) sum += Of(at, 1) + Of(at + 2, (n >> i) & 1);
        return sum + Of(at, 0);
    }
};

enum class Kind : uint8_t { kNone, kLiteral, kRep, kNew };

// One way to reach a position, ending with a literal or with a match: its
// cost in bits, the token that ends it, the state it came from, and the
// offset in force after it (which a match at the last offset takes).
struct State {
    double cost = 0;
    uint32_t from = 0;  // where the last token starts
    uint32_t offset = 0;
    Kind kind = Kind::kNone;
    bool fromMatch = false;  // the state before is a match state (else a literal)
    uint8_t fromSlot = 0;    // and which of that position's
};

// Each position keeps the cheapest few states of each kind with distinct
// offsets: a dearer path may leave the offset that a later match needs.
constexpr unsigned kSlots = 8;
using Slots = std::array<State, kSlots>;

// Lengths tried for each candidate beyond the shortest ones: every length
// up to this, then only the longest.
constexpr uint32_t kAllLengths = 300;
// Earlier occurrences of a position's first two bytes looked at.
constexpr uint32_t kChain = 4096;
// Parses, each with the costs that the one before measured.
constexpr int kPasses = 5;

uint32_t NextLength(uint32_t len, uint32_t longest) {
    return len < kAllLengths || len == longest ? len + 1 : longest;
}

void Relax(Slots& slots, const State& s) {
    State* worst = &slots[0];
    for (State& t : slots) {
        if (t.kind != Kind::kNone && t.offset == s.offset) {
            if (s.cost < t.cost) t = s;
            return;
        }
        if (t.kind == Kind::kNone || (worst->kind != Kind::kNone && t.cost > worst->cost)) {
            worst = &t;
        }
    }
    if (worst->kind == Kind::kNone || s.cost < worst->cost) *worst = s;
}

struct Token {
    Kind kind;
    uint32_t start, length, offset;
};

// The cheapest tokens by the costs given, over kSlots states a position.
std::vector<Token> Parse(const std::vector<uint8_t>& in, const Costs& costs) {
    const uint32_t n = static_cast<uint32_t>(in.size());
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

    std::array<std::array<double, 256>, 2> literal{};
    for (int tree = 0; tree < 2; tree++) {
        for (unsigned b = 0; b < 256; b++) {
            unsigned node = 1;
            for (int k = 7; k >= 0; k--) {
                const unsigned bit = (b >> k) & 1;
                literal[tree][b] += costs.bit[bit][LiteralWord(tree, node)];
                node = node * 2 + bit;
            }
        }
    }
    std::vector<double> offsetCost(n + 1), lengthCost(n + 1), repCost(n + 1);
    for (uint32_t k = 1; k <= n; k++) {
        offsetCost[k] = costs.Number(kOffset, k);
        lengthCost[k] = costs.Number(kLength, k);
        repCost[k] = costs.Number(kRepLength, k);
    }
    const int isMatch[2] = {kIsMatchAfterLiteral, kIsMatchAfterMatch};

    Relax(lit[1], State{literal[0][in[0]], 0, 0, Kind::kLiteral, false, 0});
    for (uint32_t i = 1; i < n; i++) {
        // Position i - 1 becomes a candidate: offsets from 1.
        {
            const uint32_t k = key(i - 1);
            prev[i - 1] = head[k];
            head[k] = static_cast<int32_t>(i - 1);
        }
        // A new offset after the cheapest state of either kind: the
        // offset before does not matter.
        double base = 0;
        bool baseSet = false, baseIsMatch = false;
        uint8_t baseSlot = 0;
        for (int afterMatch = 0; afterMatch < 2; afterMatch++) {
            const Slots& slots = afterMatch ? match[i] : lit[i];
            for (uint8_t slot = 0; slot < kSlots; slot++) {
                const State& s = slots[slot];
                if (s.kind == Kind::kNone) continue;
                Relax(lit[i + 1],
                      State{s.cost + costs.Of(isMatch[afterMatch], 0) + literal[Tree(in, i)][in[i]],
                            i, s.offset, Kind::kLiteral, afterMatch != 0, slot});
                const double cost = s.cost + costs.Of(isMatch[afterMatch], 1) +
                                    (afterMatch ? 0 : costs.Of(kIsRep, 0));
                if (!baseSet || cost < base) {
                    base = cost, baseSet = true, baseIsMatch = afterMatch, baseSlot = slot;
                }
                // The last offset again, after a literal.
                if (!afterMatch && s.offset != 0) {
                    const uint32_t longest = matchLength(i, s.offset);
                    const double rep = s.cost + costs.Of(isMatch[0], 1) + costs.Of(kIsRep, 1);
                    for (uint32_t len = 1; len <= longest; len = NextLength(len, longest)) {
                        Relax(match[i + len],
                              State{rep + repCost[len], i, s.offset, Kind::kRep, false, slot});
                    }
                }
            }
        }
        if (i + 1 < n && baseSet) {
            uint32_t covered = 1;  // lengths that a nearer offset gives already
            uint32_t seen = 0;
            for (int32_t p = head[key(i)]; p >= 0 && seen < kChain; p = prev[p], seen++) {
                const uint32_t offset = i - static_cast<uint32_t>(p);
                const uint32_t longest = matchLength(i, offset);
                for (uint32_t len = covered + 1; len <= longest; len = NextLength(len, longest)) {
                    Relax(match[i + len], State{base + offsetCost[offset] + lengthCost[len - 1], i,
                                                offset, Kind::kNew, baseIsMatch, baseSlot});
                }
                covered = std::max(covered, longest);
                if (i + covered >= n) break;
            }
        }
    }

    // Walk back from the cheapest end to the tokens.
    std::vector<Token> tokens;
    bool atMatch = false, found = false;
    uint8_t slot = 0;
    double cheapest = 0;
    for (uint8_t k = 0; k < kSlots; k++) {
        for (int m = 0; m < 2; m++) {
            const State& s = m ? match[n][k] : lit[n][k];
            if (s.kind != Kind::kNone && (!found || s.cost < cheapest)) {
                cheapest = s.cost, atMatch = m, slot = k, found = true;
            }
        }
    }
    uint32_t pos = n;
    while (pos > 0) {
        const State& s = atMatch ? match[pos][slot] : lit[pos][slot];
        tokens.push_back(Token{s.kind, s.from, pos - s.from, s.offset});
        atMatch = s.fromMatch;
        slot = s.fromSlot;
        pos = s.from;
    }
    std::reverse(tokens.begin(), tokens.end());
    return tokens;
}

void Encode(const std::vector<uint8_t>& in, const std::vector<Token>& tokens, Encoder* e) {
    bool afterMatch = false;
    for (size_t t = 0; t < tokens.size(); t++) {
        const Token& k = tokens[t];
        if (t != 0) {
            e->Bit(Word(afterMatch ? kIsMatchAfterMatch : kIsMatchAfterLiteral),
                   k.kind != Kind::kLiteral);
        }
        if (k.kind == Kind::kLiteral) {
            const int tree = Tree(in, k.start);
            unsigned node = 1;
            for (int b = 7; b >= 0; b--) {
                const unsigned bit = (in[k.start] >> b) & 1;
                e->Bit(LiteralWord(tree, node), bit);
                node = node * 2 + bit;
            }
            afterMatch = false;
            continue;
        }
        if (!afterMatch) e->Bit(Word(kIsRep), k.kind == Kind::kRep);
        if (k.kind == Kind::kRep) {
            e->Number(kRepLength, k.length);
        } else {
            e->Number(kOffset, k.offset);
            e->Number(kLength, k.length - 1);
        }
        afterMatch = true;
    }
    e->Bit(Word(afterMatch ? kIsMatchAfterMatch : kIsMatchAfterLiteral), 1);
    if (!afterMatch) e->Bit(Word(kIsRep), 0);
    e->Number(kOffset, kEndOffset);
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

    // The first parse takes every bit as 1 bit; each next one the average
    // costs that the encoding before paid. The shortest stream is kept.
    std::vector<uint8_t> best;
    Encoder last;
    for (int pass = 0; pass < kPasses; pass++) {
        const Costs costs(pass == 0 ? nullptr : &last);
        Encoder e;
        Encode(in, Parse(in, costs), &e);
        std::vector<uint8_t> stream = e.Bytes();
        if (pass == 0 || stream.size() < best.size()) best = std::move(stream);
        last = std::move(e);
    }

    out->stream = std::move(best);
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
