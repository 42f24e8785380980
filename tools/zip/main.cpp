// horalink-zip: writes a zip archive that depends only on what it is
// given, so that the same files give the same bytes on any machine: entries
// in byte order of their names, each deflated by the one fixed algorithm
// below (or stored when that is no smaller), one fixed date and time, no
// extra fields (no owner, no time zone), and Unix modes 644 or 755 from the
// file's executable bit alone.
//
//   horalink-zip OUTPUT YYYY-MM-DD LIST
//
// LIST holds one path a line, relative to the current folder, with "/"
// between folders; the paths are stored as given.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t Crc32(const std::string& data) {
    static uint32_t table[256];
    if (table[1] == 0) {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Deflate (RFC 1951) in one block with the fixed Huffman codes, matches
// found greedily through a hash of three bytes: a plain algorithm with no
// tuning that could differ between builds, so the bytes depend only on the
// input.
class BitWriter {
public:
    void Bits(uint32_t value, int count) {  // least significant bit first
        for (int i = 0; i < count; i++) Bit((value >> i) & 1);
    }
    void Code(uint32_t code, int length) {  // Huffman codes: most significant first
        for (int i = length - 1; i >= 0; i--) Bit((code >> i) & 1);
    }
    std::string Finish() {
        if (used_ > 0) out_ += static_cast<char>(byte_);
        return out_;
    }

private:
    void Bit(uint32_t b) {
        byte_ |= b << used_;
        if (++used_ == 8) {
            out_ += static_cast<char>(byte_);
            byte_ = 0;
            used_ = 0;
        }
    }
    std::string out_;
    uint32_t byte_ = 0;
    int used_ = 0;
};

void Symbol(BitWriter& w, int v) {
    if (v < 144) {
        w.Code(0x30 + v, 8);
    } else if (v < 256) {
        w.Code(0x190 + v - 144, 9);
    } else if (v < 280) {
        w.Code(v - 256, 7);
    } else {
        w.Code(0xC0 + v - 280, 8);
    }
}

const int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void Match(BitWriter& w, int length, int distance) {
    int l = 28;
    while (kLengthBase[l] > length) l--;
    Symbol(w, 257 + l);
    w.Bits(static_cast<uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
    int d = 29;
    while (kDistanceBase[d] > distance) d--;
    w.Code(static_cast<uint32_t>(d), 5);
    w.Bits(static_cast<uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

std::string Deflate(const std::string& data) {
    const int kWindow = 32768;
    const int kMaxLength = 258;
    const int kChain = 128;  // candidates tried at each position
    const size_t n = data.size();
    auto at = [&](size_t i) { return static_cast<unsigned char>(data[i]); };
    std::vector<int> head(1 << 15, -1);
    std::vector<int> previous(n, -1);
    auto hash = [&](size_t i) { return ((at(i) << 10) ^ (at(i + 1) << 5) ^ at(i + 2)) & 0x7FFF; };
    auto insert = [&](size_t i) {
        if (i + 2 >= n) return;
        int h = hash(i);
        previous[i] = head[h];
        head[h] = static_cast<int>(i);
    };
    BitWriter w;
    w.Bits(1, 1);  // the last block
    w.Bits(1, 2);  // fixed Huffman codes
    size_t i = 0;
    while (i < n) {
        int bestLength = 0;
        int bestDistance = 0;
        if (i + 2 < n) {
            int candidate = head[hash(i)];
            for (int tries = 0; candidate >= 0 && tries < kChain; tries++) {
                const size_t c = static_cast<size_t>(candidate);
                if (i - c > static_cast<size_t>(kWindow)) break;
                int length = 0;
                while (length < kMaxLength && i + length < n && at(c + length) == at(i + length)) {
                    length++;
                }
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = static_cast<int>(i - c);
                }
                candidate = previous[c];
            }
        }
        if (bestLength >= 3) {
            Match(w, bestLength, bestDistance);
            for (int k = 0; k < bestLength; k++) insert(i + k);
            i += bestLength;
        } else {
            Symbol(w, at(i));
            insert(i);
            i++;
        }
    }
    Symbol(w, 256);  // end of block
    return w.Finish();
}

struct Entry {
    std::string name;
    uint32_t crc, size, packedSize, offset;
    bool deflated, executable;
};

int Fail(const std::string& why) {
    fprintf(stderr, "horalink-zip: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: horalink-zip OUTPUT YYYY-MM-DD LIST\n");
        return 2;
    }
    int year, month, day;
    if (sscanf(argv[2], "%4d-%2d-%2d", &year, &month, &day) != 3 || year < 1980 || year > 2107 ||
        month < 1 || month > 12 || day < 1 || day > 31) {
        return Fail(std::string("not a date from 1980 to 2107: ") + argv[2]);
    }
    const uint32_t dosDate = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
    const uint32_t dosTime = 0;

    std::ifstream list(argv[3]);
    if (!list) return Fail(std::string("cannot read ") + argv[3]);
    std::vector<std::string> names;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) names.push_back(line);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    std::string zip;
    std::vector<Entry> entries;
    for (const std::string& name : names) {
        std::ifstream in(name, std::ios::binary);
        struct stat st;
        if (!in || stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return Fail("cannot read " + name);
        }
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.size() > 0xFFFFFFF0u || zip.size() > 0xFFFFFFF0u - data.size()) {
            return Fail("too large for a zip without 64-bit fields");
        }
        // Stored when deflating does not make it smaller.
        std::string packed = Deflate(data);
        const bool deflated = packed.size() < data.size();
        if (!deflated) packed = data;
        Entry e{name,
                Crc32(data),
                static_cast<uint32_t>(data.size()),
                static_cast<uint32_t>(packed.size()),
                static_cast<uint32_t>(zip.size()),
                deflated,
                (st.st_mode & S_IXUSR) != 0};
        Put32(zip, 0x04034B50);            // local file header
        Put16(zip, e.deflated ? 20 : 10);  // version needed: 2.0 deflated, 1.0 stored
        Put16(zip, 0);                     // flags
        Put16(zip, e.deflated ? 8 : 0);    // method
        Put16(zip, dosTime);
        Put16(zip, dosDate);
        Put32(zip, e.crc);
        Put32(zip, e.packedSize);
        Put32(zip, e.size);
        Put16(zip, static_cast<uint32_t>(name.size()));
        Put16(zip, 0);  // no extra field
        zip += name;
        zip += packed;
        entries.push_back(e);
    }
    const uint32_t directoryAt = static_cast<uint32_t>(zip.size());
    for (const Entry& e : entries) {
        Put32(zip, 0x02014B50);   // central directory header
        Put16(zip, 3 << 8 | 20);  // made by Unix, 2.0
        Put16(zip, e.deflated ? 20 : 10);
        Put16(zip, 0);
        Put16(zip, e.deflated ? 8 : 0);
        Put16(zip, dosTime);
        Put16(zip, dosDate);
        Put32(zip, e.crc);
        Put32(zip, e.packedSize);
        Put32(zip, e.size);
        Put16(zip, static_cast<uint32_t>(e.name.size()));
        Put16(zip, 0);  // extra field
        Put16(zip, 0);  // comment
        Put16(zip, 0);  // disk
        Put16(zip, 0);  // internal attributes
        Put32(zip, (e.executable ? 0100755u : 0100644u) << 16);
        Put32(zip, e.offset);
        zip += e.name;
    }
    if (entries.size() > 0xFFFF) return Fail("too many files for a zip without 64-bit fields");
    const uint32_t directorySize = static_cast<uint32_t>(zip.size()) - directoryAt;
    Put32(zip, 0x06054B50);  // end of central directory
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<uint32_t>(entries.size()));
    Put16(zip, static_cast<uint32_t>(entries.size()));
    Put32(zip, directorySize);
    Put32(zip, directoryAt);
    Put16(zip, 0);

    FILE* out = fopen(argv[1], "wb");
    if (out == nullptr) return Fail(std::string("cannot create ") + argv[1]);
    bool ok = fwrite(zip.data(), 1, zip.size(), out) == zip.size();
    ok = fclose(out) == 0 && ok;
    if (!ok) return Fail(std::string("cannot write ") + argv[1]);
    return 0;
}
