/*
 * Turns a device URI into a kind, a path and the line or port settings that go with it, and maps
 * the kind to an interface type. ParseDeviceUri splits at the first colon and handles each scheme
 * in its own block; serial options go one by one through ApplySerialOption. A malformed URI of a
 * known scheme gives no result, with the reason in `error` if the caller passed one. Text of an
 * unknown scheme is not an error: it is kept whole as kind Other.
 */
#include "system/DeviceUri.h"

#include <charconv>

namespace tarnwell {
namespace {

// Accepts the text only if all of it is a decimal number that fits 32 bits. "9600x" stops before
// the end, "-1" has a sign that from_chars refuses for unsigned types, and "4294967296" is out of
// range; all three give nothing.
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

// Decodes %XX and copies everything else. "%2Fdev" becomes "/dev", as 2 * 16 + 15 is 47, the
// slash. A percent sign without two hex digits after it, as in "50%" or "%zz", is kept as it is
// and is no error.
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

// The false result lets a caller store the reason and return in one statement; Failed does the
// same for functions that return an optional.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

std::nullopt_t Failed(std::string* error, std::string why) {
    Fail(error, std::move(why));
    return std::nullopt;
}

// Names and values are matched exactly, in lower case. An option given twice takes the later
// value. On failure, options applied earlier stay in `uri`, so the caller must drop it, as
// ParseDeviceUri does.
bool ApplySerialOption(DeviceUri& uri, std::string_view name, std::string_view value, std::string* error) {
    if (name == "baud") {
        const auto v = Number(value);
        // Zero is refused, but any other number passes; whether the port can run at that rate is
        // not checked here.
        if (!v || *v == 0) return Fail(error, "bad baud rate '" + std::string(value) + "'");
        uri.baudRate = *v;
    } else if (name == "bits") {
        if (value != "7" && value != "8") return Fail(error, "bits must be 7 or 8, not '" + std::string(value) + "'");
        uri.dataBits = value == "8" ? 8 : 7;
    } else if (name == "parity") {
        if (value == "none") uri.parity = 0;
        else if (value == "odd") uri.parity = 1;
        else if (value == "even") uri.parity = 2;
        else return Fail(error, "parity must be none, odd or even, not '" + std::string(value) + "'");
    } else if (name == "stop") {
        // stopBits holds a code and not the number of bits: "1" is stored as 0, "1.5" as 1 and "2"
        // as 2.
        if (value == "1") uri.stopBits = 0;
        else if (value == "1.5") uri.stopBits = 1;
        else if (value == "2") uri.stopBits = 2;
        else return Fail(error, "stop must be 1, 1.5 or 2, not '" + std::string(value) + "'");
    } else if (name == "flow") {
        if (value == "hard" || value == "rtscts" || value == "dtrdsr") uri.flowControl = 0;
        else if (value == "soft") uri.flowControl = 1;
        else return Fail(error, "flow must be hard or soft, not '" + std::string(value) + "'");
    } else {
        return Fail(error, "unknown serial option '" + std::string(name) + "'");
    }
    return true;
}

} // namespace

std::optional<DeviceUri> ParseDeviceUri(std::string_view text, std::string* error) {
    DeviceUri uri;
    // Without a colon the scheme stays empty, so a bare name such as "LPT1" falls through to kind
    // Other. Schemes are compared in lower case only, so "Serial:" ends there too.
    const auto colon = text.find(':');
    const std::string_view scheme = colon == std::string_view::npos ? std::string_view{} : text.substr(0, colon);
    const std::string_view rest = colon == std::string_view::npos ? text : text.substr(colon + 1);

    if (scheme == "serial") {
        uri.kind = DeviceUri::Kind::Serial;
        const auto q = rest.find('?');
        // With no question mark, q is npos and substr takes all of the rest as the path.
        uri.path = PercentDecode(rest.substr(0, q));
        if (uri.path.empty()) return Failed(error, "no serial device in '" + std::string(text) + "'");
        if (q != std::string_view::npos) {
            std::string_view options = rest.substr(q + 1);
            while (!options.empty()) {
                // Options may be separated by + or &. "baud=9600+bits=8" gives "baud=9600" first
                // and leaves "bits=8" for the next turn. Two separators in a row make an empty
                // option, which is skipped.
                const auto sep = options.find_first_of("+&");
                const std::string_view option = options.substr(0, sep);
                options = sep == std::string_view::npos ? std::string_view{} : options.substr(sep + 1);
                if (option.empty()) continue;
                const auto eq = option.find('=');
                if (eq == std::string_view::npos) return Failed(error, "serial option without value: '" + std::string(option) + "'");
                if (!ApplySerialOption(uri, option.substr(0, eq), option.substr(eq + 1), error)) return std::nullopt;
            }
        }
        return uri;
    }
    if (scheme == "parallel") {
        uri.kind = DeviceUri::Kind::Parallel;
        // Anything after the question mark is dropped without being looked at.
        uri.path = PercentDecode(rest.substr(0, rest.find('?')));
        if (uri.path.empty()) return Failed(error, "no parallel device in '" + std::string(text) + "'");
        return uri;
    }
    if (scheme == "usb") {
        uri.kind = DeviceUri::Kind::Usb;
        // Only the form with a plain path, such as "usb:/dev/usb/lp0", names a device file. The
        // form with "//" names a printer instead, so the path is left empty, and unlike in the
        // other schemes that is no error.
        uri.path = rest.starts_with("//") ? std::string{} : PercentDecode(rest);
        return uri;
    }
    if (scheme == "socket") {
        uri.kind = DeviceUri::Kind::Socket;
        if (!rest.starts_with("//")) return Failed(error, "a socket URI is socket://HOST:PORT");
        std::string_view authority = rest.substr(2);
        authority = authority.substr(0, authority.find_first_of("/?"));
        // "printer:9101/x" is cut to "printer:9101" above, then split here into host and port. The
        // host is stored in path. Without a colon the whole text is the host and the port stays
        // 9100.
        const auto portColon = authority.rfind(':');
        uri.path = std::string(authority.substr(0, portColon));
        uri.tcpPort = 9100;
        if (portColon != std::string_view::npos) {
            // A colon with nothing behind it is an error and does not fall back to the default,
            // because Number refuses empty text.
            const auto port = Number(authority.substr(portColon + 1));
            if (!port || *port == 0 || *port > 65535)
                return Failed(error, "bad TCP port in '" + std::string(text) + "'");
            uri.tcpPort = *port;
        }
        if (uri.path.empty()) return Failed(error, "no host in '" + std::string(text) + "'");
        return uri;
    }
    uri.kind = DeviceUri::Kind::Other;
    uri.path = std::string(text);
    return uri;
}

// Kind Other counts as Ethernet, like a socket. The switch has no default, so a compiler can warn
// when a new kind is not handled; the last return only serves values outside the enum.
InterfaceType InterfaceOf(const DeviceUri& uri) {
    switch (uri.kind) {
    case DeviceUri::Kind::Serial: return InterfaceType::Serial;
    case DeviceUri::Kind::Parallel: return InterfaceType::Parallel;
    case DeviceUri::Kind::Usb: return InterfaceType::Usb;
    case DeviceUri::Kind::Socket:
    case DeviceUri::Kind::Other: return InterfaceType::Ethernet;
    }
    return InterfaceType::Ethernet;
}

} // namespace tarnwell
