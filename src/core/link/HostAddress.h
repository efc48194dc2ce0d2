#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// The one reader of a typed IPv4 address: four decimal numbers 0 to 255 joined by dots, leading
// zeros allowed ("10.0.0.051" is 10.0.0.51, never the octal 10.0.0.41). Short forms ("1.2.3"),
// hexadecimal or octal parts ("0x7f.0.0.1"), signs, spaces and a trailing dot are refused.
// The address in host order.
std::optional<uint32_t> ReadDottedQuad(std::string_view text);

// "192.168.1.5" for an address in host order.
std::string DottedQuadText(uint32_t address);

// A host with a TCP port, as a link names where it goes: "192.168.1.5:9100", "printer.lan:9100";
// an IPv6 address in brackets, "[::1]:9100".
std::string HostPortText(std::string_view host, uint32_t port);

// Whether a text is meant as a numeric IPv4 address rather than a host name: its last label is
// all digits, or every label begins with a digit and holds only digits, hexadecimal letters and
// 'x' (the forms the system's own readers would take as a number).
bool LooksLikeIpv4(std::string_view text);

// A host as the user typed it, made ready for a network link: a dotted IPv4 address in its
// decimal form without leading zeros; a host name or an IPv6 address as given. Nothing, with why,
// for a text that is meant as an IPv4 address and is not four decimal numbers 0 to 255.
std::optional<std::string> HostFromText(std::string_view text, std::string* why = nullptr);

// The numeric addresses a host stands for ("localhost": "127.0.0.1", "::1"), as a network link
// would try them, through the system's resolver (in the network link's platform file), each once;
// an IPv4 address written as IPv6 ("::ffff:127.0.0.1") as the IPv4 address it is. Empty when the
// name is not known or the text is meant as an IPv4 address and is not one.
std::vector<std::string> ResolveHost(const std::string& host);

} // namespace tarnwell
