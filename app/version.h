#pragma once
// The release number, shown on the line after the usage text. The package's
// LSM and manual take it from here (release/package.cmake reads this line).
#define HORALINK_VERSION "1.0"
