#pragma once

#include "link/LinkSettings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// A printer's device URI in the spooler's forms, read into the link it describes:
//   serial:/dev/ttyS0?baud=9600+bits=8+parity=none+stop=1+flow=hard   (or serial:COM1?...; the
//                          options left out are the window's start-up line's)
//   parallel:/dev/lp0 (or parallel:LPT1)
//   usb:K512:/dev/usb/lp0 (a model tag and a node path), usb:K512:1-4?serial=0001 (a model tag,
//                          a USB port and its one option), or usb://MAKER/MODEL?serial=... of the
//                          spooler (a printer named by model and serial number alone)
//   socket://HOST[:PORT]   (port 9100 when left out; an IPv6 address in brackets; a dotted IPv4
//                          address is four decimal numbers, "10.0.0.051" being 10.0.0.51; no
//                          path and no options)
// A port name is read here, once, into the device it stands for on this platform.
struct DeviceUri {
    // The link; a URI of any other scheme (file:, ipp:, "FILE:") names none.
    LinkSettings link;
    // The options that were not understood, each with why ("flow must be hard or soft, not 'none'",
    // "unknown socket option 'x'", "a socket URI has no path: '/path'"); an option that is not
    // understood leaves its setting as the start-up line has it. A program that takes a URI the
    // user typed refuses it for any of them.
    std::vector<std::string> ignored;
};

// How a USB printer is named, for the messages that refuse another name.
inline constexpr char kUsbDeviceForms[] =
    "a USB printer is usb:K510:NODE or usb:K512:NODE (its device path), or "
    "usb:K512:BUS-PORT[?serial=NUMBER] (its USB port)";

// Parses a device URI. A URI of a known scheme without its device, with a port name that names
// no port, a bad TCP port, a host meant as an IPv4 address that is not four decimal numbers 0 to
// 255, a bad model tag, or a USB device that is neither a device path nor a USB port (with
// control characters, say), gives nothing and says why in `error`; options that are not
// understood are skipped and listed in `ignored`.
std::optional<DeviceUri> ParseDeviceUri(std::string_view uri, std::string* error = nullptr);

// Whether a text is meant as a printer's device URI (it begins with "serial:", "parallel:", "usb:"
// or "socket:") rather than a file or printer name.
bool LooksLikeDeviceUri(std::string_view text);

// The device URI of a link description: "socket://10.0.0.5:9100",
// "serial:/dev/ttyS0?baud=9600+bits=8+parity=none+stop=1+flow=hard", "parallel:/dev/lp0",
// "usb:K512:/dev/usb/lp0"; a USB printer named by model and serial number alone in the spooler's
// form. A description that names no link gives "".
std::string UriFromSettings(const LinkSettings& settings);

// Where a link goes, as messages name it: the device of a serial line or a parallel port, a USB
// printer as the Port list shows it, a network printer's host and port; "" for no link.
std::string LinkTargetText(const LinkSettings& settings);

// How the Port list shows a USB printer, and the part of its URI after "usb:": the model tag and
// the node or the USB device name ("K512:/dev/usb/lp0", "K512:1-4?serial=0001").
std::string UsbPortText(const UsbLink& usb);

} // namespace tarnwell
