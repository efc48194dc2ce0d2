#include "fleet/ConnectBatch.h"

#include <algorithm>

namespace tarnwell {
namespace {

ConnectBatch::Outcome OutcomeOf(const SocketError& error) {
    switch (error.fault) {
    case SocketFault::None:
        return ConnectBatch::Outcome::Accepted;
    case SocketFault::Refused:
    case SocketFault::Reset:
        return ConnectBatch::Outcome::Refused;
    case SocketFault::TimedOut:
        return ConnectBatch::Outcome::TimedOut;
    case SocketFault::OutOfSockets:
        return ConnectBatch::Outcome::NoResources;
    default:
        return ConnectBatch::Outcome::Unreachable; // no route, network down, not allowed, ...
    }
}

} // namespace

ConnectBatch::ConnectBatch(std::chrono::milliseconds limit) : limit_(limit) {}

ConnectBatch::~ConnectBatch() {
    Clear();
}

bool ConnectBatch::Start(uint32_t address, uint16_t port, size_t tag) {
    SocketError error;
    const SocketHandle s = StartConnect(Ipv4SocketAddress(address, port), error);
    if (s == kNoSocket) {
        // No socket to give now: the caller tries again once fewer attempts are pending.
        if (error.fault == SocketFault::OutOfSockets) return false;
        ended_.push_back({tag, OutcomeOf(error), error.code});
        return true;
    }
    if (error.fault != SocketFault::InProgress) {
        CloseSocket(s); // accepted at once
        ended_.push_back({tag, Outcome::Accepted, 0});
        return true;
    }
    pending_.push_back({s, tag, Clock::now() + limit_});
    return true;
}

std::vector<ConnectBatch::Finished> ConnectBatch::Wait(std::chrono::milliseconds wait) {
    std::vector<Finished> out = std::move(ended_);
    ended_.clear();
    if (pending_.empty()) return out;
    // Nothing to wait for when some attempts ended already; else until the first deadline at most.
    auto now = Clock::now();
    auto until = now + (out.empty() ? wait : std::chrono::milliseconds(0));
    for (const Attempt& a : pending_)
        until = std::min(until, a.deadline);
    std::vector<SocketHandle> sockets;
    sockets.reserve(pending_.size());
    for (const Attempt& a : pending_)
        sockets.push_back(a.socket);
    std::vector<bool> ready;
    WaitAnyWritable(sockets, std::chrono::ceil<std::chrono::milliseconds>(until - now), ready);
    now = Clock::now();
    std::vector<Attempt> still;
    still.reserve(pending_.size());
    for (size_t i = 0; i < pending_.size(); ++i) {
        const Attempt& a = pending_[i];
        if (ready[i]) {
            const SocketError error = ConnectResult(a.socket);
            out.push_back({a.tag, OutcomeOf(error), error.code});
            CloseSocket(a.socket);
        } else if (now >= a.deadline) {
            out.push_back({a.tag, Outcome::TimedOut, TimedOutError().code});
            CloseSocket(a.socket);
        } else {
            still.push_back(a);
        }
    }
    pending_ = std::move(still);
    return out;
}

size_t ConnectBatch::Capacity(size_t reserved) {
    return SocketCapacity(reserved);
}

void ConnectBatch::Clear() {
    for (const Attempt& a : pending_)
        CloseSocket(a.socket);
    pending_.clear();
    ended_.clear();
}

} // namespace tarnwell
