/*
 * Translates between what a launch names and what the connection window shows. A launch text
 * becomes a device URI, directly or through a lookup, and then link settings whose port names
 * follow the window's list. From the fields of a launch, the preselection then works out list
 * positions by prefix search, by USB model and serial number, or by splitting an address. Texts
 * that cannot be used end as a network link without an address, with the reason handed to the
 * caller.
 */
#include "system/Preselection.h"

#include "link/PortNames.h"
#include "link/UsbModels.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace tarnwell {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Leading decimal number with an optional sign, as the C library reads it; no digits give 0.
int LeadingNumber(std::string_view text) { return std::atoi(std::string(text).c_str()); }

} // namespace

// An empty list skips the loop, so the remainder is never taken by zero. An empty prefix matches
// the first entry tried.
int FindEntryWithPrefix(const std::vector<std::string>& entries, std::string_view prefix) {
    const size_t n = entries.size();
    for (size_t k = 0; k < n; ++k) {
        // With three entries the order is 1, 2, 0, so entry 0 wins only if no other matches.
        const size_t i = (k + 1) % n;
        if (StartsWithNoCase(entries[i], prefix)) return static_cast<int>(i);
    }
    return -1;
}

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

std::string FormatDottedAddress(const std::array<int, 4>& p) {
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", p[0], p[1], p[2], p[3]);
    return text;
}

std::string PortNameForDevice(std::string_view device) {
    // Gives the number after the prefix, or -1 if anything but digits follows or nothing does, so
    // "/dev/lp0x" isn't mistaken for "/dev/lp0".
    auto number = [&](std::string_view prefix) -> int {
        if (!device.starts_with(prefix) || device.size() == prefix.size()) return -1;
        for (char c : device.substr(prefix.size()))
            if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        return std::atoi(std::string(device.substr(prefix.size())).c_str());
    };
    const auto& serial = SerialPortNames();
    // The number is an index into the port names and is checked against their count; a device
    // beyond the list keeps its path.
    if (const int n = number("/dev/ttyS"); n >= 0 && static_cast<size_t>(n) < serial.size()) return serial[n];
    const auto& parallel = ParallelPortNames();
    if (const int n = number("/dev/lp"); n >= 0 && static_cast<size_t>(n) < parallel.size()) return parallel[n];
    return std::string(device);
}

Preselection PreselectionFor(const ConnectionFields& f, const std::vector<std::string>& portEntries,
                             const std::vector<std::string>& baudEntries) {
    Preselection p;
    switch (f.interfaceChoice) {
    case 0:
        p.port = FindEntryWithPrefix(portEntries, f.portName);
        p.baudRate = FindEntryWithPrefix(baudEntries, std::to_string(f.baudRate));
        // These are positions in the window's list, where 8 data bits come first; any other value
        // selects the second entry.
        p.dataBits = f.dataBits == 8 ? 0 : 1;
        p.parity = f.parity;
        p.stopBits = f.stopBits;
        p.flowControl = f.flowControl;
        break;
    case 1: p.port = FindEntryWithPrefix(portEntries, f.portName); break;
    case 2: p.port = UsbEntryFor(f.portName, portEntries); break;
    case 3: p.address = SplitDottedAddress(f.host); break;
    default: p.setUpSerial = true; break;
    }
    return p;
}

LinkSettings LinkForDeviceUri(const DeviceUri& uri) {
    LinkSettings link = SettingsFromUri(uri);
    switch (uri.kind) {
    case DeviceUri::Kind::Serial:
    case DeviceUri::Kind::Parallel: link.portName = PortNameForDevice(uri.path); break;
    // The name is cleared so that a path from an unsupported scheme isn't taken for an address.
    case DeviceUri::Kind::Other:
        link.portName.clear();
        link.tcpPort = 0;
        break;
    case DeviceUri::Kind::Usb:
    case DeviceUri::Kind::Socket: break;
    }
    return link;
}

