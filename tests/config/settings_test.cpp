#include "config/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* comPort;
    const char* timeZone;
    const char* daylight;
    const char* charDelay;
    int16_t portNumber;
    int16_t zoneOffset;
    int32_t charDelayTicks;
};

// A table shaped like ParmTable, sized as it is.
Settings Derive(const Case& c) {
    char comPort[2], timeZone[11], daylight[2], charDelay[5], other[2] = "x";
    snprintf(comPort, sizeof comPort, "%s", c.comPort);
    snprintf(timeZone, sizeof timeZone, "%s", c.timeZone);
    snprintf(daylight, sizeof daylight, "%s", c.daylight);
    snprintf(charDelay, sizeof charDelay, "%s", c.charDelay);
    ParmEntry table[] = {
        {"SetServer", other, sizeof other, 0}, {"Daylight", daylight, sizeof daylight, 0},
        {"CharDelay", charDelay, sizeof charDelay, 0}, {"TimeZone", timeZone, sizeof timeZone, 0},
        {"ComPort", comPort, sizeof comPort, 0}, {nullptr, nullptr, 0, 0},
    };
    Settings s = {9, 9, 9, 9, 9};
    DeriveSettings(table, &s);
    return s;
}

TEST(DeriveSettings, FollowsTheParameterValues) {
    const Case cases[] = {
        {"1", "-5", "n", "0", 1, -5, 0},
        {"2", "-5", "n", "0", 2, -5, 0},
        {"3", "-5", "n", "0", 2, -5, 0},
        {"", "-5", "n", "0", 2, -5, 0},
        {" ", "-5", "n", "0", 2, -5, 0},
        {"1", "+1", "n", "0", 1, 1, 0},
        {"1", "-6", "Y", "0", 1, -5, 0},
        {"1", "+1", "y", "0", 1, 2, 0},
        {"1", "-5", "N", "0", 1, -5, 0},
        {"1", "-5", "", "0", 1, -5, 0},
        {"1", "-5", "1", "0", 1, -5, 0},
        {"1", "", "n", "0", 1, 0, 0},
        {"1", "", "Y", "0", 1, 1, 0},
        {"1", " \t -6", "n", "0", 1, -6, 0},
        {"1", "abc", "n", "0", 1, 0, 0},
        {"1", "7x3", "n", "0", 1, 7, 0},
        {"1", "- 5", "n", "0", 1, 0, 0},
        {"1", "+-5", "n", "0", 1, 0, 0},
        {"1", "\n5", "n", "0", 1, 0, 0},
        {"1", "65537", "n", "0", 1, 1, 0},
        {"1", "32768", "n", "0", 1, -32768, 0},
        {"1", "32767", "y", "0", 1, -32768, 0},
        {"1", "-32769", "n", "0", 1, 32767, 0},
        {"1", "9999999999", "n", "0", 1, -7169, 0},  // wraps in 32 bits, then keeps 16
        {"1", "-5", "n", "15", 1, -5, 15},
        {"1", "-5", "n", "-5", 1, -5, -5},
        {"1", "-5", "n", "9999", 1, -5, 9999},
        {"1", "-5", "n", "-999", 1, -5, -999},
        {"1", "-5", "n", "", 1, -5, 0},
        {"1", "-5", "n", "\t 7", 1, -5, 7},
    };
    for (const Case& c : cases) {
        Settings s = Derive(c);
        std::string what = std::string("ComPort '") + c.comPort + "' TimeZone '" + c.timeZone +
                           "' Daylight '" + c.daylight + "' CharDelay '" + c.charDelay + "'";
        EXPECT_EQ(c.portNumber, s.portNumber) << what;
        EXPECT_EQ(c.zoneOffset, s.zoneOffset) << what;
        EXPECT_EQ(c.charDelayTicks, s.charDelay) << what;
        EXPECT_EQ(540, s.connectTimeLimit) << what;
    }
}

}  // namespace
