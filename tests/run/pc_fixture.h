#pragma once
// The whole PC moved to the test kit; this name stays for tests written
// against it.
#include "tests/support/testpc.h"
