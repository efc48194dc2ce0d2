#pragma once

// The socket calls of this system, under the names that the socket code written once (Socket.cpp)
// uses; the system's own socket headers come with it.

#include "link/SocketSystem.h"

// The sockets header comes before the system header, which would bring in an older one.
#include <winsock2.h>
// after winsock2.h
#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

namespace tarnwell::socket_system {

using Native = SOCKET;
using Length = int; // of an address or an option
using PollEntry = WSAPOLLFD;
inline constexpr short kPollWritable = POLLWRNORM;
// The sockets are non-blocking and a send raises no signal here.
inline constexpr int kSendFlags = 0;
inline constexpr int kReceiveFlags = 0;
// A connect under way says "would block" here.
inline constexpr SocketFault kConnectUnderWay = SocketFault::WouldBlock;

inline Native NativeOf(SocketHandle socket) {
    return static_cast<SOCKET>(socket);
}
inline int LastError() {
    return WSAGetLastError();
}
// No socket call here is cut short by a signal.
inline bool Interrupted(int) {
    return false;
}
inline int IoLength(size_t count) {
    return static_cast<int>(std::min<size_t>(count, INT_MAX));
}
inline int PollSockets(PollEntry* entries, size_t count, int milliseconds) {
    return WSAPoll(entries, static_cast<ULONG>(count), milliseconds);
}
inline void CloseNative(Native socket) {
    closesocket(socket);
}

} // namespace tarnwell::socket_system
