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

void ApplySerialSettingsText(std::string_view text, ConnectionFields& f) {
    const auto comma = text.find(',');
    const std::string speed = comma == std::string_view::npos ? std::string{} : std::string(text.substr(0, comma));
    const std::string_view rest = comma == std::string_view::npos ? text : text.substr(comma + 1);
    f.baudRate = std::atoi(speed.c_str());
    // A position past the end reads as a zero byte, which names nothing.
    auto at = [&](size_t i) -> char { return i < rest.size() ? rest[i] : '\0'; };
    switch (at(0)) {
    case 'n': f.parity = 0; break;
    case 'o': f.parity = 1; break;
    case 'e': f.parity = 2; break;
    default: break;
    }
    f.dataBits = at(2) - '0';
    if (at(4) == '1' && at(5) == ',') f.stopBits = 0;
    else if (at(4) == '1' && at(5) == '.') f.stopBits = 1;
    else if (at(4) == '2') f.stopBits = 2;
    const char flow = at(5) == ',' ? at(6) : at(5) == '.' ? at(8) : '\0';
    if (flow == 'x') f.flowControl = 1;
    else if (flow == 'p') f.flowControl = 0;
}

void ApplySystemPrinterFromRegistry(RegistryReader& registry, const std::string& printerName, ConnectionFields& f) {
    auto readString = [&](const std::string& key, const std::string& name) -> std::optional<std::string> {
        const auto v = registry.QueryValue(key, name);
        return v ? RegistryString(*v) : std::nullopt;
    };
    if (const auto port = readString(kPrintersKey + printerName, "Port")) f.portName = *port;
    const std::string prefix = f.portName.substr(0, 3);
    if (prefix == "COM") {
        f.interfaceChoice = 0;
        const std::string settings = readString(kPortsKey, f.portName).value_or("");
        f.portName.pop_back(); // "COM1:" is the port COM1
        ApplySerialSettingsText(settings, f);
    } else if (prefix == "LPT") {
        f.interfaceChoice = 1;
        f.portName.pop_back();
    } else if (prefix == "USB") {
        f.interfaceChoice = 2;
    } else {
        f.interfaceChoice = 3;
        if (f.portName != "FILE:") {
            if (const auto v = registry.QueryValue(kTcpPortsKey + f.portName, "PortNumber"))
                if (const auto port = RegistryDword(*v)) f.baudRate = *port;
            f.portName = f.portName.size() > 3 ? f.portName.substr(3) : std::string{};
        }
    }
}

ConnectionFields FieldsForRegistryLaunch(std::string_view launchText, RegistryReader& registry,
                                         std::string* problem) {
    if (LooksLikeDeviceUri(launchText)) return FieldsForLaunch(launchText, {}, problem);
    ConnectionFields f = StartupFields();
    const std::string name(launchText);
    ApplySystemPrinterFromRegistry(registry, name, f);
    if (problem && !registry.QueryValue(kPrintersKey + name, "Port"))
        *problem = "There is no printer \"" + name + "\" on this system.";
    return f;
}

} // namespace tarnwell
