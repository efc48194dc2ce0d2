#pragma once

#include "link/LinkSettings.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tarnwell {

// The attached supported USB printers that can be opened now, in enumeration order, each with its
// model and its node (or, for a printer that no printer driver serves, its USB device name). Each
// probe writes "Attempting to open %s\n", and "FAILED to open %s\n" when it fails, to
// `diagnostics`.
std::vector<UsbLink> DiscoverUsbPrinters(std::FILE* diagnostics = stdout);

// Why USB printers cannot be found or watched on this system (its device manager's library is
// missing); empty when they can.
std::string UsbUnavailableReason();

// The serial devices present besides the fixed COM names: /dev/ttyUSB* and /dev/ttyACM*, sorted.
std::vector<std::string> PresentSerialDevices();

} // namespace tarnwell
