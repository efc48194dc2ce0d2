#include "link/SocketSystem_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tarnwell {
namespace {

using Clock = std::chrono::steady_clock;

SocketError ErrorOf(int code) {
    SocketFault fault = SocketFault::Other;
    switch (code) {
    case 0:
        fault = SocketFault::None;
        break;
    case EINPROGRESS:
        fault = SocketFault::InProgress;
        break;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        fault = SocketFault::WouldBlock;
        break;
    case ETIMEDOUT:
        fault = SocketFault::TimedOut;
        break;
    case ECONNREFUSED:
        fault = SocketFault::Refused;
        break;
    case ECONNRESET:
    case EPIPE:
        fault = SocketFault::Reset;
        break;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        fault = SocketFault::OutOfSockets;
        break;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EACCES:
    case EPERM:
    case EADDRNOTAVAIL:
        fault = SocketFault::Unreachable;
        break;
    default:
        break;
    }
    return {fault, code};
}

int Descriptor(SocketHandle socket) {
    return static_cast<int>(socket);
}

} // namespace

SocketError TimedOutError() {
    return {SocketFault::TimedOut, ETIMEDOUT};
}

std::string SocketErrorText(const SocketError& error) {
    return std::strerror(error.code);
}

namespace socket_system {

addrinfo LookupHints(uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // For a connection, only the kinds of address this machine has a network for.
    if (port != 0) hints.ai_flags = AI_ADDRCONFIG;
    return hints;
}

Resolution::Result LookupResult(int code, int systemError, std::string& detail) {
    if (code == EAI_NONAME || code == EAI_FAIL || code == EAI_NODATA) return Resolution::Result::NotFound;
    if (code == EAI_SYSTEM) {
        detail = std::strerror(systemError);
        return Resolution::Result::SystemFailed;
    }
    if (code != 0) {
        detail = gai_strerror(code);
        return Resolution::Result::Failed;
    }
    return Resolution::Result::Found;
}

} // namespace socket_system

SocketHandle StartConnect(const SocketAddress& to, SocketError& error) {
    const int fd = ::socket(to.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = ErrorOf(errno);
        return kNoSocket;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(to.bytes.data()),
                  static_cast<socklen_t>(to.bytes.size())) == 0) {
        error = {};
        return fd;
    }
    error = ErrorOf(errno);
    if (error.fault == SocketFault::InProgress) return fd;
    ::close(fd);
    return kNoSocket;
}

SocketError ConnectResult(SocketHandle socket) {
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(Descriptor(socket), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    return ErrorOf(error);
}

void SendAtOnce(SocketHandle socket) {
    const int on = 1;
    ::setsockopt(Descriptor(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void CloseSocket(SocketHandle socket) {
    if (socket != kNoSocket) ::close(Descriptor(socket));
}

int WaitSocket(SocketHandle socket, bool writing, std::chrono::milliseconds limit, SocketError& error) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{Descriptor(socket), static_cast<short>(writing ? POLLOUT : POLLIN), 0};
        const int r = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (r < 0 && errno == EINTR) continue;
        error = r < 0 ? ErrorOf(errno) : SocketError{};
        return r;
    }
}

void WaitAnyWritable(const std::vector<SocketHandle>& sockets, std::chrono::milliseconds limit,
                     std::vector<bool>& ready) {
    std::vector<pollfd> fds;
    fds.reserve(sockets.size());
    for (const SocketHandle s : sockets)
        fds.push_back({Descriptor(s), POLLOUT, 0});
    // Interrupted, none is ready: the caller looks again on its next round.
    const int r = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(limit.count(), 0)));
    ready.assign(sockets.size(), false);
    if (r <= 0) return;
    for (size_t i = 0; i < fds.size(); ++i)
        ready[i] = fds[i].revents != 0;
}

long SendSome(SocketHandle socket, const uint8_t* bytes, size_t count, SocketError& error) {
    for (;;) {
        const ssize_t n = ::send(Descriptor(socket), bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        error = n < 0 ? ErrorOf(errno) : SocketError{};
        return static_cast<long>(n);
    }
}

long ReceiveSome(SocketHandle socket, uint8_t* buffer, size_t size, SocketError& error) {
    for (;;) {
        const ssize_t n = ::recv(Descriptor(socket), buffer, size, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        error = n < 0 ? ErrorOf(errno) : SocketError{};
        return static_cast<long>(n);
    }
}

size_t SocketCapacity(size_t reserved) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const auto open = static_cast<size_t>(limit.rlim_cur);
    // Some room is always left for the standard streams, the libraries and what the program has open.
    constexpr size_t kHeadroom = 32;
    return open > reserved + kHeadroom + 1 ? open - reserved - kHeadroom : 1;
}

} // namespace tarnwell
