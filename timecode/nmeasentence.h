#pragma once
// The NMEA 0183 sentences of a GPS receiver, shared by the simulated
// receiver and the TCP server so that both send the same bytes. The
// position is a fixed one; the time is the UTC second `utc` and
// `hundredths` of it (a 5 Hz receiver's .20 to .80).
#include <stdint.h>

#include "timecode/serviceline.h"

namespace timeservice {

// Room for the longest sentence written here, CR LF and NUL.
constexpr int kNmeaBufferSize = 84;

// Writes "$" talker type ",..." "*hh" CR LF and a NUL into out; its length.
// `type` is "RMC", "GGA" or "ZDA". Without `fix` RMC has status V, GGA
// quality 0 and ZDA empty fields. `badChecksum` states a wrong checksum.
inline int FormatNmeaSentence(const char* talker, const char* type, int64_t utc, bool fix,
                              bool badChecksum, char* out, int hundredths = 0) {
    const UtcFields f = SplitUtc(utc);
    LineWriter w{out};
    auto time = [&] {
        w.Number(f.hour, 2);
        w.Number(f.minute, 2);
        w.Number(f.second, 2);
        w.Text(".");
        w.Number(hundredths, 2);
    };
    w.Text("$");
    w.Text(talker);
    w.Text(type);
    w.Text(",");
    if (type[0] == 'R') {
        time();
        w.Text(fix ? ",A,4807.038,N,01131.000,E,000.0,000.0," : ",V,,,,,,,");
        w.Number(f.day, 2);
        w.Number(f.month, 2);
        w.Number(f.year % 100, 2);
        w.Text(fix ? ",,,A" : ",,,N");
    } else if (type[0] == 'G') {
        time();
        w.Text(fix ? ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,," : ",,,,,0,00,99.9,,,,,,");
    } else if (fix) {
        time();
        w.Text(",");
        w.Number(f.day, 2);
        w.Text(",");
        w.Number(f.month, 2);
        w.Text(",");
        w.Number(f.year, 4);
        w.Text(",00,00");
    } else {
        w.Text(",,,,,");
    }
    uint8_t sum = 0;
    for (const char* q = out + 1; q < w.p; q++) sum ^= static_cast<uint8_t>(*q);
    if (badChecksum) sum ^= 0x01;
    const char hex[] = "0123456789ABCDEF";
    *w.p++ = '*';
    *w.p++ = hex[sum >> 4];
    *w.p++ = hex[sum & 15];
    w.Text("\r\n");
    *w.p = '\0';
    return static_cast<int>(w.p - out);
}

}  // namespace timeservice
