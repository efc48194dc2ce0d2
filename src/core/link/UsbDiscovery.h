#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarnwell {

// The attached supported USB printers that can be opened now, in enumeration order, each as its
// model tag followed by its device node ("K512:/dev/usb/lp0"). Each probe writes
// "Attempting to open %s\n", and "FAILED to open %s\n" when it fails, to `diagnostics`.
std::vector<std::string> DiscoverUsbPrinters(std::FILE* diagnostics = stdout);

// Why USB printers cannot be found or watched on this system (its device manager's library is
// missing); empty when they can.
std::string UsbUnavailableReason();

// The serial devices present besides the fixed COM names: /dev/ttyUSB* and /dev/ttyACM*, sorted.
std::vector<std::string> PresentSerialDevices();

} // namespace tarnwell
