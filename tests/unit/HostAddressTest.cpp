// The one reader of typed IPv4 addresses: four decimal numbers, wherever an address is typed.

#include "link/HostAddress.h"
#include "fleet/NetworkDiscovery.h"
#include "link/DeviceUri.h"
#include "system/LaunchLink.h"

#include <gtest/gtest.h>

#include <array>

namespace tarnwell {
namespace {

// Each text goes through ReadDottedQuad and, where it is accepted, back through DottedQuadText, so
// one row checks both directions. Leading zeros are dropped, and the limit is on the value of a
// part and not on its digits: "0255" has four digits and is read as 255, while "0256" is refused.
TEST(HostAddress, ReadsEachPartAsADecimalNumber) {
    struct Case {
        const char* text;
        const char* address; // as DottedQuadText gives it; nullptr: refused
    };
    const std::vector<Case> cases{
        {"10.0.0.051", "10.0.0.51"},         // not the octal 10.0.0.41
        {"192.168.001.010", "192.168.1.10"}, // not 192.168.1.8
        {"010.1.1.1", "10.1.1.1"},
        {"127.000.000.009", "127.0.0.9"}, // 09 is no octal number at all
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"1.2.3.0255", "1.2.3.255"},
        {"256.1.1.1", nullptr},
        {"1.2.3.256", nullptr},
        {"1.2.3.0256", nullptr},
        {"1.2.3", nullptr}, // no short forms
        {"1.2", nullptr},
        {"2130706433", nullptr}, // nor one number for the whole address
        {"0x7f.0.0.1", nullptr}, // nor hexadecimal
        {"1.2.3.4.", nullptr},
        {"1.2.3.4.5", nullptr},
        {"1..2.3", nullptr},
        {".1.2.3", nullptr},
        {"", nullptr},
        {" 1.2.3.4", nullptr},
        {"1.2.3.4 ", nullptr},
        {"+1.2.3.4", nullptr},
        {"1.-2.3.4", nullptr},
        {"1.2.3.4x", nullptr},
        {"printer.local", nullptr},
        {"::1", nullptr},
    };
    for (const Case& c : cases) {
        const auto a = ReadDottedQuad(c.text);
        if (c.address) {
            // A fatal check, because the next line dereferences the optional. It ends the whole
            // test, so the rows after a failing one are not tried.
            ASSERT_TRUE(a) << c.text;
            EXPECT_EQ(DottedQuadText(*a), c.address) << c.text;
        } else {
            // The message is built only when the check fails, which is when a holds a value, so
            // value_or shows the address that was wrongly read.
            EXPECT_FALSE(a) << c.text << " read as " << DottedQuadText(a.value_or(0));
        }
    }
}

// HostFromText sends a text one of three ways: four decimal parts become an Ipv4Address, a name or
// an IPv6 address is kept letter for letter, and a text that only resembles a number is refused. A
// digit at the front does not decide this: "3com" is a name, while "017" and "printer.10" are
// refused.
TEST(HostAddress, HostNamesAndIpv6StayAsGivenAndNumbersMustBeAddresses) {
    struct Case {
        const char* text;
        const char* host; // nullptr: refused
    };
    const std::vector<Case> cases{
        {"10.0.0.051", "10.0.0.51"},
        {"192.168.001.010", "192.168.1.10"},
        {"localhost", "localhost"},
        {"K512-front", "K512-front"},
        {"printer.store.example", "printer.store.example"},
        {"3com.example", "3com.example"},
        {"3com", "3com"},
        {"::1", "::1"},
        {"fe80::1%25eth0", "fe80::1%25eth0"},
        {"1.2.3", nullptr},
        {"0x7f.0.0.1", nullptr},
        {"0x7f000001", nullptr},
        {"2130706433", nullptr},
        {"017", nullptr},
        {"1.2.3.4.", nullptr},
        {"256.1.1.1", nullptr},
        {"printer.10", nullptr}, // a name's last label is never a number
    };
    for (const Case& c : cases) {
        // Made anew for each row, so that the reason left by an earlier refusal cannot satisfy the
        // check on this one.
        std::string why;
        const auto host = HostFromText(c.text, &why);
        if (c.host) {
            ASSERT_TRUE(host) << c.text << ": " << why;
            EXPECT_EQ(HostText(*host), c.host);
            // An IPv4 address is kept as its numbers, whatever else is kept as given.
            EXPECT_EQ(std::holds_alternative<Ipv4Address>(*host), ReadDottedQuad(c.text).has_value())
                << c.text;
        } else {
            EXPECT_FALSE(host) << c.text << " taken as " << HostText(host.value_or(NetworkHost{}));
            // Each refused row must name the form that is expected, so the user learns what to
            // type and not just that the text was wrong.
            EXPECT_NE(why.find("four decimal numbers"), std::string::npos) << why;
        }
    }
}

// Every place an address is typed goes through the one reader.
TEST(HostAddress, DeviceUrisAndNetworkRangesReadDecimalParts) {
    struct UriCase {
        const char* uri;
        const char* host; // nullptr: refused
    };
    // The port may be left out, as in the second row, and the brackets around an IPv6 host belong
    // to the URI and not to the host: "[::1]" gives "::1".
    for (const UriCase& c : std::vector<UriCase>{{"socket://10.0.0.051:9100", "10.0.0.51"},
                                                 {"socket://192.168.001.010", "192.168.1.10"},
                                                 {"socket://localhost:9100", "localhost"},
                                                 {"socket://[::1]:9100", "::1"},
                                                 {"socket://1.2.3:9100", nullptr},
                                                 {"socket://0x7f.0.0.1:9100", nullptr},
                                                 {"socket://256.0.0.1", nullptr}}) {
        std::string why;
        const auto uri = ParseDeviceUri(c.uri, &why);
        if (c.host) {
            ASSERT_TRUE(uri) << c.uri << ": " << why;
            EXPECT_EQ(HostText(uri->link.as<NetworkLink>()->host), c.host);
        } else {
            EXPECT_FALSE(uri) << c.uri;
            // The reason comes through ParseDeviceUri here, and the phrase looked for is another
            // one than in the HostFromText test; a change of wording has to keep both.
            EXPECT_NE(why.find("is not an IPv4 address"), std::string::npos) << c.uri << ": " << why;
        }
    }
    struct RangeCase {
        const char* text;
        const char* range; // nullptr: refused
        // Part of the reason a refused row must give; accepted rows leave it empty and do not use
        // it.
        const char* says;
    };
    for (const RangeCase& c :
         std::vector<RangeCase>{{"192.168.001.000/24", "192.168.1.0/24:9100", ""},
                                {"010.000.000.051", "10.0.0.51/32:9100", ""},
                                {"127.0.0.08/32:9101", "127.0.0.8/32:9101", ""},
                                {"::1/128", nullptr, "IPv6 ranges are not searched"},
                                {"fe80::/64:9100", nullptr, "IPv6 ranges are not searched"},
                                {"[::1]/128", nullptr, "IPv6 ranges are not searched"},
                                {"0x0a.0.0.0/24", nullptr, "is not a network"},
                                {"10.0.0/24", nullptr, "is not a network"}}) {
        std::string why;
        const auto range = ParseNetworkRange(c.text, &why);
        if (c.range) {
            ASSERT_TRUE(range) << c.text << ": " << why;
            EXPECT_EQ(range->Text(), c.range);
        } else {
            EXPECT_FALSE(range) << c.text;
            EXPECT_NE(why.find(c.says), std::string::npos) << c.text << ": " << why;
        }
    }
}

// The windows' launch for a device URI or a system printer's URI (both front ends share it).
TEST(HostAddress, TheWindowsLaunchReadsTheAddressAsDecimalNumbers) {
    // Knows the queue "front" only. Its URI has leading zeros, so the row for it shows that a
    // looked-up address is read the same way as a typed one.
    auto lookUp = [](const std::string& queue) -> std::optional<std::string> {
        if (queue == "front") return "socket://192.168.001.010:9101";
        return std::nullopt;
    };
    struct Case {
        const char* launch;
        const char* host; // nullptr: refused with the reader's reason
        // The address as four numbers, all zero in the refused rows.
        std::array<int, 4> shown;
    };
    for (const Case& c : std::vector<Case>{{"socket://10.0.0.051:9100", "10.0.0.51", {10, 0, 0, 51}},
                                           {"front", "192.168.1.10", {192, 168, 1, 10}},
                                           {"socket://0x0a.0.0.1:9100", nullptr, {0, 0, 0, 0}},
                                           {"socket://10.1:9100", nullptr, {0, 0, 0, 0}}}) {
        std::string problem;
        const LinkSettings s = LinkForLaunch(c.launch, lookUp, &problem);
        // LinkForLaunch returns settings even when it refuses the address, and they are still
        // those of a network link; the refusal shows only in problem. The kind is checked first
        // because the next line takes the link as a NetworkLink.
        ASSERT_EQ(s.kind(), InterfaceType::Ethernet) << c.launch;
        const NetworkHost& host = s.as<NetworkLink>()->host;
        if (c.host) {
            EXPECT_EQ(problem, "") << c.launch;
            EXPECT_EQ(HostText(host), c.host);
        } else {
            EXPECT_NE(problem.find("is not an IPv4 address"), std::string::npos)
                << c.launch << ": " << problem;
        }
        const auto* v4 = std::get_if<Ipv4Address>(&host);
        const std::array<int, 4> shown = v4 ? AddressParts(v4->value) : std::array<int, 4>{};
        EXPECT_EQ(shown, c.shown) << c.launch;
    }
}

} // namespace
} // namespace tarnwell
