#pragma once

#include "link/NetPort.h"
#include "protocol/Conversations.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// A range of IPv4 addresses and the TCP port to try on each: "192.168.1.0/24:9100".
struct NetworkRange {
    static constexpr uint32_t kDefaultPort = 9100;
    // A range wider than this many addresses is searched only when the user insists (a /22).
    static constexpr uint64_t kUnforcedAddresses = 1024;
    // The widest range searched at all (a /16): wider ones would take hours.
    static constexpr int kWidestPrefix = 16;

    uint32_t network = 0; // host order, the host bits cleared
    int prefix = 32;
    uint32_t tcpPort = kDefaultPort;

    // The addresses tried: every host address of the range (a range of more than two addresses
    // leaves out its network and broadcast addresses).
    uint64_t count() const;
    uint32_t AddressAt(uint64_t index) const;
    // "192.168.1.0/24:9100"
    std::string Text() const;
    // How many addresses the range spans, network and broadcast addresses included.
    uint64_t span() const { return uint64_t{1} << (32 - prefix); }
};

// Reads "A.B.C.D/N", "A.B.C.D/N:PORT", "A.B.C.D" or "A.B.C.D:PORT", each part of the address a
// decimal number (leading zeros allowed: "192.168.001.000/24" is 192.168.1.0/24); the host bits of
// the address may be set (192.168.1.17/24 is 192.168.1.0/24). Nothing, with why, for anything
// else, for IPv6 ranges (not searched), for multicast and reserved addresses, and for ranges wider
// than kWidestPrefix.
std::optional<NetworkRange> ParseNetworkRange(std::string_view text, std::string* why = nullptr);

// The /24 around an address, as the window searches it.
NetworkRange RangeAround(uint32_t address, uint32_t tcpPort);
// The same for the numbers the window holds: nothing, with why in the words ParseNetworkRange
// uses, for a port that is no TCP port or a range that holds no printer addresses.
std::optional<NetworkRange> SearchRangeAround(uint32_t address, int64_t tcpPort, std::string* why = nullptr);

// "192.168.1.5" for an address in host order.
std::string AddressText(uint32_t address);

// A supported printer that answered.
struct FoundPrinter {
    uint32_t address = 0; // host order
    uint32_t tcpPort = 0;
    std::string device;   // "socket://192.168.1.5:9100"
    std::string model;    // "QTX-K512"
    std::string firmware; // as the printer tells it
};

// An address that accepted a connection but is no supported printer: what happened, and on one
// line what happened first, then what the check said ("no answer within 1 s").
struct OtherDevice {
    uint32_t address = 0;
    std::string device;
    CheckFailure failure = CheckFailure::None;
    std::string why;
};

// What an address that accepts a connection is sent.
enum class DiscoveryProbe {
    // Only the real-time status query (10 04 01, which prints nothing); the identity commands of
    // Check Communication follow only on an address that answered it as a receipt printer does.
    Status,
    // The identity commands of Check Communication at once (1b 40 1b 3d 01 1d 61 00 1d 49 03),
    // for a printer whose interface does not answer the status query.
    Identity,
};

struct DiscoveryResult {
    std::vector<FoundPrinter> printers; // by address
    std::vector<OtherDevice> others;    // by address
    uint64_t tried = 0;                 // addresses whose probe ended
    bool cancelled = false;
};

// Told how the search goes, on the thread that searches, about every `DiscoveryLimits::pollInterval`.
class DiscoveryWatcher {
  public:
    virtual ~DiscoveryWatcher() = default;
    // False stops the search: no address is tried any more, and the printers already talking
    // finish their conversation (the watcher is still told meanwhile).
    virtual bool Progress(uint64_t done, uint64_t total, size_t found) = 0;
};

struct DiscoveryLimits {
    // Connection attempts under way at once; each waits at most the link's connect limit, so a
    // /24 of silent addresses takes about one limit.
    size_t connectsAtOnce = 256;
    // Printer conversations under way at once, each on a thread and a link of its own.
    size_t conversationsAtOnce = 64;
    std::chrono::milliseconds connectLimit = NetPort::kConnectLimit;
    std::chrono::milliseconds pollInterval{50};
};

// Searches a range for supported printers. Every address is first tried with a connection that
// sends nothing; each that accepts is probed, on a link of its own, as `probe` says, asked who it
// is with Check Communication's identity commands, then for its model and firmware. Returns when
// every address has been tried or the watcher said stop.
DiscoveryResult DiscoverNetworkPrinters(const NetworkRange& range, DiscoveryWatcher* watcher = nullptr,
                                        const DiscoveryLimits& limits = {},
                                        DiscoveryProbe probe = DiscoveryProbe::Status);

} // namespace tarnwell
