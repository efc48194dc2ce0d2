#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

// The stable name of a USB printer without a printer node: its bus and port path as the system
// names the device ("1-1.4": bus 1, port 1, then port 4 of the hub there), and its serial number
// when it has one ("1-1.4?serial=0001"). It stays the same while the printer stays in its socket.
struct UsbDeviceName {
    std::string port;
    std::string serial;
    bool operator==(const UsbDeviceName&) const = default;
};

// Reads such a name; nothing, with why in `why`, for any other text.
std::optional<UsbDeviceName> ParseUsbDeviceName(std::string_view text, std::string* why = nullptr);
std::string UsbDeviceNameText(const UsbDeviceName& name);

} // namespace tarnwell
