#include "link/SocketSystem_win32.h"

#include "util/SystemError_win32.h"

#include <algorithm>
#include <climits>

namespace tarnwell {
namespace {

SocketError ErrorOf(int code) {
    SocketFault fault = SocketFault::Other;
    switch (code) {
    case 0:
        fault = SocketFault::None;
        break;
    case WSAEWOULDBLOCK:
        fault = SocketFault::WouldBlock;
        break;
    case WSAETIMEDOUT:
        fault = SocketFault::TimedOut;
        break;
    case WSAECONNREFUSED:
        fault = SocketFault::Refused;
        break;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
        fault = SocketFault::Reset;
        break;
    case WSAEMFILE:
    case WSAENOBUFS:
    case WSA_NOT_ENOUGH_MEMORY:
        fault = SocketFault::OutOfSockets;
        break;
    case WSANOTINITIALISED:
        fault = SocketFault::NotStarted;
        break;
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
    case WSAENETDOWN:
    case WSAEHOSTDOWN:
    case WSAEACCES:
    case WSAEADDRNOTAVAIL:
        fault = SocketFault::Unreachable;
        break;
    default:
        break;
    }
    return {fault, code};
}

SOCKET Native(SocketHandle socket) {
    return static_cast<SOCKET>(socket);
}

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

namespace socket_system {

addrinfo LookupHints(uint16_t) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    return hints;
}

Resolution::Result LookupResult(int code, int, std::string& detail) {
    const SocketFault fault = ErrorOf(code).fault;
    if (fault == SocketFault::NotStarted || fault == SocketFault::OutOfSockets) {
        detail = win32::SystemErrorText(static_cast<DWORD>(code));
        return Resolution::Result::SystemFailed;
    }
    return code != 0 ? Resolution::Result::NotFound : Resolution::Result::Found;
}

} // namespace socket_system

SocketHandle StartConnect(const SocketAddress& to, SocketError& error) {
    const SOCKET s = socket(to.family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        error = ErrorOf(WSAGetLastError());
        return kNoSocket;
    }
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    if (connect(s, reinterpret_cast<const sockaddr*>(to.bytes.data()), static_cast<int>(to.bytes.size())) ==
        0) {
        error = {};
        return static_cast<SocketHandle>(s);
    }
    error = ErrorOf(WSAGetLastError());
    // A connect under way says "would block" here.
    if (error.fault == SocketFault::WouldBlock) {
        error.fault = SocketFault::InProgress;
        return static_cast<SocketHandle>(s);
    }
    closesocket(s);
    return kNoSocket;
}

SocketError ConnectResult(SocketHandle socket) {
    int error = 0;
    int len = sizeof error;
    if (getsockopt(Native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0)
        error = WSAGetLastError();
    return ErrorOf(error);
}

void SendAtOnce(SocketHandle socket) {
    const BOOL noDelay = TRUE;
    setsockopt(Native(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
}

void CloseSocket(SocketHandle socket) {
    if (socket != kNoSocket) closesocket(Native(socket));
}

int WaitSocket(SocketHandle socket, bool writing, std::chrono::milliseconds limit, SocketError& error) {
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(Native(socket), &ready);
    FD_SET(Native(socket), &failed);
    timeval t = Timeval(limit);
    const int r = select(0, writing ? nullptr : &ready, writing ? &ready : nullptr, &failed, &t);
    error = r < 0 ? ErrorOf(WSAGetLastError()) : SocketError{};
    return r;
}

void WaitAnyWritable(const std::vector<SocketHandle>& sockets, std::chrono::milliseconds limit,
                     std::vector<bool>& ready) {
    std::vector<WSAPOLLFD> fds;
    fds.reserve(sockets.size());
    for (const SocketHandle s : sockets)
        fds.push_back({Native(s), POLLWRNORM, 0});
    const int r = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()),
                          static_cast<INT>(std::max<long long>(limit.count(), 0)));
    ready.assign(sockets.size(), false);
    if (r <= 0) return;
    for (size_t i = 0; i < fds.size(); ++i)
        ready[i] = fds[i].revents != 0;
}

long SendSome(SocketHandle socket, const uint8_t* bytes, size_t count, SocketError& error) {
    const int n = send(Native(socket), reinterpret_cast<const char*>(bytes),
                       static_cast<int>(std::min<size_t>(count, INT_MAX)), 0);
    error = n < 0 ? ErrorOf(WSAGetLastError()) : SocketError{};
    return n;
}

long ReceiveSome(SocketHandle socket, uint8_t* buffer, size_t size, SocketError& error) {
    const int n = recv(Native(socket), reinterpret_cast<char*>(buffer),
                       static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
    error = n < 0 ? ErrorOf(WSAGetLastError()) : SocketError{};
    return n;
}

size_t SocketCapacity(size_t) {
    // Windows Sockets sets no small limit on sockets; the search's own bound on attempts at once holds.
    return SIZE_MAX;
}

} // namespace tarnwell
