#include "util/ExitCleanup.h"

#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace tarnwell {

void RunCleanupOnTermination() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        ExitCleanup::RunAll();
        std::_Exit(128 + signal);
    }).detach();
}

} // namespace tarnwell
