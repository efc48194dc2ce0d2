/*
 * Makes the network transport for Ethernet and returns null for serial, parallel and USB, which
 * PrinterLink::Configure turns into a 0 result.
 */
#include "link/NetPort.h"
#include "link/PrinterLink.h"

namespace tarnwell {

std::unique_ptr<Transport> MakePlatformTransport(InterfaceType type, const LinkContext& context) {
    switch (type) {
    case InterfaceType::Ethernet: return std::make_unique<NetPort>(context);
    case InterfaceType::Serial:
    case InterfaceType::Parallel:
    case InterfaceType::Usb: break;
    }
    return nullptr;
}

} // namespace tarnwell
