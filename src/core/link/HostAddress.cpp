#include "link/HostAddress.h"

namespace tarnwell {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsNumberish(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X';
}

} // namespace

std::optional<uint32_t> ReadDottedQuad(std::string_view text) {
    uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        const auto dot = text.find('.');
        // The first three parts need a dot after them and the fourth must have none, which refuses
        // "1.2.3", "1.2.3.4." and "1.2.3.4.5".
        if ((part < 3) == (dot == std::string_view::npos)) return std::nullopt;
        const std::string_view digits = text.substr(0, dot);
        if (digits.empty()) return std::nullopt;
        uint32_t value = 0;
        for (char c : digits) {
            if (!IsDigit(c)) return std::nullopt;
            value = value * 10 + static_cast<uint32_t>(c - '0');
            // Checked after each digit, so `value` never exceeds 2559 and cannot overflow, however
            // long the text is.
            if (value > 255) return std::nullopt; // leading zeros never reach this
        }
        address = address << 8 | value;
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    }
    return address;
}

std::string DottedQuadText(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
           std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

std::array<int, 4> AddressParts(uint32_t a) {
    return {static_cast<int>(a >> 24), static_cast<int>((a >> 16) & 0xFF), static_cast<int>((a >> 8) & 0xFF),
            static_cast<int>(a & 0xFF)};
}

uint32_t AddressOf(const std::array<int, 4>& parts) {
    uint32_t a = 0;
    for (int part : parts)
        a = a << 8 | (static_cast<uint32_t>(part) & 0xFF);
    return a;
}

std::string HostText(const NetworkHost& host) {
    if (const auto* v4 = std::get_if<Ipv4Address>(&host)) return DottedQuadText(v4->value);
    return std::get<std::string>(host);
}

std::string HostPortText(const NetworkHost& host, uint32_t port) {
    const std::string name = HostText(host);
    const bool v6 = name.find(':') != std::string::npos;
    return (v6 ? "[" + name + "]" : name) + ":" + std::to_string(port);
}

bool LooksLikeIpv4(std::string_view text) {
    if (text.empty() || text.find(':') != std::string_view::npos) return false;
    std::string_view body = text;
    if (body.ends_with('.')) body.remove_suffix(1); // "1.2.3.4." is meant as a number as well
    const auto lastDot = body.rfind('.');
    const std::string_view last = lastDot == std::string_view::npos ? body : body.substr(lastDot + 1);
    bool lastAllDigits = !last.empty();
    for (char c : last)
        lastAllDigits = lastAllDigits && IsDigit(c);
    if (lastAllDigits) return true;
    // Every label a number in some base: "0x7f.1", "017".
    size_t start = 0;
    while (start <= body.size()) {
        const auto dot = body.find('.', start);
        const std::string_view label = body.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (label.empty() || !IsDigit(label.front())) return false;
        for (char c : label)
            if (!IsNumberish(c)) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return true;
}

std::optional<NetworkHost> HostFromText(std::string_view text, std::string* why) {
    if (!LooksLikeIpv4(text)) return NetworkHost{std::string(text)};
    if (const auto address = ReadDottedQuad(text)) return NetworkHost{Ipv4Address{*address}};
    if (why)
        *why = "'" + std::string(text) +
               "' is not an IPv4 address: write four decimal numbers 0 to 255, such as 192.168.1.50";
    return std::nullopt;
}

} // namespace tarnwell
