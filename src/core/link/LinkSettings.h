#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tarnwell {

// The connection window numbers its interface choice the same way.
enum class InterfaceType : int32_t { Serial = 0, Parallel = 1, Usb = 2, Ethernet = 3 };

// Serial and parallel links read replies byte by byte; USB and Ethernet read them as one block.
constexpr bool ReadsBytewise(InterfaceType type) {
    return type == InterfaceType::Serial || type == InterfaceType::Parallel;
}

struct LinkSettings {
    std::string portName;
    uint32_t baudRate = 0;
    int32_t dataBits = 0;
    int32_t stopBits = 0;    // 0 one, 1 one and a half, 2 two
    int32_t parity = 0;      // 0 none, 1 odd, 2 even
    int32_t flowControl = 0; // 0 hardware; anything else Xon/Xoff as well
    // ReadIntervalTimeout, ReadTotalTimeoutMultiplier, ReadTotalTimeoutConstant,
    // WriteTotalTimeoutMultiplier, WriteTotalTimeoutConstant, in milliseconds.
    std::array<uint32_t, 5> timeouts{};
    uint32_t tcpPort = 0;
};

} // namespace tarnwell
