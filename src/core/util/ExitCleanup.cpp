#include "util/ExitCleanup.h"

#include <map>
#include <mutex>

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

} // namespace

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

void ExitCleanup::RunAll() {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    for (auto it = r.actions.rbegin(); it != r.actions.rend(); ++it)
        it->second();
    r.actions.clear();
}

} // namespace tarnwell
