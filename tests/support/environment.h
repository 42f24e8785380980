#pragma once
// What each test starts from (environment.cpp).
#include "config/settings.h"

// The program's own built-in settings: what DeriveSettings gives for the
// parameter table as ParmTableReset leaves it, on a PC without TZ. Its
// strings are the table's buffers. Each test starts with gSettings so.
const Settings& BuiltInSettings();
