#include "link/DeviceUri.h"

#include "link/HostAddress.h"
#include "link/PortNames.h"
#include "link/UsbDeviceName.h"
#include "link/UsbModels.h"

#include <algorithm>
#include <charconv>

namespace tarnwell {
namespace {

// The whole text must be digits: from_chars takes no sign for an unsigned value, reports overflow
// in `ec`, and stops early at a stray character, so "96x" fails the `end` test.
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

// Turns "%2F" into 2 * 16 + 15 = 47, the character '/'. A '%' without two hexadecimal digits after
// it stays as it is, so a name such as "50%" passes through unchanged.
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

// Returning nullopt_t lets a parser refuse in one statement, whatever its optional holds. A caller
// that wants no reason passes a null `error`.
std::nullopt_t Failed(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
}

// Applies one serial option; an empty result means it was understood, else it says why not.
std::string ApplySerialOption(LineSettings& line, std::string_view name, std::string_view value) {
    const std::string v(value);
    if (name == "baud") {
        const auto n = Number(value);
        if (!n || *n == 0) return "bad baud rate '" + v + "'";
        line.baudRate = *n;
    } else if (name == "bits") {
        if (value != "7" && value != "8") return "bits must be 7 or 8, not '" + v + "'";
        line.dataBits = value == "8" ? 8 : 7;
    } else if (name == "parity") {
        if (value == "none")
            line.parity = Parity::None;
        else if (value == "odd")
            line.parity = Parity::Odd;
        else if (value == "even")
            line.parity = Parity::Even;
        else
            return "parity must be none, odd or even, not '" + v + "'";
    } else if (name == "stop") {
        if (value == "1")
            line.stopBits = StopBits::One;
        else if (value == "1.5")
            line.stopBits = StopBits::OneAndHalf;
        else if (value == "2")
            line.stopBits = StopBits::Two;
        else
            return "stop must be 1, 1.5 or 2, not '" + v + "'";
    } else if (name == "flow") {
        if (value == "hard" || value == "rtscts" || value == "dtrdsr")
            line.flowControl = FlowControl::Hardware;
        else if (value == "soft")
            line.flowControl = FlowControl::XonXoff;
        else
            return "flow must be hard or soft, not '" + v + "'";
    } else {
        return "unknown serial option '" + std::string(name) + "'";
    }
    return {};
}

std::optional<DeviceUri> ParseSerial(std::string_view text, std::string_view rest, std::string* error) {
    DeviceUri uri;
    SerialLink serial;
    const auto q = rest.find('?');
    const std::string name = PercentDecode(rest.substr(0, q));
    if (name.empty()) return Failed(error, "no serial device in '" + std::string(text) + "'");
    serial.device = SerialDeviceFor(name);
    if (serial.device.empty()) return Failed(error, NoSerialPortText(name));
    std::string_view options = q == std::string_view::npos ? std::string_view{} : rest.substr(q + 1);
    while (!options.empty()) {
        const auto sep = options.find_first_of("+&");
        const std::string_view option = options.substr(0, sep);
        options = sep == std::string_view::npos ? std::string_view{} : options.substr(sep + 1);
        if (option.empty()) continue;
        const auto eq = option.find('=');
        std::string why = eq == std::string_view::npos
                              ? "serial option without value: '" + std::string(option) + "'"
                              : ApplySerialOption(serial.line, option.substr(0, eq), option.substr(eq + 1));
        if (!why.empty()) uri.ignored.push_back(std::move(why));
    }
    uri.link = std::move(serial);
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
    std::string host;
    uint32_t tcpPort = 9100;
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
        host = std::string(authority.substr(1, close - 1));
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
        host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) return Failed(error, "bad TCP port in '" + std::string(text) + "'");
        }
        if (host.find(':') != std::string::npos)
            return Failed(error, "an IPv6 address goes in brackets: socket://[ADDRESS]:PORT");
    }
    if (!portText.empty()) {
        const auto port = Number(portText);
        if (!port || *port == 0 || *port > 65535)
            return Failed(error, "bad TCP port in '" + std::string(text) + "'");
        tcpPort = *port;
    }
    if (host.empty()) return Failed(error, "no host in '" + std::string(text) + "'");
    // A dotted IPv4 address is read as decimal numbers here, once; an IPv6 address stays as given.
    std::optional<NetworkHost> read = bracketed ? NetworkHost{host} : HostFromText(host, error);
    if (!read) return std::nullopt;
    uri.link = NetworkLink{std::move(*read), tcpPort};
    return uri;
}

// The printer a print system's own USB URI names ("//KESTRAN/QTX-K512?serial=0001", after "usb:"):
// the model with the serial number when it gives one. A URI of another maker or model names a USB
// printer of no model.
UsbLink SpoolerUsbPrinter(std::string_view rest) {
    const std::string prefix = std::string("//") + kMakerName + "/";
    if (!rest.starts_with(prefix)) return {};
    rest.remove_prefix(prefix.size());
    const size_t query = rest.find('?');
    const std::string_view model = rest.substr(0, query);
    UsbDeviceName name;
    // The print system's options are joined by "&"; only the serial number matters here.
    std::string_view options = query == std::string_view::npos ? std::string_view{} : rest.substr(query + 1);
    while (!options.empty()) {
        const size_t amp = options.find('&');
        const std::string_view option = options.substr(0, amp);
        if (option.starts_with("serial=")) name.serial = PercentDecode(option.substr(7));
        options = amp == std::string_view::npos ? std::string_view{} : options.substr(amp + 1);
    }
    for (const UsbModel& m : kUsbModels)
        if (m.model == model) return {&m, name};
    return {};
}

