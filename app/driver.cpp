// The program driver: banner, command line, usage text, start-up.
#include "app/driver.h"

#include "app/runsequence.h"
#include "app/version.h"
#include "config/parmfile.h"
#include "config/settings.h"
#include "platform/crt.h"
#include "platform/dos.h"

namespace {

HL_STARTUP_DATA const char kBanner[] =
    "HoraLink - sets the PC clocks from a dial-up time service\n";
HL_STARTUP_DATA const char kDefaultFileName[] = "HORALINK.CFG";

// The usage text byte for byte as the user sees it; the image holds it
// packed (PackBlanks): half of it is blanks. The built-in dial
// string goes between the two parts.
constexpr char kUsageHeadText[] =
    "HORALINK - sets the system clock and real time clock     \n"
    "      correctly by calling the naval observatory.         \n"
    "syntax:  HORALINK [parmfilename] [/w]                     \n"
    "                                                          \n"
    "         parmfilename is the name of a parameter file.    \n"
    "         if a parmfile is not specified, looks for one    \n"
    "            called HORALINK.CFG in the current directory. \n"
    "                                                          \n"
    "         /w means write a default parameter file.         \n"
    "         it is written to parmfilename or to HORALINK.CFG \n"
    "            if no parmfilename was specified.             \n"
    "                                                          \n"
    " Parameters                                               \n"
    "   .DialString ";

// A fixed text: it differs from the built-in HangUp and SetServer values.
// The version line comes after it.
constexpr char kUsageTailText[] =
    "\n"
    "   .HangUp \\6+++\\6ATH\\r                                \n"
    "   .ConnectMsgs /CONNECT/                                 \n"
    "   .FailMsgs /NO CARRIER/BUSY/NO DIALTONE/ERROR/          \n"
    "   .CharDelay 0          1 = slow modem commands (microcom\n"
    "   .ComPort 1            Com 1 or Com 2 are supported     \n"
    "   .TimeZone -5          Hours to add to Zulu for local   \n"
    "   .Daylight n           Daylight Savings time            \n"
    "   .SetServer y          y means set Novell Server clock  \n"
    "                         (requires supervisor privilege)  \n"
    "Version " HORALINK_VERSION "\n";

// In a packed text a byte kBlankRun + n stands for n blanks (2 to 127); a
// zero byte ends it.
constexpr uint8_t kBlankRun = 0x80;
constexpr uint16_t kLongestRun = 127;

template <uint16_t N>
struct PackedText {
    uint8_t bytes[N];
};

// Blanks from text[i] on, at most kLongestRun.
constexpr uint16_t BlankRun(const char* text, uint16_t i) {
    uint16_t n = 0;
    while (text[i + n] == ' ' && n < kLongestRun) n++;
    return n;
}

constexpr uint16_t PackedSize(const char* text) {
    uint16_t size = 1;
    for (uint16_t i = 0; text[i] != '\0'; size++) {
        uint16_t run = BlankRun(text, i);
        i = static_cast<uint16_t>(i + (run > 1 ? run : 1));
    }
    return size;
}

template <uint16_t N>
constexpr PackedText<N> PackBlanks(const char* text) {
    PackedText<N> packed{};
    uint16_t out = 0;
    for (uint16_t i = 0; text[i] != '\0';) {
        uint16_t run = BlankRun(text, i);
        if (run > 1) {
            packed.bytes[out++] = static_cast<uint8_t>(kBlankRun + run);
            i = static_cast<uint16_t>(i + run);
        } else {
            packed.bytes[out++] = static_cast<uint8_t>(text[i++]);
        }
    }
    return packed;
}

constexpr bool IsPlainAscii(const char* text) {
    for (; *text != '\0'; text++) {
        if (static_cast<uint8_t>(*text) >= kBlankRun) return false;
    }
    return true;
}
static_assert(IsPlainAscii(kUsageHeadText) && IsPlainAscii(kUsageTailText),
              "a byte of the usage text would read as a blank run");

HL_STARTUP_DATA constexpr auto kUsageHead = PackBlanks<PackedSize(kUsageHeadText)>(kUsageHeadText);
HL_STARTUP_DATA constexpr auto kUsageTail = PackBlanks<PackedSize(kUsageTailText)>(kUsageTailText);

HL_STARTUP void Print(const char* text) { ConWrite(text, TextLength(text)); }

HL_STARTUP void PrintPacked(const uint8_t* packed) {
    char chunk[64];
    uint16_t used = 0;
    for (; *packed != 0; packed++) {
        uint16_t n = 1;
        char c = static_cast<char>(*packed);
        if (*packed >= kBlankRun) {
            n = static_cast<uint16_t>(*packed - kBlankRun);
            c = ' ';
        }
        while (n-- > 0) {
            if (used == sizeof chunk) {
                ConWrite(chunk, used);
                used = 0;
            }
            chunk[used++] = c;
        }
    }
    ConWrite(chunk, used);
}

}  // namespace

HL_STARTUP void ShowUsage() {
    PrintPacked(kUsageHead.bytes);
    Print(kDefaultDialString);
    PrintPacked(kUsageTail.bytes);
}

namespace {

// The messages of the command line, where the start-up code can take them.
HL_STARTUP_DATA const char kWrote[] = "Wrote %s\n";
HL_STARTUP_DATA const char kNotWritten[] = "Could not write %s\n";
HL_STARTUP_DATA const char kNotOpened[] = "Could not open %s\n";

// StartUp's "no status yet": the run goes on.
const int kGoOn = -1;

// Everything before the port is opened: the status to end with, or kGoOn.
HL_STARTUP int StartUp(int argc, char** argv) {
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
                ConPrintf(
                    ParmFileWrite(fileName, ParmTable) == kParmFileWritten ? kWrote : kNotWritten,
                    fileName);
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
    if (read == kParmFileMissing && fileName != kDefaultFileName) {
        ConPrintf(kNotOpened, fileName);
        return 1;
    }
    if (read == kParmFileRefused) return 1;
    if (DeriveSettings(ParmTable, &gSettings) != kSettingsDerived) return 1;
    // The settings were the last to read the environment.
    DosReleaseEnvironment();
    return kGoOn;
}

}  // namespace

int ProgramMain(int argc, char** argv) {
    int status = StartUp(argc, argv);
    return status != kGoOn ? status : RunSequence();
}
