/*
 * Supplies the Windows half of the socket code: opening sockets, translating Windows Sockets
 * codes, and waiting on one socket with select. The resolver here returns codes of the same family
 * as the socket calls, so one table serves both through ErrorOf. Everything but the table lookup
 * by StartSocketLayer's users needs the socket layer started first; otherwise calls fail with the
 * code that maps to NotStarted.
 */
#include "link/SocketSystem_win32.h"

#include "util/SystemError_win32.h"

#include <algorithm>

namespace tarnwell {
namespace socket_system {

// InProgress is absent: a connect under way comes as WSAEWOULDBLOCK, which StartConnect turns into
// InProgress.
std::span<const ErrorMeaning> ErrorMeanings() {
    // What the Windows Sockets errors mean.
    static constexpr ErrorMeaning kMeanings[] = {
        {WSAEWOULDBLOCK, SocketFault::WouldBlock},
        {WSAETIMEDOUT, SocketFault::TimedOut},
        {WSAECONNREFUSED, SocketFault::Refused},
        {WSAECONNRESET, SocketFault::Reset},
        {WSAECONNABORTED, SocketFault::Reset},
        {WSAESHUTDOWN, SocketFault::Reset},
        {WSAEMFILE, SocketFault::OutOfSockets},
        {WSAENOBUFS, SocketFault::OutOfSockets},
        {WSA_NOT_ENOUGH_MEMORY, SocketFault::OutOfSockets},
        {WSANOTINITIALISED, SocketFault::NotStarted},
        {WSAEHOSTUNREACH, SocketFault::Unreachable},
        {WSAENETUNREACH, SocketFault::Unreachable},
        {WSAENETDOWN, SocketFault::Unreachable},
        {WSAEHOSTDOWN, SocketFault::Unreachable},
        {WSAEACCES, SocketFault::Unreachable},
        {WSAEADDRNOTAVAIL, SocketFault::Unreachable},
    };
    return kMeanings;
}

SocketHandle OpenStreamSocket(int family) {
    const SOCKET s = socket(family, SOCK_STREAM, IPPROTO_TCP);
    // SOCKET is unsigned, so a test for below zero would never hold.
    if (s == INVALID_SOCKET) return kNoSocket;
    // The non-blocking mode is a separate step here, taken before the handle is passed on.
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    return static_cast<SocketHandle>(s);
}

LookupAsk LookupFor(uint16_t) {
    return {0, IPPROTO_TCP};
}

// Detail is filled for a failure of the system itself. Any other code counts as NotFound with no
// detail, and Failed is not used here.
Resolution::Result LookupResult(int code, int, std::string& detail) {
    const SocketFault fault = ErrorOf(code).fault;
    if (fault == SocketFault::NotStarted || fault == SocketFault::OutOfSockets) {
        detail = win32::SystemErrorText(static_cast<DWORD>(code));
        return Resolution::Result::SystemFailed;
    }
    return code != 0 ? Resolution::Result::NotFound : Resolution::Result::Found;
}

} // namespace socket_system

namespace {

using socket_system::ErrorOf;
using socket_system::NativeOf;

// Splits into seconds and microseconds: 1500 ms gives 1 and 500000. A negative limit becomes 0,
// which looks once without waiting.
timeval Timeval(std::chrono::milliseconds d) {
    const auto ms = std::max<long long>(d.count(), 0);
    return {static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
}

} // namespace

SocketError TimedOutError() {
    return {SocketFault::TimedOut, WSAETIMEDOUT};
}

std::string SocketErrorText(const SocketError& error) {
    return win32::SystemErrorText(static_cast<DWORD>(error.code));
}

int WaitSocket(SocketHandle socket, bool writing, std::chrono::milliseconds limit, SocketError& error) {
    // Windows reports a failed connect in the exception set, not in the write set. Without the
    // second set such a connect would look unfinished until the limit passed.
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(NativeOf(socket), &ready);
    FD_SET(NativeOf(socket), &failed);
    timeval t = Timeval(limit);
    // Windows ignores the first argument. The result counts entries over the sets, so callers
    // should go by its sign.
    const int r = select(0, writing ? nullptr : &ready, writing ? &ready : nullptr, &failed, &t);
    error = r < 0 ? ErrorOf(WSAGetLastError()) : SocketError{};
    return r;
}

size_t SocketCapacity(size_t) {
    // Windows Sockets sets no small limit on sockets; the search's own bound on attempts at once holds.
    return SIZE_MAX;
}

} // namespace tarnwell