std::optional<DeviceUri> ParseUsb(std::string_view text, std::string_view rest, std::string* error) {
    DeviceUri uri;
    if (rest.starts_with("//")) {
        uri.link = SpoolerUsbPrinter(rest);
        return uri;
    }
    const std::string path = PercentDecode(rest);
    if (HasControlCharacter(path)) {
        std::string why = "a USB device name holds no control characters: ";
        why += Quoted(text);
        return Failed(error, why + "; " + kUsbDeviceForms);
    }
    if (path.starts_with('/')) {
        uri.link = UsbLink{nullptr, UsbNode{path}};
        return uri;
    }
    const UsbModel* model = nullptr;
    for (const UsbModel& m : kUsbModels)
        if (path.starts_with(m.tag) && path.size() > m.tag.size()) model = &m;
    if (!model) return Failed(error, std::string(kUsbDeviceForms) + ", not " + Quoted(text));
    const std::string device = path.substr(model->tag.size());
    // A device path as the system names it: "/dev/usb/lp0", or on Windows "\\?\usb#vid_...".
    if (device.starts_with('/') || device.starts_with('\\')) {
        uri.link = UsbLink{model, UsbNode{device}};
        return uri;
    }
    // Otherwise a USB port, with the serial number as its one option.
    const auto query = device.find('?');
    std::string name = device.substr(0, query);
    std::string_view options =
        query == std::string::npos ? std::string_view{} : std::string_view(device).substr(query + 1);
    while (!options.empty()) {
        const auto sep = options.find('&');
        const std::string_view option = options.substr(0, sep);
        options = sep == std::string_view::npos ? std::string_view{} : options.substr(sep + 1);
        if (option.starts_with("serial=")) {
            if (name.find('?') != std::string::npos)
                return Failed(error, Quoted(text) + " gives the serial number twice; " + kUsbDeviceForms);
            name += '?';
            name += option;
        } else if (!option.empty())
            IgnoreOptions(uri, option, "USB");
    }
    std::string why;
    auto parsed = ParseUsbDeviceName(name, &why);
    if (!parsed) return Failed(error, Quoted(text) + ": " + why + "; " + kUsbDeviceForms);
    uri.link = UsbLink{model, std::move(*parsed)};
    return uri;
}

std::optional<DeviceUri> ParseParallel(std::string_view text, std::string_view rest, std::string* error) {
    const std::string name = PercentDecode(rest.substr(0, rest.find('?')));
    if (name.empty()) return Failed(error, "no parallel device in '" + std::string(text) + "'");
    ParallelLink port{ParallelDeviceFor(name)};
    if (port.device.empty()) return Failed(error, NoParallelPortText(name));
    DeviceUri uri;
    uri.link = std::move(port);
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
    if (scheme == "parallel") return ParseParallel(text, rest, error);
    return DeviceUri{};
}

// A test of the beginning alone: "socket:" passes here although ParseDeviceUri refuses it.
bool LooksLikeDeviceUri(std::string_view text) {
    for (std::string_view scheme : {"serial:", "parallel:", "usb:", "socket:"})
        if (text.starts_with(scheme)) return true;
    return false;
}

std::string UsbPortText(const UsbLink& usb) {
    const std::string tag(usb.model ? usb.model->tag : std::string_view{});
    if (const auto* node = std::get_if<UsbNode>(&usb.device)) return tag + node->path;
    return tag + UsbDeviceNameText(std::get<UsbDeviceName>(usb.device));
}

std::string LinkTargetText(const LinkSettings& settings) {
    if (const SerialLink* serial = settings.as<SerialLink>()) return serial->device;
    if (const ParallelLink* parallel = settings.as<ParallelLink>()) return parallel->device;
    if (const UsbLink* usb = settings.as<UsbLink>()) return UsbPortText(*usb);
    if (const NetworkLink* net = settings.as<NetworkLink>()) return HostPortText(net->host, net->tcpPort);
    return {};
}

namespace {

struct UriOf {
    std::string operator()(std::monostate) const { return {}; }
    static const char* Word(Parity parity) {
        return parity == Parity::Odd ? "odd" : parity == Parity::Even ? "even" : "none";
    }
    static const char* Word(StopBits stop) {
        return stop == StopBits::OneAndHalf ? "1.5" : stop == StopBits::Two ? "2" : "1";
    }
    std::string operator()(const SerialLink& s) const {
        const LineSettings& l = s.line;
        return "serial:" + s.device + "?baud=" + std::to_string(l.baudRate) +
               "+bits=" + std::to_string(l.dataBits & 0xFF) + "+parity=" + Word(l.parity) +
               "+stop=" + Word(l.stopBits) +
               "+flow=" + (l.flowControl == FlowControl::Hardware ? "hard" : "soft");
    }
    std::string operator()(const ParallelLink& p) const { return "parallel:" + p.device; }
    std::string operator()(const UsbLink& u) const {
        const auto* name = std::get_if<UsbDeviceName>(&u.device);
        if (!name || !name->port.empty()) return "usb:" + UsbPortText(u);
        // A printer named by model and serial number alone, as the print system names it.
        if (!u.model) return {};
        return "usb://" + std::string(kMakerName) + "/" + std::string(u.model->model) +
               (name->serial.empty() ? "" : "?serial=" + name->serial);
    }
    std::string operator()(const NetworkLink& n) const {
        return "socket://" + HostPortText(n.host, n.tcpPort);
    }
};

} // namespace

std::string UriFromSettings(const LinkSettings& settings) {
    return std::visit(UriOf{}, settings.to);
}

} // namespace tarnwell
