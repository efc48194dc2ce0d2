#include "link/DeviceUri.h"
#include "link/HostAddress.h"
#include "link/PortNames.h"

#include "PrintLink.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

// Where a link goes, as its transport takes it: a device, a USB printer's tag and device, a host.
std::string Where(const LinkSettings& link) {
    if (const UsbLink* usb = link.as<UsbLink>()) return UsbPortText(*usb);
    if (const NetworkLink* net = link.as<NetworkLink>()) return HostText(net->host);
    return LinkTargetText(link);
}

const LineSettings& Line(const DeviceUri& u) {
    return u.link.as<SerialLink>()->line;
}

TEST(DeviceUri, SerialWithOptions) {
    const auto u = ParseDeviceUri("serial:" + SerialPorts()[0].device +
                                  "?baud=19200+bits=7+parity=even+stop=2+flow=soft");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->link.kind(), InterfaceType::Serial);
    EXPECT_EQ(Where(u->link), SerialPorts()[0].device);
    EXPECT_EQ(Line(*u).baudRate, 19200u);
    EXPECT_EQ(Line(*u).dataBits, 7);
    EXPECT_EQ(Line(*u).parity, Parity::Even);
    EXPECT_EQ(Line(*u).stopBits, StopBits::Two);
    EXPECT_EQ(Line(*u).flowControl, FlowControl::XonXoff);
}

// What a URI leaves out is the window's start-up line; a port name is the device it stands for.
TEST(DeviceUri, OptionsLeftOutStayUnset) {
    const auto u = ParseDeviceUri("serial:COM1?baud=19200");
    ASSERT_TRUE(u);
    EXPECT_EQ(Where(u->link), SerialPorts().front().device);
    LineSettings expected;
    expected.baudRate = 19200;
    EXPECT_EQ(Line(*u), expected);
    const auto half = ParseDeviceUri("serial:COM5?stop=1.5&flow=hard");
    ASSERT_TRUE(half);
    EXPECT_EQ(Line(*half).stopBits, StopBits::OneAndHalf);
    EXPECT_EQ(Line(*half).flowControl, FlowControl::Hardware);
}

TEST(DeviceUri, OtherSchemes) {
    const auto p = ParseDeviceUri("parallel:" + ParallelPorts()[0].device);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->link, (LinkSettings{ParallelLink{ParallelPorts()[0].device}}));
    EXPECT_EQ(ParseDeviceUri("parallel:LPT1")->link, p->link);
    const auto usb = ParseDeviceUri("usb:K512:/dev/usb/lp0");
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->link, (LinkSettings{UsbLink{&kUsbModels[1], UsbNode{"/dev/usb/lp0"}}}));
    const auto spooler = ParseDeviceUri("usb://KESTRAN/QTX-K512?serial=123");
    ASSERT_TRUE(spooler);
    // The print system's own form names the printer by model and serial number, and no device.
    EXPECT_EQ(spooler->link, (LinkSettings{UsbLink{&kUsbModels[1], UsbDeviceName{"", "123"}}}));
    const auto s = ParseDeviceUri("socket://192.168.1.50:9101");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->link, (LinkSettings{NetworkLink{Ipv4Address{0xC0A80132}, 9101}}));
    EXPECT_EQ(ParseDeviceUri("socket://printer.local")->link.as<NetworkLink>()->tcpPort, 9100u);
    const auto f = ParseDeviceUri("FILE:");
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->link.kind()); // names no link
}

