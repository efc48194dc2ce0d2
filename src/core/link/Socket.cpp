/*
 * Turns host names into socket addresses and drives non-blocking TCP sockets through them, with
 * the platform differences hidden behind the names of the included system header. A caller
 * resolves a host, passes one address to StartConnect, waits for writability where the connect is
 * still under way, asks ConnectResult for the outcome, then moves bytes with SendSome and
 * ReceiveSome. No state is kept here between calls: the caller owns each returned handle and
 * closes it. System error codes reach the caller as a SocketError built by ErrorOf, which keeps
 * the number beside its meaning.
 */
#include "link/Socket.h"

// The platform's socket headers (SocketSystem_posix.h or SocketSystem_win32.h), named by the build:
// the resolver and the address structures have the same names on both systems.
#include TARNWELL_SOCKET_SYSTEM

#include <algorithm>
#include <cerrno>
#include <memory>

namespace tarnwell {

using namespace socket_system;

namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

} // namespace

namespace socket_system {

// A linear search of the platform's table. A code that is not in it still counts as an error, as
// Other, with its number kept for the message.
SocketError ErrorOf(int code) {
    if (code == 0) return {};
    for (const ErrorMeaning& meaning : ErrorMeanings())
        if (meaning.code == code) return {meaning.fault, code};
    return {SocketFault::Other, code};
}

} // namespace socket_system

Resolution ResolveAddresses(const std::string& host, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const LookupAsk ask = LookupFor(port);
    hints.ai_flags = ask.flags;
    hints.ai_protocol = ask.protocol;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // With a null service the resolver leaves the port in the returned addresses at zero.
    const int resolved = getaddrinfo(host.c_str(), port != 0 ? service.c_str() : nullptr, &hints, &found);
    // Taken before any other call can overwrite errno; LookupResult may need it.
    const int systemError = errno;
    std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);
    Resolution out;
    // A lookup that succeeds with an empty list counts as NotFound, so Found comes with at least
    // one address.
    out.result = resolved == 0 && !found ? Resolution::Result::NotFound
                                         : LookupResult(resolved, systemError, out.detail);
    if (out.result != Resolution::Result::Found) return out;
    for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
        // The bytes are copied because the resolver's list is freed on return.
        const auto* bytes = reinterpret_cast<const uint8_t*>(a->ai_addr);
        out.addresses.push_back({a->ai_family, std::vector<uint8_t>(bytes, bytes + a->ai_addrlen)});
    }
    return out;
}

// NI_NUMERICHOST keeps this from asking a name server. An address that cannot be written gives an
// empty string.
std::string NumericAddressText(const SocketAddress& address) {
    char numeric[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(address.bytes.data()),
                    static_cast<Length>(address.bytes.size()), numeric, sizeof numeric, nullptr, 0,
                    NI_NUMERICHOST) != 0)
        return {};
    return numeric;
}

std::optional<uint32_t> Ipv4Of(const SocketAddress& address) {
    if (address.family == AF_INET && address.bytes.size() >= sizeof(sockaddr_in)) {
        sockaddr_in v4{};
        // Copied into a real structure, since the byte vector promises no suitable alignment.
        std::copy_n(address.bytes.begin(), sizeof v4, reinterpret_cast<uint8_t*>(&v4));
        return ntohl(v4.sin_addr.s_addr);
    }
    if (address.family != AF_INET6 || address.bytes.size() < sizeof(sockaddr_in6)) return std::nullopt;
    sockaddr_in6 v6{};
    std::copy_n(address.bytes.begin(), sizeof v6, reinterpret_cast<uint8_t*>(&v6));
    const uint8_t* b = v6.sin6_addr.s6_addr;
    // ::ffff:a.b.c.d
    if (std::any_of(b, b + 10, [](uint8_t x) { return x != 0; }) || b[10] != 0xFF || b[11] != 0xFF)
        return std::nullopt;
    return uint32_t{b[12]} << 24 | uint32_t{b[13]} << 16 | uint32_t{b[14]} << 8 | b[15];
}

SocketAddress Ipv4SocketAddress(uint32_t address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&to);
    return {AF_INET, std::vector<uint8_t>(bytes, bytes + sizeof to)};
}

SocketHandle StartConnect(const SocketAddress& to, SocketError& error) {
    const SocketHandle socket = OpenStreamSocket(to.family);
    if (socket == kNoSocket) {
        error = ErrorOf(LastError());
        return kNoSocket;
    }
    if (::connect(NativeOf(socket), reinterpret_cast<const sockaddr*>(to.bytes.data()),
                  static_cast<Length>(to.bytes.size())) == 0) {
        error = {};
        return socket;
    }
    // Read before CloseSocket, which could replace the last error.
    error = ErrorOf(LastError());
    // The platforms report a pending connect differently; both become InProgress here, so callers
    // test one value.
    if (error.fault == kConnectUnderWay) {
        error.fault = SocketFault::InProgress;
        return socket;
    }
    CloseSocket(socket);
    return kNoSocket;
}

// Reading SO_ERROR also clears it, so ask once per connect and keep the answer.
SocketError ConnectResult(SocketHandle socket) {
    int error = 0;
    Length length = sizeof error;
    if (::getsockopt(NativeOf(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        error = LastError();
    return ErrorOf(error);
}

void SendAtOnce(SocketHandle socket) {
    const int on = 1;
    ::setsockopt(NativeOf(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

void CloseSocket(SocketHandle socket) {
    if (socket != kNoSocket) CloseNative(NativeOf(socket));
}

void WaitAnyWritable(const std::vector<SocketHandle>& sockets, std::chrono::milliseconds limit,
                     std::vector<bool>& ready) {
    std::vector<PollEntry> entries;
    entries.reserve(sockets.size());
    for (const SocketHandle s : sockets)
        entries.push_back({NativeOf(s), kPollWritable, 0});
    // Interrupted, none is ready: the caller looks again on its next round.
    const int r =
        PollSockets(entries.data(), entries.size(), static_cast<int>(std::max<long long>(limit.count(), 0)));
    // Sized before the early return, so `ready` matches `sockets` even when the wait fails.
    ready.assign(sockets.size(), false);
    if (r <= 0) return;
    // Any event counts, including error and hang-up, so a failed connect is noticed and
    // ConnectResult can tell why.
    for (size_t i = 0; i < entries.size(); ++i)
        ready[i] = entries[i].revents != 0;
}

// May send fewer than `count` bytes; the caller goes on from the returned count. Only an
// interrupted call is repeated here.
long SendSome(SocketHandle socket, const uint8_t* bytes, size_t count, SocketError& error) {
    for (;;) {
        const auto n =
            ::send(NativeOf(socket), reinterpret_cast<const char*>(bytes), IoLength(count), kSendFlags);
        if (n < 0 && Interrupted(LastError())) continue;
        error = n < 0 ? ErrorOf(LastError()) : SocketError{};
        return static_cast<long>(n);
    }
}

long ReceiveSome(SocketHandle socket, uint8_t* buffer, size_t size, SocketError& error) {
    for (;;) {
        const auto n =
            ::recv(NativeOf(socket), reinterpret_cast<char*>(buffer), IoLength(size), kReceiveFlags);
        if (n < 0 && Interrupted(LastError())) continue;
        error = n < 0 ? ErrorOf(LastError()) : SocketError{};
        return static_cast<long>(n);
    }
}

} // namespace tarnwell
