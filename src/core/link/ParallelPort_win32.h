#pragma once

#include "link/ParallelPort.h"

#include <chrono>
#include <windows.h>

namespace tarnwell {

// The port's time limits: the read limits and write time per byte of the settings, and five
// minutes for every write.
COMMTIMEOUTS ParallelTimeLimits(const ReadLimits& read, std::chrono::milliseconds writePerByte);

} // namespace tarnwell
