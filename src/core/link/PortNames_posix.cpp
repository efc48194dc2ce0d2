/*
 * Turns numbered port names into Linux device paths. A name that starts with a slash passes
 * through unchanged; a port number outside the accepted range gives an empty string.
 */
#include "link/PortNames.h"

namespace tarnwell {

const char* SerialPortNamesHint() {
    return "COM1 to COM14, or the path of a serial device";
}
const char* ParallelPortNamesHint() {
    return "LPT1 to LPT3, or the path of a parallel device";
}

std::string SerialPortDevice(int n) {
    // Port names count from 1 and device nodes from 0, so COM1 becomes /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(n - 1);
}
std::string ParallelPortDevice(int n) {
    return "/dev/lp" + std::to_string(n - 1);
}

std::string SerialDeviceFor(std::string_view name) {
    if (name.starts_with('/')) return std::string(name); // a device path is used as it is
    int n = PortNumber(name, "\\\\.\\COM");
    if (n == 0) n = PortNumber(name, "COM");
    return n > 0 && n <= kSerialPortNames ? SerialPortDevice(n) : std::string{};
}

std::string ParallelDeviceFor(std::string_view name) {
    if (name.starts_with('/')) return std::string(name);
    const int n = PortNumber(name, "LPT");
    return n > 0 && n <= kParallelPortNames ? ParallelPortDevice(n) : std::string{};
}

} // namespace tarnwell
