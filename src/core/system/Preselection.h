#pragma once

#include "system/DeviceUri.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// The connection window's own copy of the link settings.
struct ConnectionFields {
    int32_t interfaceChoice = 0;
    std::string portName;
    int32_t baudRate = 0; // for a network printer found at launch it carries the TCP port for a moment
    int32_t dataBits = 0;
    int32_t parity = 0;
    int32_t stopBits = 0;
    int32_t flowControl = 0;
    int32_t tcpPort = 0;
};

// A list's prefix search: letter case ignored, starting at the second entry, running to the end and
// wrapping round to the first; the first match wins. -1 when nothing matches.
int FindEntryWithPrefix(const std::vector<std::string>& entries, std::string_view prefix);

// The four numbers of a dotted address as the connection window reads it: each of the first three
// is the text before the next "." (a missing "." gives 0 and keeps the rest), the fourth is what
// remains; each is taken to its low 8 bits.
std::array<int, 4> SplitDottedAddress(std::string_view text);

// "%d.%d.%d.%d".
std::string FormatDottedAddress(const std::array<int, 4>& parts);

// The Port list name of a device: /dev/ttyS0 is "COM1" ... /dev/ttyS13 "\\.\COM14", /dev/lp0 is
// "LPT1" ... ; any other path stays as it is.
std::string PortNameForDevice(std::string_view device);

// Fills the fields the way the launch for a system printer does, from the printer's device URI:
// serial (with the options it gives; those it does not give leave their field), parallel, USB,
// a network socket (its port goes into baudRate until shown), and anything else as the network
// interface with no address.
void ApplyDeviceUri(const DeviceUri& uri, ConnectionFields& fields);

} // namespace tarnwell
