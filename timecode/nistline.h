#pragma once
// NIST's time code as its telephone service (ACTS) and its internet daytime
// servers write it, shared by the simulated service and the TCP server:
//   ACTS:    "JJJJJ YR-MO-DA HH:MM:SS TT L DUT1 msADV UTC(NIST) " OTM CR LF
//   daytime: LF "JJJJJ YR-MO-DA HH:MM:SS TT L H msADV UTC(NIST) " OTM LF
// The stated second is the instant the OTM ("*", or "#" once the caller's
// echo has calibrated the advance) should arrive; it is sent msADV early.
// This service states TT 00, L 0, DUT1 +.0 and H 0.
#include <stdint.h>

#include "timecode/serviceline.h"

namespace timeservice {

// Up to and including the blank before the OTM.
constexpr int kNistLineLength = 49;
constexpr int kDaytimeLineLength = 47;

// What ACTS sends once the call is up, before its first line.
constexpr char kActsHeader[] =
    "\r\n? = HELP\r\n"
    "National Institute of Standards and Technology\r\n"
    "Telephone Time Service\r\n"
    "\r\n"
    "                   D  L D\r\n"
    " MJD  YR MO DA H  M  S  ST S UT1 msADV        OTM\r\n";

// The advance before any echo: 45.0 ms. ACTS takes the half of the echo's
// round trip once three OTMs in a row came back, up to 999.9 ms.
constexpr int kInitialAdvanceTenths = 450;
constexpr int kMaxAdvanceTenths = 9999;
constexpr int kEchoesToCalibrate = 3;

// A line is due this long before its OTM at the advance then measured. It
// states the advance its own OTM is sent with, and is "#" only with the
// measured one: it takes the measure as it is when it goes out, unless the
// OTM would then come less than kNistLineTimeMs later (49 characters take
// 408 ms at 1200 bit/s), and then keeps the line before's.
constexpr int kNistLineBeforeOtmMs = 655;
constexpr int kNistLineTimeMs = 450;

// Writes the line for `utc` up to the OTM and a NUL into out (at least
// kNistLineLength + 1 bytes); advanceTenths is msADV in tenths of a
// millisecond (0 to 9999). `daytime` writes the health digit for DUT1.
inline int FormatNistLine(int64_t utc, int advanceTenths, bool daytime, char* out) {
    const UtcFields f = SplitUtc(utc);
    LineWriter w{out};
    int64_t mjd = f.mjd % 100000;
    if (mjd < 0) mjd += 100000;
    w.Number(mjd, 5);
    w.Text(" ");
    w.Number(f.year % 100, 2);
    w.Text("-");
    w.Number(f.month, 2);
    w.Text("-");
    w.Number(f.day, 2);
    w.Text(" ");
    w.Number(f.hour, 2);
    w.Text(":");
    w.Number(f.minute, 2);
    w.Text(":");
    w.Number(f.second, 2);
    w.Text(daytime ? " 00 0 0 " : " 00 0 +.0 ");
    if (advanceTenths < 0) advanceTenths = 0;
    if (advanceTenths > kMaxAdvanceTenths) advanceTenths = kMaxAdvanceTenths;
    w.Number(advanceTenths / 10, 3);
    w.Text(".");
    w.Number(advanceTenths % 10, 1);
    w.Text(" UTC(NIST) ");
    *w.p = '\0';
    return static_cast<int>(w.p - out);
}

}  // namespace timeservice
