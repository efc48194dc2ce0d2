#pragma once

#include "link/PrinterLink.h"
#include "link/Socket.h"
#include "link/Transport.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace tarnwell {

// A TCP connection to the printer's network interface.
class NetPort final : public Transport {
  public:
    static constexpr uint32_t kPieceSize = 4096;
    static constexpr std::chrono::milliseconds kPieceGap{500};
    // A silent printer must not freeze the program: a receive gives up after this long with 0,
    // and connecting fails after kConnectLimit, over all the addresses a host name has.
    static constexpr std::chrono::milliseconds kReceiveLimit = kNetworkReceiveLimit;
    static constexpr std::chrono::milliseconds kConnectLimit{5000};
    // A send that makes no progress for this long (the printer stopped taking data) fails.
    static constexpr std::chrono::milliseconds kSendStallLimit{10000};

    explicit NetPort(const LinkContext& context);
    ~NetPort() override;

    int Configure(const LinkSettings& settings) override;
    // Connects to the host: an IPv4 or IPv6 address, or a name, each of its addresses in turn.
    int Open() override;
    void Close() override;
    uint32_t Write(const uint8_t* bytes, uint32_t count) override;
    uint32_t WritePart(const uint8_t* bytes, uint32_t count) override;
    int32_t Read(uint8_t* buffer, uint32_t size) override;

  private:
    uint32_t Send(const uint8_t* bytes, uint32_t count, bool moreFollows);
    bool SendAll(const uint8_t* bytes, uint32_t count);
    std::string Where() const;
    // Says why a socket call failed, as the network link reports it.
    int FailWith(const SocketError& error);

    LinkContext context_;
    NetworkHost host_;
    uint32_t port_ = 0;
    SocketHandle socket_ = kNoSocket;
    bool heardFrom_ = false; // the printer has sent something on this connection
};

} // namespace tarnwell
