#pragma once

#include "link/UsbPort.h"

#include <memory>
#include <string>
#include <vector>

namespace tarnwell {

// One device change the watcher saw.
struct DeviceEvent {
    std::string action;    // "add" or "remove" (others are passed on too)
    std::string subsystem; // "usb", "usbmisc", ...
    std::string devnode;   // "/dev/usb/lp0", or empty
    std::string syspath;
};

// Tells of USB devices coming and going. The USB link asks for what happened between link calls.
class DeviceWatcher {
  public:
    virtual ~DeviceWatcher() = default;
    virtual std::vector<DeviceEvent> TakeEvents() = 0;
};

// The platform's watcher (udev here); null when it cannot be made.
std::unique_ptr<DeviceWatcher> MakeUsbWatcher();

// Whether the port reaches its printer through libusb (`UsbDirectPort`) rather than a printer node:
// a printer named by its USB port ("1-1.4", "1-1.4?serial=0001") that no kernel printer driver
// serves.
bool UsbPortIsDirect(const UsbPort& port);

} // namespace tarnwell
