// The program driver: banner, command line, usage text, start-up.
#include "app/driver.h"

#include "config/parmfile.h"
#include "app/runsequence.h"
#include "config/settings.h"
#include "platform/crt.h"

namespace {

const char kBanner[] = "HoraLink - sets the PC clocks from a dial-up time service\n";
const char kDefaultFileName[] = "HORALINK.CFG";

const char* const kUsageHead[] = {
    "HORALINK - sets the system clock and real time clock     \n",
    "      correctly by calling the naval observatory.         \n",
    "syntax:  HORALINK [parmfilename] [/w]                     \n",
    "                                                          \n",
    "         parmfilename is the name of a parameter file.    \n",
    "         if a parmfile is not specified, looks for one    \n",
    "            called HORALINK.CFG in the current directory. \n",
    "                                                          \n",
    "         /w means write a default parameter file.         \n",
    "         it is written to parmfilename or to HORALINK.CFG \n",
    "            if no parmfilename was specified.             \n",
    "                                                          \n",
    " Parameters                                               \n",
};

// A fixed text: it differs from the built-in HangUp and SetServer values.
const char* const kUsageTail[] = {
    "   .HangUp \\6+++\\6ATH\\r                                \n",
    "   .ConnectMsgs /CONNECT/                                 \n",
    "   .FailMsgs /NO CARRIER/BUSY/NO DIALTONE/ERROR/          \n",
    "   .CharDelay 0          1 = slow modem commands (microcom\n",
    "   .ComPort 1            Com 1 or Com 2 are supported     \n",
    "   .TimeZone -5          Hours to add to Zulu for local   \n",
    "   .Daylight n           Daylight Savings time            \n",
    "   .SetServer y          y means set Novell Server clock  \n",
    "                         (requires supervisor privilege)  \n",
};

void Print(const char* text) { ConWrite(text, TextLength(text)); }

}  // namespace

void ShowUsage() {
    for (const char* line : kUsageHead) Print(line);
    ConPrintf("   .DialString %s\n", kDefaultDialString);
    for (const char* line : kUsageTail) Print(line);
}

int ProgramMain(int argc, char** argv) {
    // A test process runs the program many times; each run starts from the
    // built-in defaults.
    ParmTableReset();
    Print(kBanner);

    const char* fileName = kDefaultFileName;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] == '?') {
            ShowUsage();
            return 1;
        }
        if (arg[0] == '/') {
            // Only the first two characters count: /help is /h, /write is /w.
            if (arg[1] == 'W' || arg[1] == 'w') {
                // Nothing is read before all arguments are taken, so this
                // writes the built-in defaults.
                ParmFileWrite(fileName, ParmTable);
            } else {
                ShowUsage();
            }
            return 1;
        }
        fileName = arg;
    }

    int16_t read = ParmFileRead(fileName, ParmTable);
    // Only the default file may be missing: a mistyped name must not set
    // the clocks with the built-in zone.
    if (read == 1 && fileName != kDefaultFileName) {
        ConPrintf("Could not open %s\n", fileName);
        return 1;
    }
    if (read < 0) return 1;
    if (DeriveSettings(ParmTable, &gSettings) != 0) return 1;
    return RunSequence();
}
