#pragma once

#include "link/ParallelPort.h"

namespace tarnwell {

// Maps the line-printer driver's status register (its LPGETSTATUS answer) onto the status bits.
uint8_t ParallelStatusFromLp(int lpStatus);

} // namespace tarnwell
