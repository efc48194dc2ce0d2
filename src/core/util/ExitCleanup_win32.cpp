#include "util/ExitCleanup.h"

#include <windows.h>

namespace tarnwell {
namespace {

// The status a console program has when it is ended by Ctrl+C.
constexpr UINT kEndedByControl = 0xC000013A;

// Runs on a thread the system starts for the console event. Ctrl+C, Ctrl+Break, closing the
// console window, logging off and shutting down all end the program; what it holds is given back
// first.
BOOL WINAPI OnConsoleControl(DWORD) {
    ExitCleanup::RunAll();
    ExitProcess(kEndedByControl);
    return TRUE;
}

} // namespace

void RunCleanupOnTermination() {
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

} // namespace tarnwell
