// The template matcher of the time lines.
#include "codes/template.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int16_t MatchTemplate(const char* t, const char* line, int16_t* slot, int32_t* mjd) {
    for (int16_t i = 0; i < kTemplateSlots; i++) slot[i] = 0;
    *mjd = 0;
    // What the template and the line held one character back: a "_" field
    // takes blanks only before its first digit.
    char lastK = '\0';
    char lastC = '\0';
    for (; *t != '\0'; lastK = *t++, lastC = *line++) {
        char k = *t;
        char c = *line;
        if (k == '~' || k == 'O') {
            if (c != (k == '~' ? '+' : '*') && c != (k == '~' ? '-' : '#')) return 0;
        } else if (k == '#' || k == '_' || k == 'J' || (k >= '0' && k < '0' + kTemplateSlots)) {
            // A right-aligned field: so "0 0.0" is no msADV.
            if (k == '_' && c == ' ' && (lastK != '_' || lastC == ' ')) continue;
            if (!IsDigit(c)) return 0;
            if (k == 'J') *mjd = *mjd * 10 + (c - '0');
            if (k >= '0' && k <= '9') {
                slot[k - '0'] = static_cast<int16_t>(slot[k - '0'] * 10 + (c - '0'));
            }
        } else if (k != c) {
            return 0;
        }
    }
    return *line == '\0';
}
