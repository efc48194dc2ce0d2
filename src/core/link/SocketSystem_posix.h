#pragma once

// The socket calls of this system, under the names that the socket code written once (Socket.cpp)
// uses; the system's own socket headers come with it.

#include "link/Socket.h"

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwell::socket_system {

using Native = int;
using Length = socklen_t; // of an address or an option
using PollEntry = pollfd;
inline constexpr short kPollWritable = POLLOUT;
// A send to a printer that hung up fails instead of ending the program; neither call waits.
inline constexpr int kSendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
inline constexpr int kReceiveFlags = MSG_DONTWAIT;
// How a connect that goes on fails at first.
inline constexpr SocketFault kConnectUnderWay = SocketFault::InProgress;

inline Native NativeOf(SocketHandle socket) {
    return static_cast<int>(socket);
}
inline int LastError() {
    return errno;
}
// A call that a signal cut short is made again.
inline bool Interrupted(int error) {
    return error == EINTR;
}
inline size_t IoLength(size_t count) {
    return count;
}
inline int PollSockets(PollEntry* entries, size_t count, int milliseconds) {
    return ::poll(entries, count, milliseconds);
}
inline void CloseNative(Native socket) {
    ::close(socket);
}

// A new non-blocking TCP socket, or kNoSocket (the reason in LastError).
SocketHandle OpenStreamSocket(int family);
// What a system error means to the caller.
SocketError ErrorOf(int code);
// What the resolver is asked for: stream sockets, for a connection to `port` (0: the addresses
// only).
addrinfo LookupHints(uint16_t port);
// What the resolver's `code` means; `systemError` is errno right after the call.
Resolution::Result LookupResult(int code, int systemError, std::string& detail);

} // namespace tarnwell::socket_system
