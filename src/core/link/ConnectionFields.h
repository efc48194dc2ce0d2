#pragma once

#include "link/LinkSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwell {

// The connection window's own copy of its controls: the interface choice and the indexes and
// numbers its lists show.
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

// The fields as the window starts: serial, 9600 bits per second, 8 data bits, no parity, one stop
// bit, hardware flow control.
ConnectionFields StartupFields();

// The link the window's fields describe; `address` is the IP control's dotted text. The window's
// named ports are left for the link to classify; a device path from the Port list carries the
// kind of its list.
LinkSettings LinkSettingsFromFields(const ConnectionFields& fields, std::string_view address);

} // namespace tarnwell
