#pragma once

#include "link/LinkSettings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// A printer's device URI in the spooler's forms:
//   serial:/dev/ttyS0?baud=9600+bits=8+parity=none+stop=1+flow=hard   (or serial:COM1?...)
//   parallel:/dev/lp0 (or parallel:LPT1)
//   usb:K512:/dev/usb/lp0 (a model tag and a node path), usb:K512:1-4?serial=0001 (a model tag,
//                          a USB port and its one option), or usb://MAKER/MODEL?... of the spooler
//   socket://HOST[:PORT]   (port 9100 when left out; an IPv6 address in brackets; a dotted IPv4
//                          address is four decimal numbers, "10.0.0.051" being 10.0.0.51; no
//                          path and no options)
// Anything else (file:, ipp:, "FILE:") is kind Other.
struct DeviceUri {
    enum class Kind { Serial, Parallel, Usb, Socket, Other };
    Kind kind = Kind::Other;
    std::string path; // device or port name; for Socket the host; for Usb the tag and path if given
    uint32_t tcpPort = 0;
    // Serial options that the URI gives; an option left out, or one whose value is not understood,
    // stays unset.
    std::optional<uint32_t> baudRate;
    std::optional<int32_t> dataBits;
    std::optional<Parity> parity;
    std::optional<StopBits> stopBits;
    std::optional<FlowControl> flowControl;
    // The options that were not understood, each with why ("flow must be hard or soft, not 'none'",
    // "unknown socket option 'x'", "a socket URI has no path: '/path'"); a program that takes a URI
    // the user typed refuses it for any of them.
    std::vector<std::string> ignored;
};

// Parses a device URI. A URI of a known scheme without its device, or with a bad TCP port, a
// host meant as an IPv4 address that is not four decimal numbers 0 to 255, a bad model tag, or a
// USB device that is neither a device path nor a USB port (with control characters, say), gives
// nothing and says why in `error`; options that are not understood are skipped and listed in
// `ignored`.
std::optional<DeviceUri> ParseDeviceUri(std::string_view uri, std::string* error = nullptr);

// Whether a text is meant as a printer's device URI (it begins with "serial:", "parallel:", "usb:"
// or "socket:") rather than a file or printer name.
bool LooksLikeDeviceUri(std::string_view text);

// The interface the URI stands for (Other: Ethernet, as an unknown port is treated).
InterfaceType InterfaceOf(const DeviceUri& uri);

// The link a URI describes: its kind given, options it leaves out as in `base`.
LinkSettings SettingsFromUri(const DeviceUri& uri, const LinkSettings& base = {});

// The device URI of a link description: "socket://10.0.0.5:9100",
// "serial:COM1?baud=9600+bits=8+parity=none+stop=1+flow=hard", "parallel:LPT1",
// "usb:K512:/dev/usb/lp0". A description whose kind cannot be told gives "".
std::string UriFromSettings(const LinkSettings& settings);

} // namespace tarnwell
