/*
 * Carries a printer's byte stream over a TCP socket on POSIX systems. Open looks the host up and
 * tries its addresses in turn under one shared deadline, leaving the connected socket in fd_ for
 * the sending and receiving methods. Write and WritePart both run through Send, which cuts the
 * data into pieces with pauses between them and hands each to SendAll. Read returns 0 for a silent
 * printer as well as for a connection closed in good order, so a caller tells them apart by the
 * failure recorded through Fail.
 */
#include "link/NetPort.h"

#include "link/HostAddress.h"
#include "link/PosixIo.h"
#include "util/Pauser.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwell {
namespace {

using Clock = std::chrono::steady_clock;

// The deadline is fixed once, so signals that interrupt poll don't lengthen the wait: the loop
// polls again with the time left. Rounding up keeps a remainder of 0.4 ms as 1 ms instead of
// ending the wait early. A positive result may also mean an error or hang-up, which the caller's
// next socket call brings out.
int WaitFor(int fd, short events, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (r < 0 && errno == EINTR) continue;
        return r; // >0 ready, 0 timed out, <0 error
    }
}

struct AddrInfoDeleter {
    void operator()(addrinfo* a) const { ::freeaddrinfo(a); }
};

// Connects one socket to one address, giving up at the deadline. Returns 0 or the errno.
int ConnectOne(Fd& fd, const addrinfo& a, Clock::time_point deadline) {
    // The socket goes into fd before connecting, so the caller's one reset drops it whatever error
    // comes back.
    fd.reset(::socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC, a.ai_protocol));
    if (!fd) return errno;
    // Connect without blocking so that an address that never answers fails in seconds.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (::connect(fd.get(), a.ai_addr, a.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) return errno;
        // An address refused after 200 ms leaves 4800 of the 5000 ms for the next one. If the time
        // has just run out, the negative rest becomes 0 and poll looks once without waiting.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int ready = WaitFor(fd.get(), POLLOUT, std::max(left, std::chrono::milliseconds(0)));
        if (ready <= 0) return ready == 0 ? ETIMEDOUT : errno;
        // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
        socklen_t len = sizeof error;
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len);
        if (error != 0) return error;
    }
    ::fcntl(fd.get(), F_SETFL, flags);
    // Small commands go out at once: the printer must see the waits between them as they are.
    const int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return 0;
}

} // namespace

NetPort::NetPort(const LinkContext& context) : context_(context) {}

NetPort::~NetPort() {
    Close();
}

int NetPort::Configure(const LinkSettings& settings) {
    host_ = settings.portName;
    port_ = settings.tcpPort;
    return 1;
}

std::string NetPort::Where() const {
    // An IPv6 address has colons of its own, so brackets keep the port apart from it.
    const bool v6 = host_.find(':') != std::string::npos;
    return (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

int NetPort::Open() {
    Close();
    ClearFailure();
    heardFrom_ = false;
    if (port_ == 0 || port_ > 0xFFFF) return Fail(FailureKind::Other, Where() + ": no such TCP port");
    // A dotted IPv4 address is four decimal numbers; the system's reader would take "010" as octal.
    std::string why;
    const auto host = HostFromText(host_, &why);
    if (!host) return Fail(FailureKind::Unresolved, why);
    addrinfo hints{};
    // Both IP families are wanted. The stream type keeps an address from being listed once per
    // socket type, and AI_ADDRCONFIG leaves out families this machine has no address for.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port_);
    const int resolved = ::getaddrinfo(host->c_str(), service.c_str(), &hints, &found);
    std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);
    if (resolved == EAI_NONAME || resolved == EAI_FAIL || resolved == EAI_NODATA || (resolved == 0 && !found))
        return Fail(FailureKind::Unresolved, "cannot find host " + host_);
    // With EAI_SYSTEM the reason is in errno; the codes handled below have their text in
    // gai_strerror.
    if (resolved == EAI_SYSTEM) return Fail(FailureKind::Resources, Where() + ": " + std::strerror(errno));
    if (resolved != 0)
        return Fail(FailureKind::Unresolved, "cannot find host " + host_ + ": " + gai_strerror(resolved));

    // The limit starts after the lookup, so time spent finding the name comes on top of it.
    const auto deadline = Clock::now() + kConnectLimit;
    int error = ETIMEDOUT;
    for (const addrinfo* a = addresses.get(); a && Clock::now() < deadline; a = a->ai_next) {
        error = ConnectOne(fd_, *a, deadline);
        if (error == 0) return 1;
        fd_.reset();
        // With no descriptors or memory left, the next address would fare no better.
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) break;
    }
    const bool noSocket = error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
    const FailureKind kind = noSocket                ? FailureKind::Resources
                             : error == ETIMEDOUT    ? FailureKind::Timeout
                             : error == ECONNREFUSED ? FailureKind::NotReady
                                                     : FailureKind::Other;
    return Fail(kind, Where() + ": " + std::strerror(error));
}

