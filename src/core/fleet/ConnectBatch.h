#pragma once

#include "link/Socket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwell {

// Connection attempts to many IPv4 addresses at once, on the calling thread. Nothing is ever sent:
// an attempt ends when the address accepts (the connection is closed again at once), refuses,
// cannot be reached, or does not answer within the limit.
class ConnectBatch {
  public:
    enum class Outcome { Accepted, Refused, Unreachable, TimedOut, NoResources };
    struct Finished {
        size_t tag = 0;
        Outcome outcome = Outcome::TimedOut;
        int error = 0; // the system's error behind a refusal or failure
    };

    explicit ConnectBatch(std::chrono::milliseconds limit);
    ~ConnectBatch();
    ConnectBatch(const ConnectBatch&) = delete;
    ConnectBatch& operator=(const ConnectBatch&) = delete;

    // Starts an attempt to connect to `address` (host order) on `port`, known later by `tag`.
    // False when the system has no socket to give now: try again once fewer attempts are pending.
    bool Start(uint32_t address, uint16_t port, size_t tag);
    // Waits at most `wait` for attempts to end and returns those that ended, those over the limit
    // included.
    std::vector<Finished> Wait(std::chrono::milliseconds wait);
    // Abandons every pending attempt.
    void Clear();

    size_t pending() const { return pending_.size() + ended_.size(); }

    // How many attempts may be under way at once while `reserved` descriptors stay free for the
    // rest of the program (the printer conversations among them).
    static size_t Capacity(size_t reserved);

  private:
    using Clock = std::chrono::steady_clock;
    struct Attempt {
        SocketHandle socket = kNoSocket;
        size_t tag = 0;
        Clock::time_point deadline;
    };

    std::chrono::milliseconds limit_;
    std::vector<Attempt> pending_;
    std::vector<Finished> ended_; // attempts that ended as they started
};

} // namespace tarnwell
