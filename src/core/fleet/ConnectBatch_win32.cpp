#include "fleet/ConnectBatch.h"

#include <algorithm>
#include <winsock2.h>

namespace tarnwell {
namespace {

ConnectBatch::Outcome OutcomeOf(int error) {
    switch (error) {
    case 0: return ConnectBatch::Outcome::Accepted;
    case WSAECONNREFUSED:
    case WSAECONNRESET: return ConnectBatch::Outcome::Refused;
    case WSAETIMEDOUT: return ConnectBatch::Outcome::TimedOut;
    case WSAEMFILE:
    case WSAENOBUFS: return ConnectBatch::Outcome::NoResources;
    default: return ConnectBatch::Outcome::Unreachable; // WSAEHOSTUNREACH, WSAENETUNREACH, ...
    }
}

} // namespace

ConnectBatch::ConnectBatch(std::chrono::milliseconds limit) : limit_(limit) {}

ConnectBatch::~ConnectBatch() { Clear(); }

void ConnectBatch::CloseSocket(Socket socket) {
    if (static_cast<SOCKET>(socket) != INVALID_SOCKET && socket != -1) ::closesocket(static_cast<SOCKET>(socket));
}

bool ConnectBatch::Start(uint32_t address, uint16_t port, size_t tag) {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        const int error = ::WSAGetLastError();
        if (error == WSAEMFILE || error == WSAENOBUFS) return false;
        ended_.push_back({tag, OutcomeOf(error), error});
        return true;
    }
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        ::closesocket(s);
        ended_.push_back({tag, Outcome::Accepted, 0});
        return true;
    }
    const int error = ::WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
        ::closesocket(s);
        ended_.push_back({tag, OutcomeOf(error), error});
        return true;
    }
    pending_.push_back({static_cast<Socket>(s), tag, Clock::now() + limit_});
    return true;
}

std::vector<ConnectBatch::Finished> ConnectBatch::Wait(std::chrono::milliseconds wait) {
    std::vector<Finished> out = std::move(ended_);
    ended_.clear();
    if (pending_.empty()) return out;
    auto now = Clock::now();
    auto until = now + (out.empty() ? wait : std::chrono::milliseconds(0));
    for (const Attempt& a : pending_)
        until = std::min(until, a.deadline);
    std::vector<WSAPOLLFD> fds;
    fds.reserve(pending_.size());
    for (const Attempt& a : pending_)
        fds.push_back({static_cast<SOCKET>(a.socket), POLLWRNORM, 0});
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    int ready = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), static_cast<INT>(std::max<long long>(left, 0)));
    if (ready < 0) ready = 0;
    now = Clock::now();
    std::vector<Attempt> still;
    still.reserve(pending_.size());
    for (size_t i = 0; i < pending_.size(); ++i) {
        const Attempt& a = pending_[i];
        if (fds[i].revents != 0) {
            int error = 0;
            int len = sizeof error;
            if (::getsockopt(static_cast<SOCKET>(a.socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                             &len) != 0)
                error = ::WSAGetLastError();
            out.push_back({a.tag, OutcomeOf(error), error});
            CloseSocket(a.socket);
        } else if (now >= a.deadline) {
            out.push_back({a.tag, Outcome::TimedOut, WSAETIMEDOUT});
            CloseSocket(a.socket);
        } else {
            still.push_back(a);
        }
    }
    pending_ = std::move(still);
    return out;
}

size_t ConnectBatch::Capacity(size_t) {
    // Winsock sets no small limit on sockets; the search's own bound on attempts at once holds.
    return SIZE_MAX;
}

void ConnectBatch::Clear() {
    for (const Attempt& a : pending_) CloseSocket(a.socket);
    pending_.clear();
    ended_.clear();
}

} // namespace tarnwell
