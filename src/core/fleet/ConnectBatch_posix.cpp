#include "fleet/ConnectBatch.h"

#include "util/Fd.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwell {
namespace {

ConnectBatch::Outcome OutcomeOf(int error) {
    switch (error) {
    case 0:
        return ConnectBatch::Outcome::Accepted;
    case ECONNREFUSED:
    case ECONNRESET:
        return ConnectBatch::Outcome::Refused;
    case ETIMEDOUT:
        return ConnectBatch::Outcome::TimedOut;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return ConnectBatch::Outcome::NoResources;
    default:
        return ConnectBatch::Outcome::Unreachable; // EHOSTUNREACH, ENETUNREACH, EACCES, ...
    }
}

} // namespace

ConnectBatch::ConnectBatch(std::chrono::milliseconds limit) : limit_(limit) {}

ConnectBatch::~ConnectBatch() { Clear(); }

void ConnectBatch::CloseSocket(Socket socket) {
    if (socket >= 0) ::close(static_cast<int>(socket));
}

bool ConnectBatch::Start(uint32_t address, uint16_t port, size_t tag) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        const int error = errno;
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) return false;
        ended_.push_back({tag, OutcomeOf(error), error});
        return true;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        ended_.push_back({tag, Outcome::Accepted, 0});
        return true;
    }
    if (errno != EINPROGRESS) {
        ended_.push_back({tag, OutcomeOf(errno), errno});
        return true;
    }
    pending_.push_back({fd.release(), tag, Clock::now() + limit_});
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
    std::vector<pollfd> fds;
    fds.reserve(pending_.size());
    for (const Attempt& a : pending_)
        fds.push_back({static_cast<int>(a.socket), POLLOUT, 0});
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(left, 0)));
    if (ready < 0) ready = 0; // EINTR: look again on the next round
    now = Clock::now();
    std::vector<Attempt> still;
    still.reserve(pending_.size());
    for (size_t i = 0; i < pending_.size(); ++i) {
        Attempt& a = pending_[i];
        if (fds[i].revents != 0) {
            int error = 0;
            socklen_t len = sizeof error;
            if (::getsockopt(static_cast<int>(a.socket), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            out.push_back({a.tag, OutcomeOf(error), error});
            CloseSocket(a.socket);
        } else if (now >= a.deadline) {
            out.push_back({a.tag, Outcome::TimedOut, ETIMEDOUT});
            CloseSocket(a.socket);
        } else {
            still.push_back(a);
        }
    }
    pending_ = std::move(still);
    return out;
}

size_t ConnectBatch::Capacity(size_t reserved) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const auto open = static_cast<size_t>(limit.rlim_cur);
    // Some room is always left for the standard streams, the libraries and what the program has open.
    constexpr size_t kHeadroom = 32;
    return open > reserved + kHeadroom + 1 ? open - reserved - kHeadroom : 1;
}

void ConnectBatch::Clear() {
    for (const Attempt& a : pending_) CloseSocket(a.socket);
    pending_.clear();
    ended_.clear();
}

} // namespace tarnwell
