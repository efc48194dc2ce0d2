#include "link/NetPort.h"
#include "link/ParallelPort.h"
#include "link/PrinterLink.h"
#include "link/SerialPort.h"
#include "link/UsbPort.h"

namespace tarnwell {

// Each transport has one face; its platform file holds the system calls.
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
    return nullptr;
}

} // namespace tarnwell
