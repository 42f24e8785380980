#pragma once
// The built-in dial string as the tests expect to see it: in the parameter
// file and the usage text, on the line to the modem, and echoed on the
// console (each CR shown as a line end). Written here, not taken from the
// program, so that a changed default shows in the tests. The macros are for
// tables of character strings.
#include <string>

#define TEST_DIAL_NUMBER "1270000000011995"
#define TEST_DIAL_BODY "ATQ0V1S11=50S12=3&C1&D2L1 DT " TEST_DIAL_NUMBER
#define TEST_DIAL_PARAMETER "\\d" TEST_DIAL_BODY "\\r\\6"
#define TEST_DIAL_COMMAND TEST_DIAL_BODY "\r"

inline const std::string kDialNumber = TEST_DIAL_NUMBER;
inline const std::string kDialCommand = TEST_DIAL_COMMAND;
inline const std::string kDialEcho = TEST_DIAL_BODY "\n";
