#include "link/PortNames.h"

namespace tarnwell {

// The serial port names stand for the first serial lines only: COM1 to COM14, as the Port list
// has them; any other line is named by its path.
constexpr int kSerialPortNames = 14;

std::string DevicePathForPort(std::string_view name) {
    if (name.starts_with('/')) return std::string(name); // a device path is used as it is
    int n = PortNumber(name, "\\\\.\\COM");
    if (n == 0) n = PortNumber(name, "COM");
    if (n > kSerialPortNames) return {};
    if (n > 0) return "/dev/ttyS" + std::to_string(n - 1);
    if (const int lpt = PortNumber(name, "LPT"); lpt > 0) return "/dev/lp" + std::to_string(lpt - 1);
    return {};
}

bool IsParallelDevicePath(std::string_view path) { return path.starts_with("/dev/lp"); }

} // namespace tarnwell
