#include "link/Socket.h"

// The platform's socket headers (SocketSystem_posix.h or SocketSystem_win32.h), named by the build:
// the resolver and the address structures have the same names on both systems.
#include TARNWELL_SOCKET_SYSTEM

#include <cerrno>
#include <memory>

namespace tarnwell {
namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

} // namespace

Resolution ResolveAddresses(const std::string& host, uint16_t port) {
    const addrinfo hints = socket_system::LookupHints(port);
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = getaddrinfo(host.c_str(), port != 0 ? service.c_str() : nullptr, &hints, &found);
    const int systemError = errno;
    std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);
    Resolution out;
    out.result = resolved == 0 && !found ? Resolution::Result::NotFound
                                         : socket_system::LookupResult(resolved, systemError, out.detail);
    if (out.result != Resolution::Result::Found) return out;
    for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(a->ai_addr);
        out.addresses.push_back({a->ai_family, std::vector<uint8_t>(bytes, bytes + a->ai_addrlen)});
    }
    return out;
}

std::string NumericAddressText(const SocketAddress& address) {
    char numeric[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(address.bytes.data()),
                    static_cast<socket_system::AddressLength>(address.bytes.size()), numeric, sizeof numeric,
                    nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return numeric;
}

SocketAddress Ipv4Address(uint32_t address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&to);
    return {AF_INET, std::vector<uint8_t>(bytes, bytes + sizeof to)};
}

} // namespace tarnwell
