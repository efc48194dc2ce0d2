/*
 * Sleeps the calling thread, skipping zero and negative durations, and shares one sleeper created
 * on first use.
 */
#include "util/Pauser.h"

#include <thread>

namespace tarnwell {

void SleepingPauser::Pause(std::chrono::milliseconds duration) {
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

SleepingPauser& DefaultPauser() {
    static SleepingPauser pauser;
    return pauser;
}

} // namespace tarnwell
