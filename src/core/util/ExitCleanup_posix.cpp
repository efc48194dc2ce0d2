#include "util/ExitCleanup.h"

#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace tarnwell {
namespace {

// Longer than any setting conversation takes on a working link; a link that hangs is not waited for.
constexpr std::chrono::seconds kUninterruptedLimit{30};
// A program that was already exiting on its own when the request came is given this long to end.
constexpr std::chrono::seconds kExitingLimit{5};

} // namespace

void RunCleanupOnTermination() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    HoldExitForTermination();
    std::thread([set] {
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        if (!BeginTermination()) {
            std::this_thread::sleep_for(kExitingLimit);
            std::_Exit(128 + signal);
        }
        // A printer taken into its setting mode is taken out of it first; a second request does
        // not wait.
        const timespec now{0, 0};
        WaitForUninterruptedWork(kUninterruptedLimit, [&] { return sigtimedwait(&set, nullptr, &now) > 0; });
        ExitCleanup::RunAll();
        std::_Exit(128 + signal);
    }).detach();
}

} // namespace tarnwell
