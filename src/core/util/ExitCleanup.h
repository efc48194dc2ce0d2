#pragma once

#include <functional>

namespace tarnwell {

// Work that must be done even when the program is told to end: give a serial line its settings
// back, give the print queues back. Actions are kept in a process-wide list; when a termination
// signal (or, on Windows, a console close) arrives, they run newest first and the process ends.
class ExitCleanup {
public:
    using Id = int;
    static Id Add(std::function<void()> action);
    static void Remove(Id id);
    // Runs every action still registered, newest first, and forgets them.
    static void RunAll();
};

// Serves the termination requests of the platform on a thread of their own: the cleanup actions
// run, then the process ends with the status a killed process has. Call it before any other
// thread starts, so that none takes the signals.
void RunCleanupOnTermination();

} // namespace tarnwell
