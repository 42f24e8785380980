// The clock setting's report on the console.
#include "app/clockreport.h"

#include "config/localtime.h"
#include "config/settings.h"
#include "platform/crt.h"

void ShowClockReport(const ClockReport& report, const TimeFields* now) {
    const DosDate& d = report.dosDateWas;
    const DosTime& t = report.dosTimeWas;
    ConPrintf("\nWas %02d/%02d/%02d %02d:%02d:%02d\n", d.month, d.day, d.year, t.hour, t.minute,
              t.second);
    ConPrintf("\nNow %02d/%02d/%02d %02d:%02d:%02d\n", now->month, now->day, now->year, now->hour,
              now->minute, now->second);
    if (report.dos == kClockNotSet) {
        ConPrintf("DOS clock not set\n");
    } else if (report.dos == kClockPhaseMissed) {
        ConPrintf("DOS clock set to the tick\n");
    }
    if (report.cmos == kClockNotSet) {
        ConPrintf("CMOS clock not set\n");
    } else if (report.cmos == kClockPhaseMissed) {
        ConPrintf("CMOS clock set to the second\n");
    }
    if (report.server == kClockNotSet) ConPrintf("Server clock not set\n");
}

bool SetClocksBy(const Sample& sample) {
    TimeFields local;
    if (!UtcToLocal(&sample.utc, &gSettings.zone, &local)) return false;
    const ClockReport report = SetClocksAt(&local, sample.began);
    ShowClockReport(report, &local);
    return true;
}
