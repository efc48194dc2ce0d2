/*
 * Supplies the POSIX half of the socket code: opening sockets, translating errno and resolver
 * codes, and waiting on one socket with poll. The portable code calls the functions in
 * socket_system, while the others answer callers of Socket.h directly. Error codes are turned into
 * faults through the table here, which ErrorOf searches.
 */
#include "link/SocketSystem_posix.h"

#include <algorithm>
#include <cstring>
#include <sys/resource.h>

namespace tarnwell {
namespace {

using Clock = std::chrono::steady_clock;

} // namespace

namespace socket_system {

// The table is static, so the span stays valid after the return.
std::span<const ErrorMeaning> ErrorMeanings() {
    // What the errors of the socket calls mean (EAGAIN and EWOULDBLOCK may be one code).
    static constexpr ErrorMeaning kMeanings[] = {
        {EINPROGRESS, SocketFault::InProgress},
        {EAGAIN, SocketFault::WouldBlock},
        {EWOULDBLOCK, SocketFault::WouldBlock},
        {ETIMEDOUT, SocketFault::TimedOut},
        {ECONNREFUSED, SocketFault::Refused},
        {ECONNRESET, SocketFault::Reset},
        {EPIPE, SocketFault::Reset},
        {EMFILE, SocketFault::OutOfSockets},
        {ENFILE, SocketFault::OutOfSockets},
        {ENOBUFS, SocketFault::OutOfSockets},
        {ENOMEM, SocketFault::OutOfSockets},
        {EHOSTUNREACH, SocketFault::Unreachable},
        {ENETUNREACH, SocketFault::Unreachable},
        {ENETDOWN, SocketFault::Unreachable},
        {EHOSTDOWN, SocketFault::Unreachable},
        {EACCES, SocketFault::Unreachable},
        {EPERM, SocketFault::Unreachable},
        {EADDRNOTAVAIL, SocketFault::Unreachable},
    };
    return kMeanings;
}

SocketHandle OpenStreamSocket(int family) {
    // Both flags are set as the socket is made, so there is no moment when it could block or be
    // inherited by a program started from another thread.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return fd < 0 ? kNoSocket : fd;
}

LookupAsk LookupFor(uint16_t port) {
    // For a connection, only the kinds of address this machine has a network for.
    return {port != 0 ? AI_ADDRCONFIG : 0, 0};
}

// An unknown host leaves detail empty. For EAI_SYSTEM the reason is in errno; other codes, such as
// EAI_AGAIN, have their text from the resolver.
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

using socket_system::ErrorOf;
using socket_system::NativeOf;

SocketError TimedOutError() {
    // No call failed here; the code is filled in so that SocketErrorText has a text for it.
    return {SocketFault::TimedOut, ETIMEDOUT};
}

std::string SocketErrorText(const SocketError& error) {
    return std::strerror(error.code);
}

int WaitSocket(SocketHandle socket, bool writing, std::chrono::milliseconds limit, SocketError& error) {
    // The end is fixed once, so signals do not lengthen the wait: with a limit of 500 ms and a
    // signal after 200, the next poll gets 300.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Rounded up, since 0.4 ms cut to 0 would end the wait early. Below, a passed deadline
        // becomes 0, as a negative value would wait without end.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{NativeOf(socket), static_cast<short>(writing ? POLLOUT : POLLIN), 0};
        const int r = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (r < 0 && errno == EINTR) continue;
        error = r < 0 ? ErrorOf(errno) : SocketError{};
        return r;
    }
}

size_t SocketCapacity(size_t reserved) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const auto open = static_cast<size_t>(limit.rlim_cur);
    // Some room is always left for the standard streams, the libraries and what the program has open.
    constexpr size_t kHeadroom = 32;
    // With a limit of 1024 and 10 reserved, 982 remain. With a limit of 40 the test fails and 1 is
    // given, so the unsigned subtraction cannot wrap and one attempt stays possible.
    return open > reserved + kHeadroom + 1 ? open - reserved - kHeadroom : 1;
}

} // namespace tarnwell
