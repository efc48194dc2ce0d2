/*
 * Resolves a device text to a link by trying it as a port name, then leaving URIs to the caller,
 * then looking for an installed printer. An empty result carries its meaning in `why`: empty for
 * "not a name", filled for "named but unusable". The registry and the USB search are passed into
 * LinkForPrinter, so it does not depend on the live system.
 */
#include "system/LinkNames_win32.h"
#include "system/LinkNames.h"

#include "link/PortNames.h"
#include "link/UsbDiscovery.h"
#include "system/RegistryReader_win32.h"
#include "util/Messages.h"

#include <algorithm>
#include <cctype>

namespace tarnwell {
namespace win32 {
namespace {

std::string Upper(std::string text) {
    // The unsigned char matters: toupper is undefined for negative values, which plain char can
    // give for non-ASCII letters.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// "socket://...", "serial:COM1?...": a scheme of two or more letters before a colon.
bool LooksLikeUri(const std::string& text) {
    const auto colon = text.find(':');
    // A colon at index 0 or 1 is no scheme, so a drive path such as "C:\x" is not taken for a URI.
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '.' || c == '-'; });
}

} // namespace

std::optional<LinkSettings> LinkForPortName(const std::string& text) {
    std::string name = Upper(text);
    // One trailing colon is dropped, so "com3:" is looked up as "COM3".
    if (name.ends_with(':')) name.pop_back();
    if (std::string device = SerialDeviceFor(name); !device.empty()) return SerialLink{device, {}};
    if (std::string device = ParallelDeviceFor(name); !device.empty()) return ParallelLink{device};
    return std::nullopt;
}

std::optional<LinkSettings> LinkForPrinter(RegistryReader& registry, const std::string& name,
                                           std::string& why,
                                           const std::function<std::vector<UsbLink>()>& findUsbPrinters) {
    const auto port = registry.QueryValue(kPrintersKey + name, "Port");
    const auto portText = port ? RegistryString(*port) : std::nullopt;
    // A missing Port value, or one that is not readable as text, is what marks the printer as
    // unknown.
    if (!portText) {
        why = "There is no printer \"" + name + "\" on this system.";
        return std::nullopt;
    }
    const LinkSettings s = SystemPrinterFromRegistry(registry, name);
    const std::string cannot = "The printer \"" + name + "\" prints to \"" + *portText + "\", ";
    const SerialLink* serial = s.as<SerialLink>();
    const ParallelLink* parallel = s.as<ParallelLink>();
    // The kind is known but no device name came out of it, so there is nothing to open.
    if ((serial && serial->device.empty()) || (parallel && parallel->device.empty())) {
        why = cannot + "which is not a port this program can open.";
        return std::nullopt;
    }
    if (s.as<UsbLink>()) {
        // The window lists what the USB search finds and selects its first entry.
        const auto found = findUsbPrinters ? findUsbPrinters() : std::vector<UsbLink>{};
        if (found.empty()) {
            why = MessageFor(MessageId::NoUsbPrinter).text;
            return std::nullopt;
        }
        return found.front();
    }
    if (const NetworkLink* net = s.as<NetworkLink>()) {
        const auto* v4 = std::get_if<Ipv4Address>(&net->host);
        if (!v4 || v4->value == 0 || net->tcpPort == 0 || net->tcpPort > 0xFFFF) {
            why = cannot + "not to a network address and TCP port this program can reach.";
            return std::nullopt;
        }
    }
    return s;
}

} // namespace win32

std::optional<LinkSettings> LinkForName(const std::string& text, std::string& why) {
    why.clear();
    // Ports must come first: "COM3:" also passes LooksLikeUri, with "COM3" as its scheme, and
    // would be given up as a URI.
    if (auto port = win32::LinkForPortName(text)) return port;
    // `why` is still empty here, which tells the caller that the text may be a device URI.
    if (win32::LooksLikeUri(text) || text.empty()) return std::nullopt;
    win32::SystemRegistryReader registry;
    return win32::LinkForPrinter(registry, text, why, [] { return DiscoverUsbPrinters(stderr); });
}

} // namespace tarnwell
