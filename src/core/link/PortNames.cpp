/*
 * Lists the fixed serial and parallel port names and takes port names apart, either into prefix
 * and number or into USB tag and device path.
 */
#include "link/PortNames.h"

#include "link/UsbModels.h"

#include <charconv>

namespace tarnwell {

int PortNumber(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return 0;
    const auto digits = name.substr(prefix.size());
    // A leading zero is refused, so "COM0" and "COM01" yield 0.
    if (digits.empty() || digits.front() == '0') return 0;
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Trailing characters, as in "COM3x", or a number too large for int make the whole name
    // invalid.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return 0;
    return n;
}

const std::vector<std::string>& SerialPortNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (int i = 1; i <= 9; ++i) v.push_back("COM" + std::to_string(i));
        for (int i = 10; i <= 14; ++i) v.push_back("\\\\.\\COM" + std::to_string(i));
        return v;
    }();
    return names;
}

const std::vector<std::string>& ParallelPortNames() {
    static const std::vector<std::string> names{"LPT1", "LPT2", "LPT3"};
    return names;
}

std::string UsbDevicePath(std::string_view name) {
    // Only the first matching tag is cut off; an untagged name comes back unchanged.
    for (const UsbModel& m : kUsbModels)
        if (name.starts_with(m.tag)) return std::string(name.substr(m.tag.size()));
    return std::string(name);
}

} // namespace tarnwell
