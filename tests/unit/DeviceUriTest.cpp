#include "link/DeviceUri.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

TEST(DeviceUri, SerialWithOptions) {
    const auto u = ParseDeviceUri("serial:/dev/ttyS0?baud=19200+bits=7+parity=even+stop=2+flow=soft");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->kind, DeviceUri::Kind::Serial);
    EXPECT_EQ(u->path, "/dev/ttyS0");
    EXPECT_EQ(u->baudRate, 19200u);
    EXPECT_EQ(u->dataBits, 7);
    EXPECT_EQ(u->parity, Parity::Even);
    EXPECT_EQ(u->stopBits, StopBits::Two);
    EXPECT_EQ(u->flowControl, FlowControl::XonXoff);
    EXPECT_EQ(InterfaceOf(*u), InterfaceType::Serial);
}

TEST(DeviceUri, OptionsLeftOutStayUnset) {
    const auto u = ParseDeviceUri("serial:COM1?baud=9600");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->path, "COM1");
    EXPECT_EQ(u->baudRate, 9600u);
    EXPECT_FALSE(u->dataBits || u->parity || u->stopBits || u->flowControl);
    const auto half = ParseDeviceUri("serial:/dev/ttyUSB0?stop=1.5&flow=hard");
    ASSERT_TRUE(half);
    EXPECT_EQ(half->stopBits, StopBits::OneAndHalf);
    EXPECT_EQ(half->flowControl, FlowControl::Hardware);
}

TEST(DeviceUri, OtherSchemes) {
    const auto p = ParseDeviceUri("parallel:/dev/lp0");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, DeviceUri::Kind::Parallel);
    EXPECT_EQ(p->path, "/dev/lp0");
    const auto usb = ParseDeviceUri("usb:K512:/dev/usb/lp0");
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->kind, DeviceUri::Kind::Usb);
    EXPECT_EQ(usb->path, "K512:/dev/usb/lp0");
    const auto spooler = ParseDeviceUri("usb://KESTRAN/QTX-K512?serial=123");
    ASSERT_TRUE(spooler);
    EXPECT_EQ(spooler->kind, DeviceUri::Kind::Usb);
    EXPECT_EQ(spooler->path, "");
    const auto s = ParseDeviceUri("socket://192.168.1.50:9101");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, DeviceUri::Kind::Socket);
    EXPECT_EQ(s->path, "192.168.1.50");
    EXPECT_EQ(s->tcpPort, 9101u);
    EXPECT_EQ(ParseDeviceUri("socket://printer.local")->tcpPort, 9100u);
    const auto f = ParseDeviceUri("FILE:");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, DeviceUri::Kind::Other);
    EXPECT_EQ(InterfaceOf(*f), InterfaceType::Ethernet);
}

TEST(DeviceUri, MalformedPartsAreRefusedWithAReason) {
    for (const char* bad : {"serial:", "parallel:", "socket:host", "socket://host:0", "socket://host:70000",
                            "socket://:9100", "socket://host:12ab", "socket://host:", "socket://::1:9100",
                            "socket://[::1", "socket://[::1]x", "socket://[]:9100", "usb:K999:/dev/usb/lp0",
                            "usb:K512:", "usb:lp0"}) {
        std::string why;
        EXPECT_FALSE(ParseDeviceUri(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

// An option value that is not understood leaves that option unset and is named; the rest applies.
TEST(DeviceUri, OptionsThatAreNotUnderstoodAreSkippedAndNamed) {
    for (const char* option : {"baud=fast", "bits=9", "parity=mark", "stop=3", "flow=none", "speed=9600", "baud"}) {
        const auto u = ParseDeviceUri(std::string("serial:/dev/ttyS1?") + option + "+bits=7");
        ASSERT_TRUE(u) << option;
        EXPECT_EQ(u->dataBits, 7) << option;
        ASSERT_EQ(u->ignored.size(), 1u) << option;
        EXPECT_FALSE(u->ignored[0].empty());
        EXPECT_FALSE(u->baudRate || u->parity || u->stopBits || u->flowControl) << option;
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
        EXPECT_EQ(u->path, g.path);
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
              {"unknown socket option 'x'", "unknown socket option 'waiteof'"}, "host"},
             {"socket://[::1]:9100/x?y", {"a socket URI has no path: '/x'", "unknown socket option 'y'"}, "::1"},
             {"socket://host:9100/", {}, "host"},
         }) {
        const auto u = ParseDeviceUri(c.uri);
        ASSERT_TRUE(u) << c.uri;
        EXPECT_EQ(u->ignored, c.ignored) << c.uri;
        EXPECT_EQ(u->path, c.path) << c.uri;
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
        EXPECT_EQ(u->kind, DeviceUri::Kind::Socket) << c.uri;
        EXPECT_EQ(u->path, c.host) << c.uri;
        EXPECT_EQ(u->tcpPort, c.port) << c.uri;
    }
}

// A device URI and a link description are two spellings of one thing.
TEST(DeviceUri, TurnsIntoALinkDescriptionAndBack) {
    for (const char* text : {"serial:/dev/ttyAMA0?baud=19200+bits=7+parity=odd+stop=1.5+flow=soft",
                             "serial:COM3?baud=9600+bits=8+parity=none+stop=1+flow=hard", "parallel:/dev/lp0",
                             "usb:K512:/dev/usb/lp0", "socket://10.0.0.5:9100", "socket://[::1]:9101"}) {
        const auto u = ParseDeviceUri(text);
        ASSERT_TRUE(u) << text;
        EXPECT_EQ(UriFromSettings(SettingsFromUri(*u)), text);
    }
    const LinkSettings serial = SettingsFromUri(*ParseDeviceUri("serial:/dev/ttyUSB0"));
    EXPECT_EQ(serial.kind, InterfaceType::Serial);
    EXPECT_EQ(serial.baudRate, 9600u); // what a URI leaves out is the window's start-up line
    EXPECT_EQ(serial.dataBits, 8);
    EXPECT_EQ(serial.flowControl, FlowControl::Hardware);
    EXPECT_EQ(UriFromSettings(LinkSettings{}), ""); // no port name, no TCP port: no link
}

} // namespace
} // namespace tarnwell
