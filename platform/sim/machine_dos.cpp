// The simulated PC's DOS: the keyboard check and its break handling, the
// break trap, the clock (date kept by DOS, time in the BIOS tick count),
// and renaming and deleting files.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sim/machine.h"

namespace sim {

int Machine::DosKeyStatus() {
    // Function 0Bh looks for a break first: one that DOS's int 1Bh handler
    // flagged, or a ^C at the head of the type-ahead buffer.
    bool brk = false;
    if (dosBreakPending_) {
        dosBreakPending_ = false;
        brk = true;
        if (!keyboard.buffer.empty() && keyboard.buffer.front() == kKeyAfterBreak)
            keyboard.buffer.pop_front();
    } else if (!keyboard.buffer.empty() && (keyboard.buffer.front() & 0xFF) == 0x03) {
        keyboard.buffer.pop_front();
        brk = true;
    }
    if (brk) {
        changes_++;
        console += "^C\n";
        if (echoConsoleToHost) {
            fputs("^C\n", stdout);
            fflush(stdout);
        }
        Interrupt(0x23);
    }
    if (stdinRedirected || !keyboard.buffer.empty()) return 0xFF;
    return trapInstalled_ && trapTripped_ ? 0xFF : 0;
}

void Machine::InstallBreakTrap() {
    if (trapInstalled_) return;
    trapSaved23_ = vectors_[0x23];
    trapSaved1B_ = vectors_[0x1B];
    vectors_[0x23] = kBreakTrapCtrlC;
    vectors_[0x1B] = kBreakTrapCtrlBreak;
    trapInstalled_ = true;
    trapTripped_ = false;
    changes_++;
}

void Machine::RemoveBreakTrap() {
    if (!trapInstalled_) return;
    vectors_[0x23] = trapSaved23_;
    vectors_[0x1B] = trapSaved1B_;
    trapInstalled_ = false;
    trapTripped_ = false;
    changes_++;
}

void Machine::FoldMidnight() {
    // DOS counts a day when it finds the flag, and clears it: two
    // midnights without a DOS clock call count as one, as on a real PC.
    if (bda_[BDA_TIMER_OFL] == 0) return;
    bda_[BDA_TIMER_OFL] = 0;
    dosDate_ = NextDay(dosDate_);
    changes_++;
}

void Machine::DosReadTime(DosTime* time) {
    FoldMidnight();
    ClockTime t = DosTimeNow();
    time->hour = t.hour;
    time->minute = t.minute;
    time->second = t.second;
    time->hundredths = t.hundredths;
}

int Machine::DosWriteTime(const DosTime* time) {
    ClockTime t{time->hour, time->minute, time->second, time->hundredths};
    if (!DosTimeValid(t) || dosTimeSetting == DosTimeSetting::Refuses) return -1;
    if (dosTimeSetting == DosTimeSetting::Ignores) return 0;
    // DOS reads the clock before it writes it, so a pending midnight is
    // counted first; setting the count (int 1Ah, 01h) clears the flag.
    FoldMidnight();
    SetTickCount(TicksFromTime(t));
    bda_[BDA_TIMER_OFL] = 0;
    dosTimeSets++;
    dosTimeSetAt = now_;
    dosTimeSetTicks = TickCount();
    return 0;
}

void Machine::DosReadDate(DosDate* date) {
    FoldMidnight();
    date->day = dosDate_.day;
    date->month = dosDate_.month;
    date->year = dosDate_.year;
    date->dayOfWeek = static_cast<uint8_t>(DayOfWeek(dosDate_));
}

int Machine::DosWriteDate(const DosDate* date) {
    CalendarDate d{date->year, date->month, date->day};
    if (!DosDateValid(d)) return -1;
    FoldMidnight();
    dosDate_ = d;
    changes_++;
    return 0;
}

void Machine::SetDosDate(uint16_t year, uint8_t month, uint8_t day) {
    dosDate_ = {year, month, day};
    changes_++;
}

void Machine::SetDosTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
    SetTickCount(TicksFromTime({hour, minute, second, hundredths}));
}

CalendarDate Machine::DosDateNow() const { return MidnightFlag() ? NextDay(dosDate_) : dosDate_; }

// DOSBox's DOS divides its count by the ticks of an hour, as far as it has
// run: past the day that is hour 24 and on.
ClockTime Machine::DosTimeNow() const {
    return TimeFromTicks(TickCount(), !tickCountWrapsAtMidnight);
}

// Function 56h refuses a new name that is taken (error 5), as DOS's
// rename never replaces a file; so does a missing old name (error 2).
int Machine::DosRename(const char* from, const char* to) {
    FileChange();
    changes_++;
    struct stat st;
    const std::string target = HostPath(to);
    if (stat(target.c_str(), &st) == 0) return -1;
    return rename(HostPath(from).c_str(), target.c_str()) == 0 ? 0 : -1;
}

int Machine::DosDelete(const char* name) {
    FileChange();
    changes_++;
    return unlink(HostPath(name).c_str()) == 0 ? 0 : -1;
}

}  // namespace sim
