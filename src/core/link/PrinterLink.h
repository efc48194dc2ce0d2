#pragma once

#include "link/LinkSettings.h"
#include "link/Transport.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tarnwell {

class Pauser;

// What the transports may use from their surroundings: the pause for fixed waits.
struct LinkContext {
    Pauser* pauser = nullptr; // null: sleep
};

// Whether the system's print queues must be held off the device while the link uses it: serial
// and parallel ports are shared with the spooler, and so is a USB printer named with its serial
// number (a print queue of the print system's own USB form names it so); network printers are not.
bool HoldsSystemQueues(const LinkSettings& settings);

// Makes the transport for an interface type; the platform supplies one (see PlatformTransports).
using TransportFactory = std::function<std::unique_ptr<Transport>(InterfaceType, const LinkContext&)>;

// The one link to the printer: configure creates the transport of the settings' kind (none when
// they name no kind) and gives it the settings as they are; the other operations are passed on
// to it.
class PrinterLink {
  public:
    explicit PrinterLink(LinkContext context = {}, TransportFactory factory = {});
    virtual ~PrinterLink();

    PrinterLink(const PrinterLink&) = delete;
    PrinterLink& operator=(const PrinterLink&) = delete;

    int Configure(const LinkSettings& settings);
    int Open();
    // Opens the link again as it was configured (a new connection, the device opened anew); 1/0.
    int Reopen();
    uint32_t Write(const uint8_t* bytes, uint32_t count);
    int32_t Read(uint8_t* buffer, uint32_t size);
    void Close();

    // One part of a stream that later writes continue (see Transport::WritePart).
    uint32_t WritePart(const uint8_t* bytes, uint32_t count);

    // A parallel port's status lines (see Transport::PortStatusLines); nothing without a transport.
    std::optional<uint8_t> PortStatusLines();

    // Why the last Open failed, or the last read or write brought nothing, as the transport
    // explains it; nothing without a transport.
    LinkFailure failure() const { return transport_ ? transport_->failure() : LinkFailure{}; }

    bool HasTransport() const { return transport_ != nullptr; }
    InterfaceType interfaceType() const { return interfaceType_; }

    // Puts a ready-made transport in place of the current one, for stand-ins at the edge of the
    // system (an in-process simulated printer in the tests).
    void Attach(std::unique_ptr<Transport> transport, InterfaceType type);

    const LinkContext& context() const { return context_; }

  private:
    LinkContext context_;
    TransportFactory factory_;
    std::unique_ptr<Transport> transport_;
    InterfaceType interfaceType_ = InterfaceType::Serial;
};

// The transports of this platform (the network link everywhere; the device links where the
// platform code provides them).
std::unique_ptr<Transport> MakePlatformTransport(InterfaceType type, const LinkContext& context);

} // namespace tarnwell
