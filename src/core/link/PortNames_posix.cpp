/*
 * Turns port names into Linux device paths, shifting from names that count from one to devices
 * that count from zero: "COM3" gives /dev/ttyS2 and "LPT1" gives /dev/lp0.
 */
#include "link/PortNames.h"

namespace tarnwell {

std::string DevicePathForPort(std::string_view name) {
    if (name.starts_with('/')) return std::string(name); // a device path is used as it is
    if (int n = PortNumber(name, "\\\\.\\COM"); n > 0) return "/dev/ttyS" + std::to_string(n - 1);
    if (int n = PortNumber(name, "COM"); n > 0) return "/dev/ttyS" + std::to_string(n - 1);
    if (int n = PortNumber(name, "LPT"); n > 0) return "/dev/lp" + std::to_string(n - 1);
    return {};
}

bool IsParallelDevicePath(std::string_view path) { return path.starts_with("/dev/lp"); }

} // namespace tarnwell
