#include "link/NetPort.h"

#include "util/Messages.h"
#include "util/Pauser.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwell {
namespace {

int WaitFor(int fd, short events, std::chrono::milliseconds limit) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, static_cast<int>(limit.count()));
        if (r < 0 && errno == EINTR) continue;
        return r; // >0 ready, 0 timed out, <0 error
    }
}

// Resolves an IPv4 address text (or a host name) into a socket address.
bool Resolve(const std::string& host, uint32_t port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    out.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

} // namespace

NetPort::NetPort(const LinkContext& context) : context_(context) {}

NetPort::~NetPort() { Close(); }

int NetPort::Configure(const LinkSettings& settings) {
    host_ = settings.portName;
    port_ = settings.tcpPort;
    return 1;
}

void NetPort::Report(MessageId id, int error) {
    if (!context_.messages) return;
    std::string detail;
    if (error != 0) detail = host_ + ":" + std::to_string(port_) + ": " + std::strerror(error);
    context_.messages->ShowMessage(MessageFor(id, std::move(detail)));
}

int NetPort::Open() {
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        Report(MessageId::SocketCreateFailed, errno);
        return 0;
    }
    int error = 0;
    sockaddr_in address{};
    if (port_ > 0xFFFF || !Resolve(host_, port_, address)) {
        error = EINVAL;
    } else {
        // Connect without blocking so that an address that never answers fails in seconds.
        const int flags = ::fcntl(fd_, F_GETFL);
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (errno == EINPROGRESS) {
                const int ready = WaitFor(fd_, POLLOUT, kConnectLimit);
                if (ready <= 0) {
                    error = ready == 0 ? ETIMEDOUT : errno;
                } else {
                    socklen_t len = sizeof error;
                    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
                }
            } else {
                error = errno;
            }
        }
        ::fcntl(fd_, F_SETFL, flags);
    }
    if (error != 0) {
        ::close(fd_);
        fd_ = -1;
        Report(MessageId::SocketConnectFailed, error);
        return 0;
    }
    return 1;
}

void NetPort::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool NetPort::SendAll(const uint8_t* bytes, uint32_t count) {
    if (fd_ < 0) return false;
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::send(fd_, bytes + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitFor(fd_, POLLOUT, kSendStallLimit) > 0) continue;
        }
        return false;
    }
    return true;
}

uint32_t NetPort::Write(const uint8_t* bytes, uint32_t count) {
    if (!bytes || count == 0) return 0;
    Pauser& pauser = context_.pauser ? *context_.pauser : DefaultPauser();
    uint32_t sent = 0;
    while (sent < count) {
        const uint32_t remaining = count - sent;
        if (remaining > kPieceSize) {
            if (!SendAll(bytes + sent, kPieceSize)) break;
            pauser.Pause(kPieceGap);
            sent += kPieceSize;
        } else {
            if (!SendAll(bytes + sent, remaining)) break;
            sent += remaining;
        }
    }
    return sent;
}

int32_t NetPort::Read(uint8_t* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    if (fd_ < 0) return -1;
    const int ready = WaitFor(fd_, POLLIN, kReceiveLimit);
    if (ready == 0) return 0;
    if (ready < 0) return -1;
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : static_cast<int32_t>(n);
    }
}

} // namespace tarnwell
