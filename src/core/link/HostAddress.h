#pragma once

#include "link/LinkSettings.h"

#include <array>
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

// The four numbers of an address, as the windows' address fields show them, first number first;
// and the address of four numbers, each taken to its low 8 bits.
std::array<int, 4> AddressParts(uint32_t address);
uint32_t AddressOf(const std::array<int, 4>& parts);

// A host as it is written and as the system's resolver is given it: "192.168.1.5", "printer.lan",
// "::1".
std::string HostText(const NetworkHost& host);

// A host with a TCP port, as a link names where it goes: "192.168.1.5:9100", "printer.lan:9100";
// an IPv6 address in brackets, "[::1]:9100".
std::string HostPortText(const NetworkHost& host, uint32_t port);

// Whether a text is meant as a numeric IPv4 address rather than a host name: its last label is
// all digits, or every label begins with a digit and holds only digits, hexadecimal letters and
// 'x' (the forms the system's own readers would take as a number).
bool LooksLikeIpv4(std::string_view text);

// The one reader of a host the user typed, where a link is described: a dotted IPv4 address as its
// four decimal numbers; a host name or an IPv6 address as given. Nothing, with why, for a text
// that is meant as an IPv4 address and is not four decimal numbers 0 to 255.
std::optional<NetworkHost> HostFromText(std::string_view text, std::string* why = nullptr);

// The numeric addresses a host stands for ("localhost": 127.0.0.1, "::1"), as a network link
// would try them, through the system's resolver (in the network link's file), each once; an IPv4
// address written as IPv6 ("::ffff:127.0.0.1") as the IPv4 address it is. An IPv4 address stands
// for itself. Empty when the name is not known.
std::vector<NetworkHost> ResolveHost(const NetworkHost& host);

} // namespace tarnwell
