#pragma once

#include "link/SerialPort.h"

#include <termios.h>

namespace tarnwell {

// The termios line settings for the given link settings, applied on top of `base`. False when the
// speed has no terminal equivalent.
bool MakeLineSettings(const LineSettings& settings, termios& base);

} // namespace tarnwell