void NetPort::Close() {
    fd_.reset();
}

bool NetPort::SendAll(const uint8_t* bytes, uint32_t count) {
    if (!fd_) return false;
    uint32_t done = 0;
    while (done < count) {
        // Open leaves the socket blocking, so MSG_DONTWAIT is what lets the stall limit apply.
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE, which by default ends
        // the process.
        const ssize_t n = ::send(fd_.get(), bytes + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitFor(fd_.get(), POLLOUT, kSendStallLimit) > 0) continue;
            Fail(FailureKind::Timeout, Where() + ": the printer took no data for " +
                                           std::to_string(kSendStallLimit.count() / 1000) + " s");
            return false;
        }
        const bool closed = n < 0 && (errno == EPIPE || errno == ECONNRESET);
        Fail(closed ? FailureKind::Closed : FailureKind::Other,
             closed ? "the printer closed the connection" : Where() + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// Returns the bytes of the pieces that went out whole; part of a failed piece may have been sent
// as well. For 10000 bytes the pieces are 4096, 4096 and 1808 with two pauses, and a failure in
// the third returns 8192. The last piece of a Write gets no pause, since nothing of the stream
// follows it.
uint32_t NetPort::Send(const uint8_t* bytes, uint32_t count, bool moreFollows) {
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
            // A full piece with more of the stream behind it gets its pause as well.
            if (moreFollows && remaining == kPieceSize) pauser.Pause(kPieceGap);
        }
    }
    return sent;
}

uint32_t NetPort::Write(const uint8_t* bytes, uint32_t count) {
    return Send(bytes, count, false);
}

uint32_t NetPort::WritePart(const uint8_t* bytes, uint32_t count) {
    return Send(bytes, count, true);
}

// A timeout leaves the connection open, so the caller may read again. An orderly close gives 0, a
// reset or other error -1.
int32_t NetPort::Read(uint8_t* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    if (!fd_) return -1;
    const int ready = WaitFor(fd_.get(), POLLIN, kReceiveLimit);
    if (ready == 0) {
        Fail(FailureKind::Timeout, "no answer within " + std::to_string(kReceiveLimit.count() / 1000) + " s");
        return 0;
    }
    if (ready < 0) {
        Fail(FailureKind::Other, Where() + ": " + std::strerror(errno));
        return -1;
    }
    for (;;) {
        const ssize_t n = ::recv(fd_.get(), buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        // A peer that closed at once may have reset the connection as well: it closed it all the same.
        const bool reset = n < 0 && (errno == ECONNRESET || errno == EPIPE);
        if (n > 0) {
            heardFrom_ = true;
            ClearFailure();
        } else if (n == 0 || reset) {
            Fail(FailureKind::Closed, heardFrom_
                                          ? "the printer closed the connection"
                                          : "the printer accepted and closed the connection at once (is "
                                            "another program connected?)");
        } else {
            Fail(FailureKind::Other, Where() + ": " + std::strerror(errno));
        }
        return n < 0 ? -1 : static_cast<int32_t>(n);
    }
}

// Gives numeric addresses in the resolver's order, without connecting. Text that is no host and a
// failed lookup both give an empty list.
std::vector<std::string> ResolveHost(const std::string& text) {
    const auto host = HostFromText(text);
    if (!host) return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host->c_str(), nullptr, &hints, &found) != 0) return {};
    std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);
    std::vector<std::string> out;
    for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
        char numeric[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, numeric, sizeof numeric, nullptr, 0, NI_NUMERICHOST) == 0)
            out.emplace_back(numeric);
    }
    return out;
}

} // namespace tarnwell
