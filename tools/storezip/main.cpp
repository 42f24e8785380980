// horalink-storezip: writes a zip archive that depends only on what it is
// given, so that the same files give the same bytes on any machine: entries
// in byte order of their names, stored without compression, one fixed date
// and time, no extra fields (no owner, no time zone), and Unix modes 644 or
// 755 from the file's executable bit alone.
//
//   horalink-storezip OUTPUT YYYY-MM-DD LIST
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

struct Entry {
    std::string name;
    uint32_t crc, size, offset;
    bool executable;
};

int Fail(const std::string& why) {
    fprintf(stderr, "horalink-storezip: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: horalink-storezip OUTPUT YYYY-MM-DD LIST\n");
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
        Entry e{name, Crc32(data), static_cast<uint32_t>(data.size()),
                static_cast<uint32_t>(zip.size()), (st.st_mode & S_IXUSR) != 0};
        Put32(zip, 0x04034B50);  // local file header
        Put16(zip, 10);          // version needed: 1.0, stored
        Put16(zip, 0);           // flags
        Put16(zip, 0);           // stored
        Put16(zip, dosTime);
        Put16(zip, dosDate);
        Put32(zip, e.crc);
        Put32(zip, e.size);
        Put32(zip, e.size);
        Put16(zip, static_cast<uint32_t>(name.size()));
        Put16(zip, 0);  // no extra field
        zip += name;
        zip += data;
        entries.push_back(e);
    }
    const uint32_t directoryAt = static_cast<uint32_t>(zip.size());
    for (const Entry& e : entries) {
        Put32(zip, 0x02014B50);   // central directory header
        Put16(zip, 3 << 8 | 10);  // made by Unix, 1.0
        Put16(zip, 10);
        Put16(zip, 0);
        Put16(zip, 0);
        Put16(zip, dosTime);
        Put16(zip, dosDate);
        Put32(zip, e.crc);
        Put32(zip, e.size);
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
