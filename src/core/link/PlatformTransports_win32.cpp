/*
 * Chooses the transport class for an interface type and passes it the link context, which the new
 * transport's constructor receives.
 */
#include "link/NetPort.h"
#include "link/ParallelPort_win32.h"
#include "link/PrinterLink.h"
#include "link/SerialPort_win32.h"
#include "link/UsbPort_win32.h"

namespace tarnwell {

std::unique_ptr<Transport> MakePlatformTransport(InterfaceType type, const LinkContext& context) {
    switch (type) {
    case InterfaceType::Serial:
        return std::make_unique<SerialPort>(context);
    case InterfaceType::Parallel:
        return std::make_unique<ParallelPort>(context);
    case InterfaceType::Usb:
        return std::make_unique<UsbPort>(context);
    case InterfaceType::Ethernet:
        return std::make_unique<NetPort>(context);
    }
    // Reached only by a value that matches no case; PrinterLink::Configure then reports 0.
    return nullptr;
}

} // namespace tarnwell
