#pragma once

#include "link/SerialPort.h"

#include <windows.h>

namespace tarnwell {

// The line settings that Open writes: `base` as the port reported it with exactly the members for
// speed, character format and handshake changed.
DCB MakeLineSettings(const LineSettings& settings, DCB base);

// The fixed time limits of the serial link.
COMMTIMEOUTS SerialTimeLimits();

} // namespace tarnwell
