#pragma once

#include "link/LinkSettings.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

// A printer's device URI in the spooler's forms:
//   serial:/dev/ttyS0?baud=9600+bits=8+parity=none+stop=1+flow=hard   (or serial:COM1?...)
//   parallel:/dev/lp0 (or parallel:LPT1)
//   usb:K512:/dev/usb/lp0 (a model tag and a node path), or usb://MAKER/MODEL?... of the spooler
//   socket://HOST[:PORT]   (port 9100 when left out)
// Anything else (file:, ipp:, "FILE:") is kind Other.
struct DeviceUri {
    enum class Kind { Serial, Parallel, Usb, Socket, Other };
    Kind kind = Kind::Other;
    std::string path; // device or port name; for Socket the host; for Usb the tag and path if given
    uint32_t tcpPort = 0;
    // Serial options that the URI gives; an option left out stays unset.
    std::optional<uint32_t> baudRate;
    std::optional<int32_t> dataBits;
    std::optional<int32_t> parity;      // 0 none, 1 odd, 2 even
    std::optional<int32_t> stopBits;    // 0 one, 1 one and a half, 2 two
    std::optional<int32_t> flowControl; // 0 hardware, 1 Xon/Xoff
};

// Parses a device URI. A URI of a known scheme with a malformed part (a bad port, an unknown
// serial option value, an empty device) gives nothing and says why in `error`.
std::optional<DeviceUri> ParseDeviceUri(std::string_view uri, std::string* error = nullptr);

// The interface the URI stands for (Other: Ethernet, as an unknown port is treated).
InterfaceType InterfaceOf(const DeviceUri& uri);

} // namespace tarnwell
