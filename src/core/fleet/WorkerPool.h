#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwell {

// How many printers a fleet talks to at once (setting them, or reading their status): each takes a
// thread and a few descriptors (its link, and for USB the device watcher), so the open-file limit
// of the process bounds it, and kMaxPrintersAtOnce does.
inline constexpr size_t kMaxPrintersAtOnce = 1024;
inline constexpr size_t kDescriptorsPerPrinter = 3;
size_t PrintersAtOnce();

// Runs pieces of work on threads of their own, at most `limit` at a time. Only the thread that
// owns the pool calls its members; each piece of work touches nothing but what it was given.
class WorkerPool {
  public:
    explicit WorkerPool(size_t limit);
    // Waits for the work that runs; work still queued is dropped.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Submit(std::function<void()> work);
    // Starts queued work while fewer than the limit run and collects finished threads; returns how
    // many pieces finished since the last call.
    size_t Pump();
    // Waits until some work finishes or `wait` passes.
    void WaitForChange(std::chrono::milliseconds wait);
    // Forgets the work not started yet; returns how many pieces were dropped.
    size_t DropQueued();
    // Runs everything submitted to its end, at most `limit` at a time; `poll` (if any) runs on
    // this thread about every `interval` meanwhile.
    void RunToEnd(const std::function<void()>& poll, std::chrono::milliseconds interval);

    size_t running() const { return running_.size(); }
    size_t queued() const { return queued_.size(); }
    bool idle() const { return running_.empty() && queued_.empty(); }

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    size_t limit_;
    std::deque<std::function<void()>> queued_;
    std::vector<Worker> running_;
    // Shared with the workers: they only say that they are done.
    struct Signal {
        std::mutex lock;
        std::condition_variable changed;
        size_t finished = 0;
    };
    std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
    size_t seen_ = 0;
};

} // namespace tarnwell
