#pragma once

// The socket headers of this system, for the socket code that is written once (Socket.cpp).

#include "link/Socket.h"

// The sockets header comes before the system header, which would bring in an older one.
#include <winsock2.h>
// after winsock2.h
#include <windows.h>
#include <ws2tcpip.h>

namespace tarnwell::socket_system {

using AddressLength = int;

// What the resolver is asked for: stream sockets, for a connection to `port` (0: the addresses
// only).
addrinfo LookupHints(uint16_t port);
// What the resolver's `code` means; `systemError` is not used here (the code says it all).
Resolution::Result LookupResult(int code, int systemError, std::string& detail);

} // namespace tarnwell::socket_system
