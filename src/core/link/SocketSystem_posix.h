#pragma once

// The socket calls of this system, under the names that the socket code written once (Socket.cpp)
// uses; the system's own socket headers come with it.

#include "link/SocketSystem.h"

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

} // namespace tarnwell::socket_system
