/*
 * Builds the fixed lists of serial and parallel port names with the devices behind them, reads the
 * number out of a port name, and words the message for a name that fits no port. The platform's
 * part supplies the devices and the hints.
 */
#include "link/PortNames.h"

#include <charconv>

namespace tarnwell {

int PortNumber(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return 0;
    const auto digits = name.substr(prefix.size());
    // A leading zero is refused, so "COM01" is not a second spelling of "COM1"; "COM0" fails here
    // too.
    if (digits.empty() || digits.front() == '0') return 0;
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The number must fit an int and use up the whole rest: "COM12" gives 12, "COM1x" gives 0.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return 0;
    return n;
}

const std::vector<NamedPort>& SerialPorts() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<NamedPort> ports = [] {
        std::vector<NamedPort> v;
        // From 10 on the name takes the device namespace prefix, the form Windows needs to open
        // such a port.
        for (int i = 1; i <= kSerialPortNames; ++i)
            v.push_back({(i <= 9 ? "COM" : "\\\\.\\COM") + std::to_string(i), SerialPortDevice(i)});
        return v;
    }();
    return ports;
}

const std::vector<NamedPort>& ParallelPorts() {
    static const std::vector<NamedPort> ports = [] {
        std::vector<NamedPort> v;
        for (int i = 1; i <= kParallelPortNames; ++i)
            v.push_back({"LPT" + std::to_string(i), ParallelPortDevice(i)});
        return v;
    }();
    return ports;
}

namespace {

// Keeps the order, so an index into the names fits the port list as well.
std::vector<std::string> NamesOf(const std::vector<NamedPort>& ports) {
    std::vector<std::string> names;
    for (const NamedPort& p : ports)
        names.push_back(p.name);
    return names;
}

} // namespace

const std::vector<std::string>& SerialPortNames() {
    static const std::vector<std::string> names = NamesOf(SerialPorts());
    return names;
}

const std::vector<std::string>& ParallelPortNames() {
    static const std::vector<std::string> names = NamesOf(ParallelPorts());
    return names;
}

namespace {

// "\"NAME\" names no KIND port (HINT)."
std::string NoPortText(std::string_view name, const char* kind, const char* hint) {
    std::string text = "\"";
    text.append(name);
    text.append("\" names no ").append(kind).append(" port (").append(hint).append(").");
    return text;
}

} // namespace

std::string NoSerialPortText(std::string_view name) {
    return NoPortText(name, "serial", SerialPortNamesHint());
}

std::string NoParallelPortText(std::string_view name) {
    return NoPortText(name, "parallel", ParallelPortNamesHint());
}

} // namespace tarnwell
