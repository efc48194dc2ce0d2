/*
 * Converts between the text name of a USB printer and its port and serial parts. Parsing splits at
 * the first question mark, checks the port path, then accepts a single serial option; the first
 * rule that fails ends it with a sentence for the user. Writing the parsed name out again gives
 * the same text.
 */
#include "link/UsbDeviceName.h"

namespace tarnwell {
namespace {

// Returns nullopt so that a caller can store the reason and fail in one return statement; `why`
// may be null.
std::nullopt_t Refuse(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return std::nullopt;
}

// "<bus>-<port>[.<port>...]": digits, one dash after the bus, dots between ports.
bool IsPortPath(std::string_view port) {
    const size_t dash = port.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == port.size()) return false;
    bool lastWasDigit = false;
    for (size_t i = 0; i < port.size(); ++i) {
        const char c = port[i];
        const bool digit = c >= '0' && c <= '9';
        // A separator must follow a digit, and a dash is allowed just once. In "1-1-4" the second
        // dash, at index 3, is not the one found at 1, so the text is refused.
        if (!digit && (!lastWasDigit || (c == '-' ? i != dash : c != '.'))) return false;
        lastWasDigit = digit;
    }
    return lastWasDigit;
}

} // namespace

std::optional<UsbDeviceName> ParseUsbDeviceName(std::string_view text, std::string* why) {
    UsbDeviceName name;
    const size_t query = text.find('?');
    // Without a question mark `query` is npos and the whole text is the port.
    name.port = std::string(text.substr(0, query));
    if (!IsPortPath(name.port))
        return Refuse(why, "'" + name.port +
                               "' is no USB port (the bus and the ports on the way, such as 1-4 or "
                               "3-1.2)");
    if (query != std::string_view::npos) {
        const std::string_view rest = text.substr(query + 1);
        if (!rest.starts_with("serial=")) {
            const std::string option(rest);
            return Refuse(why, "'" + option + "' is no USB option: a USB port takes only ?serial=NUMBER");
        }
        name.serial = std::string(rest.substr(7));
        if (name.serial.empty()) return Refuse(why, "?serial= needs the printer's serial number");
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for negative
        // values below 0x20.
        for (const unsigned char c : name.serial)
            if (c < 0x20 || c == 0x7f) return Refuse(why, "a serial number holds no control characters");
    }
    return name;
}

std::string UsbDeviceNameText(const UsbDeviceName& name) {
    return name.serial.empty() ? name.port : name.port + "?serial=" + name.serial;
}

} // namespace tarnwell
