#pragma once

#include "link/ParallelPort.h"

#include <chrono>
#include <windows.h>

namespace tarnwell {

// The port's time limits: its read limits, and five minutes for every write.
COMMTIMEOUTS ParallelTimeLimits();

} // namespace tarnwell
