#include "util/ExitCleanup.h"

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace tarnwell {
namespace {

struct Registry {
    std::mutex lock;
    std::map<ExitCleanup::Id, std::function<void()>> actions;
    ExitCleanup::Id next = 1;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry; // never destroyed: the signal thread may outlive main
    return *registry;
}

// Work under way that a termination request waits for.
struct Ongoing {
    std::mutex lock;
    std::condition_variable done;
    int count = 0;
    bool ending = false;  // a termination request is being served
    bool exiting = false; // the program has begun to exit on its own
};

Ongoing& TheOngoing() {
    static Ongoing* ongoing = new Ongoing; // never destroyed, as the registry
    return *ongoing;
}

// Never returns: the termination handler ends the program.
[[noreturn]] void AwaitTheEnd() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// Runs when the program exits on its own. A termination request already being served decides
// how the program ends; one that comes later finds the program exiting and is not served.
void HoldExitWhileTerminating() {
    Ongoing& o = TheOngoing();
    {
        std::lock_guard guard(o.lock);
        if (!o.ending) {
            o.exiting = true;
            return;
        }
    }
    AwaitTheEnd();
}

} // namespace

void HoldExitForTermination() {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(HoldExitWhileTerminating); });
}

bool BeginTermination() {
    Ongoing& o = TheOngoing();
    std::lock_guard guard(o.lock);
    if (o.exiting) return false;
    o.ending = true;
    return true;
}

// Work inside work this thread holds already goes on: it is part of what is being finished.
thread_local int heldHere = 0;

Uninterrupted::Uninterrupted() {
    Ongoing& o = TheOngoing();
    std::lock_guard guard(o.lock);
    if (o.ending && heldHere == 0) return;
    ++o.count;
    ++heldHere;
    began_ = true;
}

Uninterrupted::~Uninterrupted() {
    if (!began_) return;
    Ongoing& o = TheOngoing();
    std::lock_guard guard(o.lock);
    --o.count;
    --heldHere;
    o.done.notify_all();
}

void WaitForUninterruptedWork(std::chrono::milliseconds limit, const std::function<bool()>& giveUp) {
    Ongoing& o = TheOngoing();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock guard(o.lock);
    o.ending = true;
    while (o.count > 0 && std::chrono::steady_clock::now() < deadline) {
        o.done.wait_for(guard, std::chrono::milliseconds(50));
        if (o.count > 0 && giveUp && giveUp()) return;
    }
}

ExitCleanup::Id ExitCleanup::Add(std::function<void()> action) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    const Id id = r.next++;
    r.actions.emplace(id, std::move(action));
    return id;
}

void ExitCleanup::Remove(Id id) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.actions.erase(id);
}

void ExitCleanup::Finish(Id id) {
    {
        Ongoing& o = TheOngoing();
        std::lock_guard guard(o.lock);
        if (!o.ending) {
            Registry& r = TheRegistry();
            std::lock_guard registryGuard(r.lock);
            r.actions.erase(id);
            return;
        }
    }
    AwaitTheEnd();
}

void ExitCleanup::RunAll() {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    for (auto it = r.actions.rbegin(); it != r.actions.rend(); ++it)
        it->second();
    r.actions.clear();
}

} // namespace tarnwell
