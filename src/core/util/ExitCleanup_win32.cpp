#include "util/ExitCleanup.h"

#include <atomic>
#include <windows.h>

namespace tarnwell {
namespace {

// The status a console program has when it is ended by Ctrl+C.
constexpr UINT kEndedByControl = 0xC000013A;
constexpr std::chrono::seconds kUninterruptedLimit{30};
// The system ends a program five seconds after its console was closed.
constexpr std::chrono::milliseconds kCloseLimit{4500};
// A program that was already exiting on its own when the request came is given this long to end.
constexpr DWORD kExitingLimitMs = 4000;

// Runs on a thread the system starts for the console event. Ctrl+C, Ctrl+Break, closing the
// console window, logging off and shutting down all end the program; what it holds is given back
// first.
BOOL WINAPI OnConsoleControl(DWORD event) {
    // A printer taken into its setting mode is taken out of it first. Closing the console gives
    // the program a few seconds only; a second Ctrl+C does not wait.
    static std::atomic<int> requests{0};
    if (requests.fetch_add(1) > 0) return TRUE; // the first request's thread stops waiting
    if (!BeginTermination()) {
        Sleep(kExitingLimitMs);
        ExitProcess(kEndedByControl);
    }
    const bool closing =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    WaitForUninterruptedWork(closing ? kCloseLimit : kUninterruptedLimit, [] { return requests.load() > 1; });
    ExitCleanup::RunAll();
    ExitProcess(kEndedByControl);
    return TRUE;
}

} // namespace

void RunCleanupOnTermination() {
    HoldExitForTermination();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

} // namespace tarnwell