TEST(DeviceUri, MalformedPartsAreRefusedWithAReason) {
    for (const char* bad : {"serial:", "parallel:", "socket:host", "socket://host:0", "socket://host:70000",
                            "socket://:9100", "socket://host:12ab", "socket://host:", "socket://::1:9100",
                            "socket://[::1", "socket://[::1]x", "socket://[]:9100", "usb:K999:/dev/usb/lp0",
                            "usb:K512:", "usb:lp0", "serial:COM0", "parallel:LPT0"}) {
        std::string why;
        EXPECT_FALSE(ParseDeviceUri(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

// An option value that is not understood leaves that option unset and is named; the rest applies.
TEST(DeviceUri, OptionsThatAreNotUnderstoodAreSkippedAndNamed) {
    for (const char* option :
         {"baud=fast", "bits=9", "parity=mark", "stop=3", "flow=none", "speed=9600", "baud"}) {
        const auto u = ParseDeviceUri(std::string("serial:COM2?") + option + "+bits=7");
        ASSERT_TRUE(u) << option;
        EXPECT_EQ(Line(*u).dataBits, 7) << option;
        ASSERT_EQ(u->ignored.size(), 1u) << option;
        EXPECT_FALSE(u->ignored[0].empty());
        LineSettings expected; // the start-up line, but for the bits
        expected.dataBits = 7;
        EXPECT_EQ(Line(*u), expected) << option;
    }
}

// A USB printer is a device path or a USB port with its serial number; anything else is refused
// with what is wrong and the forms that are right, before any link is made.
TEST(DeviceUri, UsbDevicesAreAPathOrAPortAndNothingElse) {
    struct Good {
        const char* uri;
        const char* path;
    };
    for (const Good& g : std::vector<Good>{{"usb:K512:/dev/usb/lp0", "K512:/dev/usb/lp0"},
                                           {"usb:K510:1-4", "K510:1-4"},
                                           {"usb:K512:3-1.2?serial=0001", "K512:3-1.2?serial=0001"},
                                           {"usb:K512:\\\\?\\usb#vid_2d37&pid_0512#0001#{28d78fad}",
                                            "K512:\\\\?\\usb#vid_2d37&pid_0512#0001#{28d78fad}"}}) {
        std::string why;
        const auto u = ParseDeviceUri(g.uri, &why);
        ASSERT_TRUE(u) << g.uri << ": " << why;
        EXPECT_EQ(Where(u->link), g.path);
        EXPECT_TRUE(u->ignored.empty()) << g.uri;
    }
    struct Bad {
        std::string uri;
        const char* says;
    };
    const std::vector<Bad> bad{
        {"usb:K512:1-4?serial=", "?serial= needs the printer's serial number"},
        {"usb:K512:1-", "'1-' is no USB port"},
        {"usb:K512:../../etc/passwd", "'../../etc/passwd' is no USB port"},
        {"usb:K512:lp\x1b[2J", "a USB device name holds no control characters"},
        {"usb:K512:/dev/usb/lp0\x1b", "a USB device name holds no control characters"},
        {"usb:K512:1-4?serial=1&serial=2", "gives the serial number twice"},
        {"usb:K512:1-4?sn=1", "unknown USB option"},
    };
    for (const Bad& b : bad) {
        std::string why;
        const auto u = ParseDeviceUri(b.uri, &why);
        if (u) {
            // An option not understood is named; the rest of the URI stands.
            ASSERT_EQ(u->ignored.size(), 1u) << b.uri;
            EXPECT_NE(u->ignored[0].find(b.says), std::string::npos) << u->ignored[0];
            continue;
        }
        EXPECT_NE(why.find(b.says), std::string::npos) << b.uri << ": " << why;
        EXPECT_NE(why.find("usb:K512:BUS-PORT[?serial=NUMBER]"), std::string::npos) << why;
    }
}

// Options that a printer's URI does not take are named, so that a program taking a URI the user
// typed can refuse them; a lone '/' after a socket's port is nothing.
TEST(DeviceUri, UnknownOptionsAndPathsAreNamed) {
    struct Case {
        const char* uri;
        std::vector<std::string> ignored;
        const char* path;
    };
    for (const Case& c : std::vector<Case>{
             {"usb:K512:1-4?serial=0001&x=1", {"unknown USB option 'x'"}, "K512:1-4?serial=0001"},
             {"socket://host:9100/path", {"a socket URI has no path: '/path'"}, "host"},
             {"socket://host:9100?x=1&waiteof=false",
              {"unknown socket option 'x'", "unknown socket option 'waiteof'"},
              "host"},
             {"socket://[::1]:9100/x?y",
              {"a socket URI has no path: '/x'", "unknown socket option 'y'"},
              "::1"},
             {"socket://host:9100/", {}, "host"},
         }) {
        const auto u = ParseDeviceUri(c.uri);
        ASSERT_TRUE(u) << c.uri;
        EXPECT_EQ(u->ignored, c.ignored) << c.uri;
        EXPECT_EQ(Where(u->link), c.path) << c.uri;
    }
}

TEST(DeviceUri, NetworkHostsOfEveryForm) {
    struct Case {
        const char* uri;
        const char* host;
        uint32_t port;
    };
    for (const Case& c : std::vector<Case>{{"socket://[::1]:9100", "::1", 9100},
                                           {"socket://[fe80::1%25eth0]", "fe80::1%25eth0", 9100},
                                           {"socket://K512-front:9101", "K512-front", 9101},
                                           {"socket://COM1:9100", "COM1", 9100},
                                           {"socket://printer.local/", "printer.local", 9100}}) {
        const auto u = ParseDeviceUri(c.uri);
        ASSERT_TRUE(u) << c.uri;
        ASSERT_EQ(u->link.kind(), InterfaceType::Ethernet) << c.uri;
        EXPECT_EQ(Where(u->link), c.host) << c.uri;
        EXPECT_EQ(u->link.as<NetworkLink>()->tcpPort, c.port) << c.uri;
    }
}

// A device URI and a link description are two spellings of one thing.
TEST(DeviceUri, TurnsIntoALinkDescriptionAndBack) {
    const std::string serial = "serial:" + SerialPorts()[2].device,
                      parallel = "parallel:" + ParallelPorts()[0].device;
    for (const std::string& text :
         {serial + "?baud=19200+bits=7+parity=odd+stop=1.5+flow=soft",
          serial + "?baud=9600+bits=8+parity=none+stop=1+flow=hard", parallel,
          std::string("usb:K512:/dev/usb/lp0"), std::string("usb:K512:1-4?serial=0001"),
          std::string("socket://10.0.0.5:9100"), std::string("socket://[::1]:9101"),
          std::string("usb://KESTRAN/QTX-K512?serial=0001")}) {
        const auto u = ParseDeviceUri(text);
        ASSERT_TRUE(u) << text;
        EXPECT_EQ(UriFromSettings(u->link), text);
    }
    // A port name is spelt as the device it stands for.
    EXPECT_EQ(UriFromSettings(ParseDeviceUri("serial:COM3")->link),
              "serial:" + SerialPorts()[2].device + "?baud=9600+bits=8+parity=none+stop=1+flow=hard");
    const LinkSettings com4 = ParseDeviceUri("serial:COM4")->link;
    EXPECT_EQ(com4.kind(), InterfaceType::Serial);
    EXPECT_EQ(com4.as<SerialLink>()->line.baudRate,
              9600u); // what a URI leaves out is the window's start-up line
    EXPECT_EQ(com4.as<SerialLink>()->line.dataBits, 8);
    EXPECT_EQ(com4.as<SerialLink>()->line.flowControl, FlowControl::Hardware);
    EXPECT_EQ(UriFromSettings(LinkSettings{}), ""); // no port name, no TCP port: no link
}

} // namespace
} // namespace tarnwell
