#include "link/PortNames.h"

namespace tarnwell {

const char* SerialPortNamesHint() {
    return "COM1, COM2, ... or \\\\.\\COM10 and up";
}
const char* ParallelPortNamesHint() {
    return "LPT1, LPT2, LPT3, ...";
}

// COM10 and up exist only in the device namespace.
std::string SerialPortDevice(int n) {
    return (n <= 9 ? "COM" : "\\\\.\\COM") + std::to_string(n);
}
std::string ParallelPortDevice(int n) {
    return "LPT" + std::to_string(n);
}

// Only the port names themselves are devices: a file name or another device named as a port is
// refused before a link is described.
std::string SerialDeviceFor(std::string_view name) {
    if (PortNumber(name, "\\\\.\\COM") > 0) return std::string(name);
    if (const int n = PortNumber(name, "COM"); n > 0) return SerialPortDevice(n);
    return {};
}

std::string ParallelDeviceFor(std::string_view name) {
    if (PortNumber(name, "\\\\.\\LPT") > 0 || PortNumber(name, "LPT") > 0) return std::string(name);
    return {};
}

} // namespace tarnwell
