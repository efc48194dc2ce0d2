#include "link/DeviceUri.h"

#include "link/HostAddress.h"
#include "link/UsbDeviceName.h"
#include "link/UsbModels.h"

#include <algorithm>
#include <charconv>

namespace tarnwell {
namespace {

std::optional<uint32_t> Number(std::string_view text) {
    uint32_t v = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::nullopt_t Failed(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
}

// Applies one serial option; an empty result means it was understood, else it says why not.
std::string ApplySerialOption(DeviceUri& uri, std::string_view name, std::string_view value) {
    const std::string v(value);
    if (name == "baud") {
        const auto n = Number(value);
        if (!n || *n == 0) return "bad baud rate '" + v + "'";
        uri.baudRate = *n;
    } else if (name == "bits") {
        if (value != "7" && value != "8") return "bits must be 7 or 8, not '" + v + "'";
        uri.dataBits = value == "8" ? 8 : 7;
    } else if (name == "parity") {
        if (value == "none")
            uri.parity = Parity::None;
        else if (value == "odd")
            uri.parity = Parity::Odd;
        else if (value == "even")
            uri.parity = Parity::Even;
        else
            return "parity must be none, odd or even, not '" + v + "'";
    } else if (name == "stop") {
        if (value == "1")
            uri.stopBits = StopBits::One;
        else if (value == "1.5")
            uri.stopBits = StopBits::OneAndHalf;
        else if (value == "2")
            uri.stopBits = StopBits::Two;
        else
            return "stop must be 1, 1.5 or 2, not '" + v + "'";
    } else if (name == "flow") {
        if (value == "hard" || value == "rtscts" || value == "dtrdsr")
            uri.flowControl = FlowControl::Hardware;
        else if (value == "soft")
            uri.flowControl = FlowControl::XonXoff;
        else
            return "flow must be hard or soft, not '" + v + "'";
    } else {
        return "unknown serial option '" + std::string(name) + "'";
    }
    return {};
}

std::optional<DeviceUri> ParseSerial(std::string_view text, std::string_view rest, std::string* error) {
    DeviceUri uri;
    uri.kind = DeviceUri::Kind::Serial;
    const auto q = rest.find('?');
    uri.path = PercentDecode(rest.substr(0, q));
    if (uri.path.empty()) return Failed(error, "no serial device in '" + std::string(text) + "'");
    std::string_view options = q == std::string_view::npos ? std::string_view{} : rest.substr(q + 1);
    while (!options.empty()) {
        const auto sep = options.find_first_of("+&");
        const std::string_view option = options.substr(0, sep);
        options = sep == std::string_view::npos ? std::string_view{} : options.substr(sep + 1);
        if (option.empty()) continue;
        const auto eq = option.find('=');
        std::string why = eq == std::string_view::npos
                              ? "serial option without value: '" + std::string(option) + "'"
                              : ApplySerialOption(uri, option.substr(0, eq), option.substr(eq + 1));
        if (!why.empty()) uri.ignored.push_back(std::move(why));
    }
    return uri;
}

// "'text'", for a reason that quotes what was given.
std::string Quoted(std::string_view text) {
    std::string quoted = "'";
    quoted += text;
    quoted += "'";
    return quoted;
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// The options after '?' of a URI that takes none of them, each refused by name.
void IgnoreOptions(DeviceUri& uri, std::string_view options, const char* scheme) {
    while (!options.empty()) {
        const auto sep = options.find_first_of("&+");
        const std::string_view option = options.substr(0, sep);
        options = sep == std::string_view::npos ? std::string_view{} : options.substr(sep + 1);
        if (!option.empty())
            uri.ignored.push_back("unknown " + std::string(scheme) + " option '" +
                                  std::string(option.substr(0, option.find('='))) + "'");
    }
}

std::optional<DeviceUri> ParseSocket(std::string_view text, std::string_view rest, std::string* error) {
    DeviceUri uri;
    uri.kind = DeviceUri::Kind::Socket;
    if (!rest.starts_with("//")) return Failed(error, "a socket URI is socket://HOST:PORT");
    std::string_view authority = rest.substr(2);
    // A printer's socket has no path and takes no options; a lone '/' after the port is harmless.
    const std::string_view tail = authority.substr(std::min(authority.find_first_of("/?"), authority.size()));
    authority = authority.substr(0, authority.find_first_of("/?"));
    const auto query = tail.find('?');
    const std::string_view path = tail.substr(0, query);
    if (path.size() > 1) uri.ignored.push_back("a socket URI has no path: '" + std::string(path) + "'");
    if (query != std::string_view::npos) IgnoreOptions(uri, tail.substr(query + 1), "socket");
    std::string_view portText;
    const bool bracketed = authority.starts_with('[');
    if (bracketed) { // an IPv6 address
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return Failed(error, "no ']' after the IPv6 address in '" + std::string(text) + "'");
        uri.path = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return Failed(error, "bad host in '" + std::string(text) + "'");
        if (!after.empty())
            portText = after.substr(1);
        else
            portText = {};
        if (after.starts_with(':') && portText.empty())
            return Failed(error, "bad TCP port in '" + std::string(text) + "'");
    } else {
        const auto colon = authority.rfind(':');
        uri.path = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) return Failed(error, "bad TCP port in '" + std::string(text) + "'");
        }
        if (uri.path.find(':') != std::string::npos)
            return Failed(error, "an IPv6 address goes in brackets: socket://[ADDRESS]:PORT");
    }
    uri.tcpPort = 9100;
    if (!portText.empty()) {
        const auto port = Number(portText);
        if (!port || *port == 0 || *port > 65535)
            return Failed(error, "bad TCP port in '" + std::string(text) + "'");
        uri.tcpPort = *port;
    }
    if (uri.path.empty()) return Failed(error, "no host in '" + std::string(text) + "'");
    // A dotted IPv4 address is read as decimal numbers here, once, and goes on in its plain form.
    if (!bracketed) {
        auto host = HostFromText(uri.path, error);
        if (!host) return std::nullopt;
        uri.path = std::move(*host);
    }
    return uri;
}

constexpr char kUsbForms[] = "a USB printer is usb:K510:NODE or usb:K512:NODE (its device path), or "
                             "usb:K512:BUS-PORT[?serial=NUMBER] (its USB port)";

std::optional<DeviceUri> ParseUsb(std::string_view text, std::string_view rest, std::string* error) {
    DeviceUri uri;
    uri.kind = DeviceUri::Kind::Usb;
    if (rest.starts_with("//")) return uri; // the spooler's own form names no device node
    uri.path = PercentDecode(rest);
    if (HasControlCharacter(uri.path)) {
        std::string why = "a USB device name holds no control characters: ";
        why += Quoted(text);
        return Failed(error, why + "; " + kUsbForms);
    }
    if (uri.path.starts_with('/')) return uri;
    const UsbModel* model = nullptr;
    for (const UsbModel& m : kUsbModels)
        if (uri.path.starts_with(m.tag) && uri.path.size() > m.tag.size()) model = &m;
    if (!model) return Failed(error, std::string(kUsbForms) + ", not " + Quoted(text));
    const std::string device = uri.path.substr(model->tag.size());
    // A device path as the system names it: "/dev/usb/lp0", or on Windows "\\?\usb#vid_...".
    if (device.starts_with('/') || device.starts_with('\\')) return uri;
    // Otherwise a USB port, with the serial number as its one option.
    const auto query = device.find('?');
    std::string name = device.substr(0, query);
    std::string_view options = query == std::string::npos ? std::string_view{} : std::string_view(device).substr(query + 1);
    while (!options.empty()) {
        const auto sep = options.find('&');
        const std::string_view option = options.substr(0, sep);
        options = sep == std::string_view::npos ? std::string_view{} : options.substr(sep + 1);
        if (option.starts_with("serial=")) {
            if (name.find('?') != std::string::npos)
                return Failed(error, Quoted(text) + " gives the serial number twice; " + kUsbForms);
            name += '?';
            name += option;
        } else if (!option.empty())
            IgnoreOptions(uri, option, "USB");
    }
    std::string why;
    if (!ParseUsbDeviceName(name, &why))
        return Failed(error, Quoted(text) + ": " + why + "; " + kUsbForms);
    uri.path = std::string(model->tag) + name;
    return uri;
}

} // namespace

std::optional<DeviceUri> ParseDeviceUri(std::string_view text, std::string* error) {
    const auto colon = text.find(':');
    const std::string_view scheme =
        colon == std::string_view::npos ? std::string_view{} : text.substr(0, colon);
    const std::string_view rest = colon == std::string_view::npos ? text : text.substr(colon + 1);
    if (scheme == "serial") return ParseSerial(text, rest, error);
    if (scheme == "socket") return ParseSocket(text, rest, error);
    if (scheme == "usb") return ParseUsb(text, rest, error);
    DeviceUri uri;
    if (scheme == "parallel") {
        uri.kind = DeviceUri::Kind::Parallel;
        uri.path = PercentDecode(rest.substr(0, rest.find('?')));
        if (uri.path.empty()) return Failed(error, "no parallel device in '" + std::string(text) + "'");
        return uri;
    }
    uri.kind = DeviceUri::Kind::Other;
    uri.path = std::string(text);
    return uri;
}

bool LooksLikeDeviceUri(std::string_view text) {
    for (std::string_view scheme : {"serial:", "parallel:", "usb:", "socket:"})
        if (text.starts_with(scheme)) return true;
    return false;
}

InterfaceType InterfaceOf(const DeviceUri& uri) {
    switch (uri.kind) {
    case DeviceUri::Kind::Serial:
        return InterfaceType::Serial;
    case DeviceUri::Kind::Parallel:
        return InterfaceType::Parallel;
    case DeviceUri::Kind::Usb:
        return InterfaceType::Usb;
    case DeviceUri::Kind::Socket:
    case DeviceUri::Kind::Other:
        return InterfaceType::Ethernet;
    }
    return InterfaceType::Ethernet;
}

LinkSettings SettingsFromUri(const DeviceUri& uri, const LinkSettings& base) {
    LinkSettings s = base;
    s.kind = InterfaceOf(uri);
    s.portName = uri.path;
    s.tcpPort = uri.kind == DeviceUri::Kind::Socket ? uri.tcpPort : 0;
    if (uri.baudRate) s.baudRate = *uri.baudRate;
    if (uri.dataBits) s.dataBits = *uri.dataBits;
    if (uri.parity) s.parity = *uri.parity;
    if (uri.stopBits) s.stopBits = *uri.stopBits;
    if (uri.flowControl) s.flowControl = *uri.flowControl;
    return s;
}

std::string UriFromSettings(const LinkSettings& s) {
    const auto kind = s.kind;
    if (!kind) return {};
    switch (*kind) {
    case InterfaceType::Serial: {
        static constexpr const char* kParity[] = {"none", "odd", "even"};
        static constexpr const char* kStop[] = {"1", "1.5", "2"};
        return "serial:" + s.portName + "?baud=" + std::to_string(s.baudRate) +
               "+bits=" + std::to_string(s.dataBits & 0xFF) +
               "+parity=" + kParity[static_cast<int>(s.parity) % 3] +
               "+stop=" + kStop[static_cast<int>(s.stopBits) % 3] +
               "+flow=" + (s.flowControl == FlowControl::Hardware ? "hard" : "soft");
    }
    case InterfaceType::Parallel:
        return "parallel:" + s.portName;
    case InterfaceType::Usb:
        return "usb:" + s.portName;
    case InterfaceType::Ethernet:
        return "socket://" + HostPortText(s.portName, s.tcpPort);
    }
    return {};
}

} // namespace tarnwell
