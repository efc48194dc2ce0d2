/*
 * Passes each operation on to a single transport, which Configure creates through the factory.
 * Configure or Attach must come first: without a transport the calls do nothing and return 0 or an
 * empty value. Close drops the transport too, so a later Open needs a new Configure, while Reopen
 * keeps the transport and its settings.
 */
#include "link/PrinterLink.h"

#include <utility>

namespace tarnwell {

bool HoldsSystemQueues(const LinkSettings& settings) {
    // A USB printer named with its serial number may be a print queue's too (the print system's
    // own USB URI names it so).
    if (const UsbLink* usb = settings.as<UsbLink>()) {
        const auto* name = std::get_if<UsbDeviceName>(&usb->device);
        return name && !name->serial.empty();
    }
    return settings.as<SerialLink>() || settings.as<ParallelLink>();
}

PrinterLink::PrinterLink(LinkContext context, TransportFactory factory)
    : context_(context), factory_(std::move(factory)) {
    // Calling an empty std::function throws, so Configure must find a factory here in any case.
    if (!factory_) factory_ = MakePlatformTransport;
}

PrinterLink::~PrinterLink() = default;

int PrinterLink::Configure(const LinkSettings& settings) {
    // The old transport goes before the new settings are looked at, so a Configure that fails
    // never leaves the earlier link in use.
    transport_.reset();
    const auto type = settings.kind();
    if (!type) return 0;
    interfaceType_ = *type;
    transport_ = factory_(*type, context_);
    if (!transport_) return 0;
    return transport_->Configure(settings);
}

int PrinterLink::Open() {
    return transport_ ? transport_->Open() : 0;
}

int PrinterLink::Reopen() {
    if (!transport_) return 0;
    transport_->Close();
    return transport_->Open();
}

std::optional<uint8_t> PrinterLink::PortStatusLines() {
    return transport_ ? transport_->PortStatusLines() : std::nullopt;
}

uint32_t PrinterLink::Write(const uint8_t* bytes, uint32_t count) {
    return transport_ ? transport_->Write(bytes, count) : 0;
}

uint32_t PrinterLink::WritePart(const uint8_t* bytes, uint32_t count) {
    return transport_ ? transport_->WritePart(bytes, count) : 0;
}

int32_t PrinterLink::Read(uint8_t* buffer, uint32_t size) {
    return transport_ ? transport_->Read(buffer, size) : 0;
}

void PrinterLink::Close() {
    if (!transport_) return;
    transport_->Close();
    transport_.reset();
}

void PrinterLink::Attach(std::unique_ptr<Transport> transport, InterfaceType type) {
    transport_ = std::move(transport);
    interfaceType_ = type;
}

} // namespace tarnwell
