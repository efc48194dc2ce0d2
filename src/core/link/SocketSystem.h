#pragma once

#include "link/Socket.h"

#include <cstdint>
#include <span>
#include <string>

namespace tarnwell::socket_system {

// The system calls under the socket layer that each platform file answers for; its
// SocketSystem_*.h adds the system's own calls under the names the portable Socket.cpp uses.

// A new non-blocking TCP socket, or kNoSocket (the reason in LastError).
SocketHandle OpenStreamSocket(int family);

// One error code of the system's socket calls and what it means to a caller.
struct ErrorMeaning {
    int code;
    SocketFault fault;
};
// The codes that mean more than Other.
std::span<const ErrorMeaning> ErrorMeanings();
// What an error code means (0: none).
SocketError ErrorOf(int code);

// What the resolver is asked for besides stream sockets, for a connection to `port` (0: the
// addresses only).
struct LookupAsk {
    int flags;
    int protocol;
};
LookupAsk LookupFor(uint16_t port);
// What the resolver's `code` means; `systemError` is errno right after the call, for a system
// whose resolver leaves its reason there.
Resolution::Result LookupResult(int code, int systemError, std::string& detail);

} // namespace tarnwell::socket_system
