#pragma once
// The NMEA 0183 sentences of a GPS receiver, shared by the simulated
// receiver and the TCP server so that both send the same bytes. The
// position is a fixed one; the time is the whole UTC second `utc`.
#include <stdint.h>

#include "timecode/serviceline.h"

namespace timeservice {

// Room for the longest sentence written here, CR LF and NUL.
constexpr int kNmeaBufferSize = 84;

// Writes "$" talker type ",..." "*hh" CR LF and a NUL into out; its length.
// `type` is "RMC", "GGA" or "ZDA". Without `fix` RMC has status V, GGA
// quality 0 and ZDA empty fields. `badChecksum` states a wrong checksum.
inline int FormatNmeaSentence(const char* talker, const char* type, int64_t utc, bool fix,
                              bool badChecksum, char* out) {
    const UtcFields f = SplitUtc(utc);
    char* p = out;
    auto put = [&p](int64_t v, int width) {
        for (int d = width - 1; d >= 0; d--, v /= 10) p[d] = static_cast<char>('0' + v % 10);
        p += width;
    };
    auto text = [&p](const char* s) {
        while (*s != '\0') *p++ = *s++;
    };
    auto time = [&] {
        put(f.hour, 2);
        put(f.minute, 2);
        put(f.second, 2);
        text(".00");
    };
    text("$");
    text(talker);
    text(type);
    text(",");
    if (type[0] == 'R') {
        time();
        text(fix ? ",A,4807.038,N,01131.000,E,000.0,000.0," : ",V,,,,,,,");
        put(f.day, 2);
        put(f.month, 2);
        put(f.year % 100, 2);
        text(fix ? ",,,A" : ",,,N");
    } else if (type[0] == 'G') {
        time();
        text(fix ? ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,," : ",,,,,0,00,99.9,,,,,,");
    } else if (fix) {
        time();
        text(",");
        put(f.day, 2);
        text(",");
        put(f.month, 2);
        text(",");
        put(f.year, 4);
        text(",00,00");
    } else {
        text(",,,,,");
    }
    uint8_t sum = 0;
    for (const char* q = out + 1; q < p; q++) sum ^= static_cast<uint8_t>(*q);
    if (badChecksum) sum ^= 0x01;
    const char hex[] = "0123456789ABCDEF";
    *p++ = '*';
    *p++ = hex[sum >> 4];
    *p++ = hex[sum & 15];
    text("\r\n");
    *p = '\0';
    return static_cast<int>(p - out);
}

}  // namespace timeservice
