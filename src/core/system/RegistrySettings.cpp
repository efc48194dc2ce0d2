/*
 * Turns what the registry holds about an installed printer into a LinkSettings.
 * LinkForRegistryLaunch sends a device URI to LinkForLaunch and takes other text as a printer
 * name. SystemPrinterFromRegistry then reads that printer's "Port" text, and its first three
 * characters choose the kind of link and which further values are read. Raw values pass through
 * RegistryString or RegistryDword, so a value of the wrong type counts the same as a missing one.
 * Nothing is written to the registry and no state is kept between calls.
 */
#include "system/RegistrySettings.h"

#include "link/DeviceUri.h"
#include "link/HostAddress.h"
#include "link/PortNames.h"
#include "system/LaunchLink.h"

#include <cstdlib>

namespace tarnwell {

// Empty data of a text type gives an empty string, not nullopt; only a wrong type gives nullopt.
std::optional<std::string> RegistryString(const RegistryValue& v) {
    if (v.type != 1 && v.type != 2 && v.type != 6) return std::nullopt;
    std::string text;
    for (uint8_t b : v.data) {
        if (b == 0) break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

// Bytes past the fourth are ignored. The value is put together unsigned, so that a high top byte
// does not shift into a sign bit: 8C 23 00 00 gives 0x238C, which is 9100.
std::optional<int32_t> RegistryDword(const RegistryValue& v) {
    if ((v.type != 4 && v.type != 5) || v.data.size() < 4) return std::nullopt;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(v.data[static_cast<size_t>(i)]) << (8 * i);
    return static_cast<int32_t>(u);
}

void ApplySerialSettingsText(std::string_view text, LineSettings& line) {
    const auto comma = text.find(',');
    const std::string speed =
        comma == std::string_view::npos ? std::string{} : std::string(text.substr(0, comma));
    // The positions below count from here: "9600,e,7,1.5,p" leaves "e,7,1.5,p", with 'e' at 0, '7'
    // at 2 and '1' at 4.
    const std::string_view rest = comma == std::string_view::npos ? text : text.substr(comma + 1);
    line.baudRate = static_cast<uint32_t>(std::atoi(speed.c_str()));
    // A position past the end reads as a zero byte, which names nothing.
    auto at = [&](size_t i) -> char { return i < rest.size() ? rest[i] : '\0'; };
    switch (at(0)) {
    case 'n':
        line.parity = Parity::None;
        break;
    case 'o':
        line.parity = Parity::Odd;
        break;
    case 'e':
        line.parity = Parity::Even;
        break;
    default:
        break;
    }
    line.dataBits = at(2) - '0';
    if (at(4) == '1' && at(5) == ',')
        line.stopBits = StopBits::One;
    else if (at(4) == '1' && at(5) == '.')
        line.stopBits = StopBits::OneAndHalf;
    else if (at(4) == '2')
        line.stopBits = StopBits::Two;
    // "1.5" is two characters longer than "1" or "2", which moves the flow letter: in "n,8,1,p" it
    // is at 6, in "e,7,1.5,p" at 8.
    const char flow = at(5) == ',' ? at(6) : at(5) == '.' ? at(8) : '\0';
    if (flow == 'x')
        line.flowControl = FlowControl::XonXoff;
    else if (flow == 'p')
        line.flowControl = FlowControl::Hardware;
}

namespace {

// Leading decimal number with an optional sign, as the C library reads it; no digits give 0.
int LeadingNumber(std::string_view text) {
    // atoi needs a terminating zero, which a view does not promise, so the text is copied first.
    return std::atoi(std::string(text).c_str());
}

} // namespace

std::array<int, 4> SplitDottedAddress(std::string_view text) {
    std::array<int, 4> parts{};
    std::string_view rest = text;
    for (size_t i = 0; i < 3; ++i) {
        const auto dot = rest.find('.');
        if (dot == std::string_view::npos) {
            parts[i] = 0;
            continue;
        }
        parts[i] = LeadingNumber(rest.substr(0, dot)) & 0xFF;
        rest = rest.substr(dot + 1);
    }
    parts[3] = LeadingNumber(rest) & 0xFF;
    return parts;
}

LinkSettings SystemPrinterFromRegistry(RegistryReader& registry, const std::string& printerName) {
    auto readString = [&](const std::string& key, const std::string& name) -> std::optional<std::string> {
        const auto v = registry.QueryValue(key, name);
        return v ? RegistryString(*v) : std::nullopt;
    };
    // A missing value and an empty one both become "", which ends as the plain network link below.
    std::string port = readString(kPrintersKey + printerName, "Port").value_or("");
    const std::string prefix = port.substr(0, 3);
    if (prefix == "COM") {
        SerialLink serial;
        // The settings are stored under the port text with its colon, so this lookup has to come
        // before the colon is dropped.
        ApplySerialSettingsText(readString(kPortsKey, port).value_or(""), serial.line);
        port.pop_back(); // "COM1:" is the port COM1
        serial.device = SerialDeviceFor(port);
        return serial;
    }
    if (prefix == "LPT") {
        port.pop_back();
        return ParallelLink{ParallelDeviceFor(port)};
    }
    if (prefix == "USB") return UsbLink{}; // the window's search lists the printers
    NetworkLink net;
    // Neither case names a TCP/IP port entry, so the link keeps its defaults.
    if (port.empty() || port == "FILE:") return net;
    if (const auto v = registry.QueryValue(kTcpPortsKey + port, "PortNumber"))
        if (const auto number = RegistryDword(*v)) net.tcpPort = static_cast<uint32_t>(*number);
    // "IP_10.0.0.5" is the standard port of the host 10.0.0.5, as four numbers.
    net.host =
        Ipv4Address{AddressOf(SplitDottedAddress(port.size() > 3 ? std::string_view(port).substr(3) : ""))};
    return net;
}

std::string_view LaunchTextFromCommandLine(std::string_view commandLine) {
    // The length check keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (commandLine.size() < 2 || commandLine.front() != '"' || commandLine.back() != '"') return commandLine;
    const std::string_view inside = commandLine.substr(1, commandLine.size() - 2);
    // Two quoted words are not one name in quotes.
    return inside.find('"') == std::string_view::npos ? inside : commandLine;
}

// The link is built even when the printer is missing; `problem` is an additional report, and the
// extra query for it is made only when the caller passes one.
LinkSettings LinkForRegistryLaunch(std::string_view launchText, RegistryReader& registry,
                                   std::string* problem) {
    if (LooksLikeDeviceUri(launchText)) return LinkForLaunch(launchText, {}, problem);
    const std::string name(launchText);
    if (problem && !registry.QueryValue(kPrintersKey + name, "Port"))
        *problem = "There is no printer \"" + name + "\" on this system.";
    return SystemPrinterFromRegistry(registry, name);
}

} // namespace tarnwell
