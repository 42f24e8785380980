// Any line of up to 99 bytes to the NMEA sentence parser. A sentence is
// taken only when a reference check finds "$", at most 80 characters to the
// checksum's last digit, the right checksum in either case and nothing but
// a line end after it; an instant taken is a whole second of a day on or
// after the release date, and a GGA's second has no date.
#include <stdint.h>
#include <string.h>

#include <string>

#include "codes/nmea.h"
#include "config/release.h"
#include "fuzz/check.h"

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Intact(const std::string& s) {
    if (s.empty() || s[0] != '$') return false;
    const size_t star = s.find('*');
    if (star == std::string::npos || star + 2 >= s.size() + 0 || star + 3 > 80) return false;
    unsigned sum = 0;
    for (size_t i = 1; i < star; i++) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c > 0x7E) return false;
        sum ^= c;
    }
    const int high = Hex(s[star + 1]);
    const int low = Hex(s[star + 2]);
    if (high < 0 || low < 0 || static_cast<unsigned>(high * 16 + low) != sum) return false;
    const std::string rest = s.substr(star + 3);
    return rest.empty() || rest == "\r\n" || rest == "\r" || rest == "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t n = size > 99 ? 99 : size;
    // Exactly the bytes, so that a read past the NUL is one past the block.
    char* line = new char[n + 1];
    memcpy(line, data, n);
    line[n] = '\0';
    const std::string text(line);
    UtcInstant utc = {-7, -7};
    const int16_t kind = ParseNmeaSentence(line, &utc);
    FUZZ_CHECK(kind >= kNmeaNone && kind <= kNmeaClock, "kind %d", kind);
    if (kind != kNmeaNone) {
        FUZZ_CHECK(Intact(text), "took %s, which is not an intact sentence",
                   fuzz::Quoted(text).c_str());
    }
    if (kind >= kNmeaFix) {
        const bool dated = kind != kNmeaFix;
        FUZZ_CHECK(utc.secondOfDay >= 0 && utc.secondOfDay < 86400 &&
                       (dated ? utc.mjd >= kReleaseMjd : utc.mjd == -1),
                   "%s gave MJD %ld second %ld", fuzz::Quoted(text).c_str(),
                   static_cast<long>(utc.mjd), static_cast<long>(utc.secondOfDay));
    } else {
        FUZZ_CHECK(utc.mjd == -7 && utc.secondOfDay == -7, "%s wrote an instant, kind %d",
                   fuzz::Quoted(text).c_str(), kind);
    }
    delete[] line;
    return 0;
}
