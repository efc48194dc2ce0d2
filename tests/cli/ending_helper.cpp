// Ends its own work just as a termination request it sent itself is being served, the way a
// command finishes while Ctrl+C waits for the printer to leave its setting mode.
// Usage: ending_helper return|finish
//   return: the work ends and main returns 0 at once.
//   finish: the work ends and the report action is finished (as the fleet does), then main returns 0.
// Either way the program must end as the request says (status 130), with its cleanup run.

#include "util/ExitCleanup.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

// True once the handler has begun to serve the request: new work is then refused.
bool Ending() {
    bool began = true;
    std::thread([&] { began = tarnwell::Uninterrupted().began(); }).join();
    return !began;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const bool finish = std::strcmp(argv[1], "finish") == 0;
    tarnwell::RunCleanupOnTermination();
    tarnwell::ExitCleanup::Add([] { std::fputs("cleanup ran\n", stdout), std::fflush(stdout); });
    const auto report =
        tarnwell::ExitCleanup::Add([] { std::fputs("report\n", stdout), std::fflush(stdout); });
    {
        tarnwell::Uninterrupted work;
        if (!work.began()) return 3;
        ::kill(::getpid(), SIGINT);
        while (!Ending())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (finish) {
        tarnwell::ExitCleanup::Finish(report);
        std::fputs("finish returned\n", stdout);
    }
    return 0;
}
