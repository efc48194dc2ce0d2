#pragma once

#include <chrono>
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
    // The work the action cleans up after is over: forgets it, as Remove. When a termination
    // request is being served, the action is left for the handler to run and this call does not
    // return: the handler ends the program once it has run it.
    static void Finish(Id id);
    // Runs every action still registered, newest first, and forgets them.
    static void RunAll();
};

// Work that a termination request must not cut short: a printer in its setting mode must be
// taken out of it, or it stays there until it is switched off. While one lives, a termination
// request waits for it to end (a second request ends the program at once); once the program is
// ending, none can begin, except inside one that the same thread holds.
class Uninterrupted {
  public:
    Uninterrupted();
    ~Uninterrupted();
    Uninterrupted(const Uninterrupted&) = delete;
    Uninterrupted& operator=(const Uninterrupted&) = delete;
    // False when the program is already ending: the work must not start.
    bool began() const { return began_; }

  private:
    bool began_ = false;
};

// Called first by the platform's termination handler. False when the program is already ending
// on its own (it has begun to exit): the request is then not served. Once it returned true, the
// program ends with the request's status, however far its own work has come: a normal exit that
// comes meanwhile waits for the handler to end the program.
bool BeginTermination();
// Called by RunCleanupOnTermination, before any other thread starts: sets up the wait of a normal
// exit that BeginTermination promises.
void HoldExitForTermination();

// Called by the platform's termination handler: marks the program as ending, then waits until no
// Uninterrupted work is left, for at most `limit`, or until `giveUp` says a second request came.
void WaitForUninterruptedWork(std::chrono::milliseconds limit, const std::function<bool()>& giveUp);

// Serves the termination requests of the platform on a thread of their own: the cleanup actions
// run, then the process ends with the status a killed process has. Call it before any other
// thread starts, so that none takes the signals.
void RunCleanupOnTermination();

} // namespace tarnwell
