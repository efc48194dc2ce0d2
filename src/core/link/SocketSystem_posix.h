#pragma once

// The socket headers of this system, for the socket code that is written once (Socket.cpp).

#include "link/Socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tarnwell::socket_system {

using AddressLength = socklen_t;

// What the resolver is asked for: stream sockets, for a connection to `port` (0: the addresses
// only).
addrinfo LookupHints(uint16_t port);
// What the resolver's `code` means; `systemError` is errno right after the call.
Resolution::Result LookupResult(int code, int systemError, std::string& detail);

} // namespace tarnwell::socket_system
