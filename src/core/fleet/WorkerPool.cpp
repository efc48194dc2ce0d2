#include "fleet/WorkerPool.h"

#include "link/Socket.h"

#include <algorithm>

namespace tarnwell {

size_t PrintersAtOnce() {
    return std::clamp<size_t>(SocketCapacity(0) / kDescriptorsPerPrinter, 1, kMaxPrintersAtOnce);
}

WorkerPool::WorkerPool(size_t limit) : limit_(std::max<size_t>(limit, 1)) {}

WorkerPool::~WorkerPool() {
    queued_.clear();
    for (Worker& w : running_)
        w.thread.join();
}

void WorkerPool::Submit(std::function<void()> work) {
    queued_.push_back(std::move(work));
}

size_t WorkerPool::Pump() {
    size_t finished = 0;
    for (auto it = running_.begin(); it != running_.end();) {
        if (!it->done->load(std::memory_order_acquire)) {
            ++it;
            continue;
        }
        it->thread.join();
        it = running_.erase(it);
        ++finished;
    }
    while (running_.size() < limit_ && !queued_.empty()) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::function<void()> work = std::move(queued_.front());
        queued_.pop_front();
        std::thread thread([work = std::move(work), done, signal = signal_] {
            work();
            {
                // The count and `done` change under one lock, so a waiter can't miss the change,
                // and a Pump after that wake-up finds the thread finished.
                std::lock_guard guard(signal->lock);
                ++signal->finished;
                done->store(true, std::memory_order_release);
            }
            signal->changed.notify_all();
        });
        running_.push_back({std::move(thread), std::move(done)});
    }
    return finished;
}

void WorkerPool::WaitForChange(std::chrono::milliseconds wait) {
    std::unique_lock guard(signal_->lock);
    // A finish since the last wait ends this one at once, because `seen_` still holds the older
    // count.
    signal_->changed.wait_for(guard, wait, [this] { return signal_->finished != seen_; });
    seen_ = signal_->finished;
}

void WorkerPool::RunToEnd(const std::function<void()>& poll, std::chrono::milliseconds interval) {
    Pump();
    while (!idle()) {
        WaitForChange(interval);
        Pump();
        if (poll) poll();
    }
}

size_t WorkerPool::DropQueued() {
    const size_t dropped = queued_.size();
    queued_.clear();
    return dropped;
}

} // namespace tarnwell
