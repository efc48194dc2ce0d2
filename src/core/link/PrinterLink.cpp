#include "link/PrinterLink.h"

#include "link/PortNames.h"

#include <utility>

namespace tarnwell {

bool HoldsSystemQueues(const LinkSettings& settings) {
    const auto kind = settings.kind;
    // A USB printer named with its serial number may be a print queue's too (the print system's
    // own USB URI names it so).
    if (kind == InterfaceType::Usb) return settings.portName.find("?serial=") != std::string::npos;
    return kind == InterfaceType::Serial || kind == InterfaceType::Parallel;
}

PrinterLink::PrinterLink(LinkContext context, TransportFactory factory)
    : context_(context), factory_(std::move(factory)) {
    if (!factory_) factory_ = MakePlatformTransport;
}

PrinterLink::~PrinterLink() = default;

int PrinterLink::Configure(LinkSettings settings) {
    transport_.reset();
    const auto type = settings.kind;
    if (!type) return 0;
    interfaceType_ = *type;
    transport_ = factory_(*type, context_);
    if (!transport_) return 0;
    if (*type == InterfaceType::Usb) settings.portName = UsbDevicePath(settings.portName);
    return transport_->Configure(settings);
}

int PrinterLink::Open() { return transport_ ? transport_->Open() : 0; }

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

int32_t PrinterLink::Read(uint8_t* buffer, uint32_t size) { return transport_ ? transport_->Read(buffer, size) : 0; }

void PrinterLink::Close() {
    if (!transport_) return;
    transport_->Close();
    transport_.reset();
}

void PrinterLink::Attach(std::unique_ptr<Transport> transport, InterfaceType type) {
    transport_ = std::move(transport);
    interfaceType_ = type;
}

bool IsLegacyPlatform(std::optional<uint32_t> versionWord) {
    if (!versionWord) return false;
    const uint32_t v = *versionWord;
    if ((v & 0x80000000u) == 0) return (v >> 16) == 0;
    if ((v & 0xFFu) >= 4) return true;
    return ((v >> 16) & 0x7FFFu) == 0;
}

} // namespace tarnwell
