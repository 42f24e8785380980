// horalink-compack: packs a .COM image behind the unpacker of
// platform/pc/pack/stub.cpp, whose comment gives the packed form. The parse
// is optimal for that form (the fewest bits from each position to the end,
// over every earlier match found through a hash chain), and the packed file
// is unpacked again here and compared with the image before it is written.
//
//   horalink-compack STUB.BIN IMAGE.BIN OUT.COM
#include <stdint.h>
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

const size_t kParams = 3;          // D, file size, image size: words from offset 3 of the stub
const size_t kMaxOffset = 65535;   // gamma(offset / 256 + 1) with a byte of offset: up to 256 * 256
const size_t kCandidates = 4096;   // earlier positions tried at each position
const size_t kStackRoom = 64;      // below D: the unpacker's calls
const size_t kComMax = 65278;      // the most DOS loads as a .COM

unsigned GammaBits(size_t v) {
    unsigned n = 0;
    while (v > 1) {
        v >>= 1;
        n++;
    }
    return 2 * n + 1;
}

unsigned CopyBits(size_t offset, size_t length) {
    return 1 + GammaBits((offset - 1) / 256 + 1) + 8 + GammaBits(length - 1);
}

struct BitWriter {
    Bytes out;
    size_t bitByte = 0;
    unsigned bitsLeft = 0;

    void Bit(unsigned b) {
        if (bitsLeft == 0) {
            bitByte = out.size();
            out.push_back(0);
            bitsLeft = 8;
        }
        bitsLeft--;
        if (b) out[bitByte] = static_cast<uint8_t>(out[bitByte] | (1u << bitsLeft));
    }
    void Gamma(size_t v) {
        int top = 0;
        while ((v >> (top + 1)) != 0) top++;
        for (int i = top - 1; i >= 0; i--) {
            Bit(0);
            Bit((v >> i) & 1);
        }
        Bit(1);
    }
    void Byte(uint8_t b) { out.push_back(b); }
};

Bytes Pack(const Bytes& in) {
    const size_t n = in.size();
    // Hash chains of the two-byte strings at each position.
    std::vector<int> head(65536, -1), previous(n, -1);
    std::vector<std::vector<std::pair<size_t, size_t>>> matches(n);  // (offset, longest)
    for (size_t i = 0; i + 1 < n; i++) {
        const unsigned h = in[i] | in[i + 1] << 8;
        size_t tried = 0;
        for (int j = head[h]; j >= 0 && tried < kCandidates; j = previous[j], tried++) {
            const size_t offset = i - static_cast<size_t>(j);
            if (offset > kMaxOffset) break;
            size_t length = 0;
            while (i + length < n && in[j + length] == in[i + length]) length++;
            if (length >= 2) matches[i].push_back({offset, length});
        }
        previous[i] = head[h];
        head[h] = static_cast<int>(i);
    }
    // cost[i]: the fewest bits for in[i..n); choice[i]: (offset, length) or (0, 1) for a literal.
    std::vector<uint64_t> cost(n + 1, 0);
    std::vector<std::pair<size_t, size_t>> choice(n);
    for (size_t i = n; i-- > 0;) {
        cost[i] = 9 + cost[i + 1];
        choice[i] = {0, 1};
        // Nearest first: a length that a nearer match reaches costs no more there.
        size_t covered = 1;
        for (const auto& m : matches[i]) {
            for (size_t length = covered + 1; length <= m.second; length++) {
                const uint64_t c = CopyBits(m.first, length) + cost[i + length];
                if (c < cost[i]) {
                    cost[i] = c;
                    choice[i] = {m.first, length};
                }
            }
            if (m.second > covered) covered = m.second;
        }
    }
    BitWriter w;
    for (size_t i = 0; i < n;) {
        const auto c = choice[i];
        if (c.first == 0) {
            w.Bit(0);
            w.Byte(in[i]);
            i++;
            continue;
        }
        w.Bit(1);
        w.Gamma((c.first - 1) / 256 + 1);
        w.Byte(static_cast<uint8_t>((c.first - 1) & 0xFF));
        w.Gamma(c.second - 1);
        i += c.second;
    }
    return w.out;
}

// The unpacker's loop, step for step; false when the stream runs out or
// points before the start.
bool Unpack(const Bytes& packed, size_t size, Bytes* out) {
    size_t at = 0;
    unsigned bits = 0x80;
    auto bit = [&](unsigned* b) {
        bits <<= 1;
        if ((bits & 0xFF) == 0) {
            if (at >= packed.size()) return false;
            bits = (static_cast<unsigned>(packed[at++]) << 1) | 1;
        }
        *b = (bits >> 8) & 1;
        bits &= 0xFF;
        return true;
    };
    auto gamma = [&](size_t* v) {
        *v = 1;
        for (;;) {
            unsigned b;
            if (!bit(&b)) return false;
            if (b) return true;
            if (!bit(&b)) return false;
            *v = *v * 2 + b;
        }
    };
    out->clear();
    while (out->size() < size) {
        unsigned b;
        if (!bit(&b)) return false;
        if (!b) {
            if (at >= packed.size()) return false;
            out->push_back(packed[at++]);
            continue;
        }
        size_t high, length;
        if (!gamma(&high) || at >= packed.size()) return false;
        const size_t offset = (high - 1) * 256 + packed[at++] + 1;
        if (!gamma(&length)) return false;
        length++;
        if (offset > out->size()) return false;
        for (size_t k = 0; k < length; k++) out->push_back((*out)[out->size() - offset]);
    }
    return out->size() == size;
}

bool ReadFile(const char* name, Bytes* bytes) {
    std::ifstream f(name, std::ios::binary);
    if (!f) return false;
    bytes->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

void PutWord(Bytes* b, size_t at, size_t v) {
    (*b)[at] = static_cast<uint8_t>(v & 0xFF);
    (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "Usage: horalink-compack STUB.BIN IMAGE.BIN OUT.COM\n");
        return 2;
    }
    Bytes stub, image;
    if (!ReadFile(argv[1], &stub) || !ReadFile(argv[2], &image)) {
        fprintf(stderr, "horalink-compack: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    if (stub.size() < kParams + 6 || image.empty()) {
        fprintf(stderr, "horalink-compack: the stub or the image is too small\n");
        return 1;
    }
    const Bytes packed = Pack(image);
    Bytes check;
    if (!Unpack(packed, image.size(), &check) || check != image) {
        fprintf(stderr, "horalink-compack: the packed image does not unpack to the image\n");
        return 1;
    }
    Bytes file = stub;
    file.insert(file.end(), packed.begin(), packed.end());
    // D: above the image's end, with room for the unpacker's stack below it;
    // the copy there must not overlap the file where DOS loaded it.
    size_t to = (0x100 + image.size() + kStackRoom + 15) & ~size_t{15};
    if (to < 0x100 + file.size()) to = (0x100 + file.size() + kStackRoom + 15) & ~size_t{15};
    if (to + file.size() > 0xFFF0 || file.size() > kComMax) {
        fprintf(stderr, "horalink-compack: the image is too large to unpack in one segment\n");
        return 1;
    }
    PutWord(&file, kParams, to);
    PutWord(&file, kParams + 2, file.size());
    PutWord(&file, kParams + 4, image.size());
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) {
        fprintf(stderr, "horalink-compack: cannot write %s\n", argv[3]);
        return 1;
    }
    printf("%s: %zu bytes (image %zu, unpacker %zu)\n", argv[3], file.size(), image.size(),
           stub.size());
    return 0;
}