std::optional<std::string> UsbPrinterOfSpoolerUri(std::string_view uri) {
    constexpr std::string_view kPrefix = "usb://KESTRAN/";
    if (!uri.starts_with(kPrefix)) return std::nullopt;
    std::string_view rest = uri.substr(kPrefix.size());
    const size_t query = rest.find('?');
    // Without a "?" the position is npos, and the whole rest is the model.
    const std::string_view model = rest.substr(0, query);
    std::string serial;
    if (query != std::string_view::npos) {
        // The print system's options are joined by "&"; only the serial number matters here.
        std::string_view options = rest.substr(query + 1);
        while (!options.empty()) {
            const size_t amp = options.find('&');
            const std::string_view option = options.substr(0, amp);
            // If the option is repeated, the last one counts; an empty value is treated as no
            // serial number.
            if (option.starts_with("serial=")) serial = std::string(option.substr(7));
            options = amp == std::string_view::npos ? std::string_view{} : options.substr(amp + 1);
        }
    }
    for (const UsbModel& m : kUsbModels)
        if (m.model == model) return std::string(m.tag) + (serial.empty() ? "" : "?serial=" + serial);
    return std::nullopt;
}

// Entry 0 is the answer whenever the wanted printer can't be settled on, so a caller can't tell
// that case from a real match at the top of the list.
int UsbEntryFor(std::string_view wanted, const std::vector<std::string>& portEntries) {
    const size_t colon = wanted.find(':');
    if (colon == std::string_view::npos) return 0;
    const std::string_view tag = wanted.substr(0, colon + 1);
    const std::string_view rest = wanted.substr(colon + 1);
    const bool named =
        std::any_of(kUsbModels.begin(), kUsbModels.end(), [&](const UsbModel& m) { return m.tag == tag; });
    // A tag followed by a node path, as in "K512:/dev/usb/lp0", is not a request by serial number
    // and goes to entry 0.
    if (!named || !(rest.empty() || rest.starts_with("?serial="))) return 0;
    int found = -1, ofModel = 0;
    for (size_t i = 0; i < portEntries.size(); ++i) {
        const std::string_view entry = portEntries[i];
        if (!entry.starts_with(tag)) continue;
        ++ofModel;
        if (rest.empty())
            found = static_cast<int>(i);
        else if (entry.ends_with(rest))
            return static_cast<int>(i);
    }
    // With no serial number, two entries of the same model leave the choice open, so the result is
    // 0 rather than the last one seen.
    return rest.empty() && ofModel == 1 ? found : 0;
}

LinkSettings LinkForLaunch(std::string_view launchText,
                           const std::function<std::optional<std::string>(const std::string&)>& lookUp,
                           std::string* problem) {
    const std::string text(launchText);
    std::optional<std::string> uriText;
    // A colon alone marks the text as a URI, so a printer whose name contains one is never looked
    // up. Without a lookup function, a plain name is reported as unknown.
    if (text.find(':') != std::string::npos) uriText = text;
    else if (lookUp) uriText = lookUp(text);
    auto networkWithoutAddress = [&](std::string why) {
        LinkSettings link;
        link.kind = InterfaceType::Ethernet;
        // The caller may pass no place for the reason; the link returned is the same either way.
        if (problem) *problem = std::move(why);
        return link;
    };
    if (!uriText) return networkWithoutAddress("There is no printer \"" + text + "\" on this system.");
    std::string why;
    const auto uri = ParseDeviceUri(*uriText, &why);
    if (!uri) return networkWithoutAddress("The device URI \"" + *uriText + "\" cannot be used: " + why + ".");
    LinkSettings link = LinkForDeviceUri(*uri);
    // The print system's own USB form leaves the path empty, so the model tag and serial number go
    // in as the port name, the form UsbEntryFor searches by. For an unknown maker or model the
    // name stays as it was.
    if (uri->kind == DeviceUri::Kind::Usb && uri->path.empty())
        if (auto printer = UsbPrinterOfSpoolerUri(*uriText)) link.portName = std::move(*printer);
    return link;
}

} // namespace tarnwell
