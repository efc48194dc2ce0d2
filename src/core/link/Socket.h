#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell {

// The system's TCP sockets behind one thin face, so that the network link and the network search
// are written once. The platform files hold the system calls and nothing else. Every socket is
// non-blocking: a send, a receive and a connect each wait with a limit of their own.

// A socket of the platform (a descriptor, or a Windows Sockets handle).
using SocketHandle = intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// What a failed call means to its caller; the system's own code is kept for the message.
enum class SocketFault {
    None,
    InProgress, // a connect goes on; wait until the socket can be written
    WouldBlock, // nothing can be sent or received now
    TimedOut,
    Refused,      // nobody listens on the port
    Reset,        // the peer closed or reset the connection
    OutOfSockets, // the system has no socket or buffer to give now
    NotStarted,   // the socket layer was not started
    Unreachable,  // no route, network down, not allowed
    Other,
};

struct SocketError {
    SocketFault fault = SocketFault::None;
    int code = 0; // errno, or the Windows Sockets error
    explicit operator bool() const { return fault != SocketFault::None; }
};

// The error of a wait that passed its limit, as the system would give it.
SocketError TimedOutError();
// The system's text for a socket error.
std::string SocketErrorText(const SocketError& error);

// One address to connect to, as the resolver gave it.
struct SocketAddress {
    int family = 0;
    std::vector<uint8_t> bytes; // the system's socket address structure
};

// The addresses of a host, for a connection to `port` (0: the addresses only).
struct Resolution {
    enum class Result { Found, NotFound, SystemFailed, Failed };
    Result result = Result::NotFound;
    std::vector<SocketAddress> addresses;
    std::string detail; // the resolver's reason, or the system's where that failed
};
Resolution ResolveAddresses(const std::string& host, uint16_t port);
// "192.168.1.5", "::1".
std::string NumericAddressText(const SocketAddress& address);
// The IPv4 address (host order) of an IPv4 address, or of an IPv4 address written as IPv6
// ("::ffff:127.0.0.1"); nothing for any other.
std::optional<uint32_t> Ipv4Of(const SocketAddress& address);
// An IPv4 address in host order, with a port.
SocketAddress Ipv4SocketAddress(uint32_t address, uint16_t port);

// Opens a non-blocking TCP socket and starts connecting it. `fault` None: connected at once;
// InProgress: wait until it can be written, then ask ConnectResult. A socket is returned for
// both (and for nothing else); the caller closes it.
SocketHandle StartConnect(const SocketAddress& to, SocketError& error);
// How a connect that was in progress ended.
SocketError ConnectResult(SocketHandle socket);
// Small commands go out at once: the printer must see the waits between them as they are.
void SendAtOnce(SocketHandle socket);
void CloseSocket(SocketHandle socket);

// Waits until the socket can be written (or read): >0 ready, 0 the limit passed, <0 failed. A
// connect that failed counts as ready.
int WaitSocket(SocketHandle socket, bool writing, std::chrono::milliseconds limit, SocketError& error);
// Waits until any of the sockets can be written, at most `limit`; `ready[i]` says which.
void WaitAnyWritable(const std::vector<SocketHandle>& sockets, std::chrono::milliseconds limit,
                     std::vector<bool>& ready);

// What can be sent or received now: the bytes moved, or -1 with the error (WouldBlock when none
// can be moved yet). A receive of 0 bytes is the peer's end of the connection.
long SendSome(SocketHandle socket, const uint8_t* bytes, size_t count, SocketError& error);
long ReceiveSome(SocketHandle socket, uint8_t* buffer, size_t size, SocketError& error);

// How many connection attempts may be under way at once while `reserved` sockets stay free for
// the rest of the program.
size_t SocketCapacity(size_t reserved);

} // namespace tarnwell
