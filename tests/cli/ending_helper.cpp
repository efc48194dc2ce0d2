// Ends its own work just as a termination request it sent itself is being served, the way a
// command finishes while Ctrl+C waits for the printer to leave its setting mode.
// Usage: ending_helper return|finish
//   return: the work ends and main returns 0 at once.
//   finish: the work ends and the report action is finished (as the fleet does), then main returns 0.
// Either way the program must end as the request says (status 130), with its cleanup run.
// Usage: ending_helper twice SIGNAL
//   the work never ends (a printer that never leaves its setting mode); the request is served and
//   then comes again: the second must end the program at once, with 128 + SIGNAL.

#include "util/ExitCleanup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// Serves termination requests, with a cleanup that says it ran.
void ServeRequests() {
    tarnwell::RunCleanupOnTermination();
    tarnwell::ExitCleanup::Add([] { std::fputs("cleanup ran\n", stdout), std::fflush(stdout); });
}

// Asks to end, from within work, and waits until the request is being served.
void AskToEnd(int signal) {
    ::kill(::getpid(), signal);
    while (!Ending())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

// Holds work that never ends, asks twice to end, and waits to be ended.
int Twice(int signal) {
    ServeRequests();
    tarnwell::Uninterrupted work;
    if (!work.began()) return 3;
    AskToEnd(signal);
    std::fputs("waiting\n", stdout), std::fflush(stdout);
    ::kill(::getpid(), signal);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "twice") == 0) return Twice(std::atoi(argv[2]));
    if (argc != 2) return 2;
    const bool finish = std::strcmp(argv[1], "finish") == 0;
    ServeRequests();
    const auto report =
        tarnwell::ExitCleanup::Add([] { std::fputs("report\n", stdout), std::fflush(stdout); });
    {
        tarnwell::Uninterrupted work;
        if (!work.began()) return 3;
        AskToEnd(SIGINT);
    }
    if (finish) {
        tarnwell::ExitCleanup::Finish(report);
        std::fputs("finish returned\n", stdout);
    }
    return 0;
}
