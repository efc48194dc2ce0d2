#include "system/RegistrySettings.h"

#include <cstdlib>

namespace tarnwell {

std::optional<std::string> RegistryString(const RegistryValue& v) {
    if (v.type != 1 && v.type != 2 && v.type != 6) return std::nullopt;
    std::string text;
    for (uint8_t b : v.data) {
        if (b == 0) break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

std::optional<int32_t> RegistryDword(const RegistryValue& v) {
    if ((v.type != 4 && v.type != 5) || v.data.size() < 4) return std::nullopt;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(v.data[static_cast<size_t>(i)]) << (8 * i);
    return static_cast<int32_t>(u);
}

void ApplySerialSettingsText(std::string_view text, LinkSettings& link) {
    const auto comma = text.find(',');
    const std::string speed = comma == std::string_view::npos ? std::string{} : std::string(text.substr(0, comma));
    const std::string_view rest = comma == std::string_view::npos ? text : text.substr(comma + 1);
    link.baudRate = static_cast<uint32_t>(std::atoi(speed.c_str()));
    // A position past the end reads as a zero byte, which names nothing.
    auto at = [&](size_t i) -> char { return i < rest.size() ? rest[i] : '\0'; };
    switch (at(0)) {
    case 'n': link.parity = Parity::None; break;
    case 'o': link.parity = Parity::Odd; break;
    case 'e': link.parity = Parity::Even; break;
    default: break;
    }
    link.dataBits = at(2) - '0';
    if (at(4) == '1' && at(5) == ',') link.stopBits = StopBits::One;
    else if (at(4) == '1' && at(5) == '.') link.stopBits = StopBits::OneAndHalf;
    else if (at(4) == '2') link.stopBits = StopBits::Two;
    const char flow = at(5) == ',' ? at(6) : at(5) == '.' ? at(8) : '\0';
    if (flow == 'x') link.flowControl = FlowControl::XonXoff;
    else if (flow == 'p') link.flowControl = FlowControl::Hardware;
}

void ApplySystemPrinterFromRegistry(RegistryReader& registry, const std::string& printerName, LinkSettings& link) {
    auto readString = [&](const std::string& key, const std::string& name) -> std::optional<std::string> {
        const auto v = registry.QueryValue(key, name);
        return v ? RegistryString(*v) : std::nullopt;
    };
    std::string port = readString(kPrintersKey + printerName, "Port").value_or("");
    const std::string prefix = port.substr(0, 3);
    if (prefix == "COM") {
        link.kind = InterfaceType::Serial;
        const std::string settings = readString(kPortsKey, port).value_or("");
        port.pop_back(); // "COM1:" is the port COM1
        link.portName = port;
        ApplySerialSettingsText(settings, link);
    } else if (prefix == "LPT") {
        link.kind = InterfaceType::Parallel;
        port.pop_back();
        link.portName = port;
    } else if (prefix == "USB") {
        link.kind = InterfaceType::Usb;
        link.portName = port;
    } else {
        link.kind = InterfaceType::Ethernet;
        link.tcpPort = 0;
        link.portName = port;
        if (port != "FILE:") {
            if (const auto v = registry.QueryValue(kTcpPortsKey + port, "PortNumber"))
                if (const auto number = RegistryDword(*v)) link.tcpPort = static_cast<uint32_t>(*number);
            // "IP_10.0.0.5" is the standard port of the host 10.0.0.5.
            link.portName = port.size() > 3 ? port.substr(3) : std::string{};
        }
    }
}

std::string_view LaunchTextFromCommandLine(std::string_view commandLine) {
    if (commandLine.size() < 2 || commandLine.front() != '"' || commandLine.back() != '"') return commandLine;
    const std::string_view inside = commandLine.substr(1, commandLine.size() - 2);
    // Two quoted words are not one name in quotes.
    return inside.find('"') == std::string_view::npos ? inside : commandLine;
}

LinkSettings LinkForRegistryLaunch(std::string_view launchText, RegistryReader& registry, std::string* problem) {
    if (LooksLikeDeviceUri(launchText)) return LinkForLaunch(launchText, {}, problem);
    LinkSettings link;
    const std::string name(launchText);
    ApplySystemPrinterFromRegistry(registry, name, link);
    if (problem && !registry.QueryValue(kPrintersKey + name, "Port"))
        *problem = "There is no printer \"" + name + "\" on this system.";
    return link;
}

} // namespace tarnwell
