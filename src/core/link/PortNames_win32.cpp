#include "link/PortNames.h"

namespace tarnwell {

// Only the port names themselves are opened: a file name or another device named as a port is
// refused before anything is opened.
std::string DevicePathForPort(std::string_view name) {
    if (PortNumber(name, "\\\\.\\COM") > 0 || PortNumber(name, "\\\\.\\LPT") > 0) return std::string(name);
    // COM10 and up exist only in the device namespace.
    if (const int n = PortNumber(name, "COM"); n > 0)
        return n <= 9 ? std::string(name) : "\\\\.\\" + std::string(name);
    if (PortNumber(name, "LPT") > 0) return std::string(name);
    return {};
}

bool IsParallelDevicePath(std::string_view path) {
    return PortNumber(path, "\\\\.\\LPT") > 0;
}

} // namespace tarnwell
