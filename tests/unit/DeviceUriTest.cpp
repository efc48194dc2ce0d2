#include "system/DeviceUri.h"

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
    EXPECT_EQ(u->parity, 2);
    EXPECT_EQ(u->stopBits, 2);
    EXPECT_EQ(u->flowControl, 1);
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
    EXPECT_EQ(half->stopBits, 1);
    EXPECT_EQ(half->flowControl, 0);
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
    for (const char* bad : {"serial:", "serial:/dev/ttyS0?baud=fast", "serial:/dev/ttyS0?bits=9",
                            "serial:/dev/ttyS0?parity=mark", "serial:/dev/ttyS0?stop=3", "serial:/dev/ttyS0?flow=x",
                            "serial:/dev/ttyS0?speed=9600", "serial:/dev/ttyS0?baud", "parallel:", "socket:host",
                            "socket://host:0", "socket://host:70000", "socket://:9100", "socket://host:12ab"}) {
        std::string why;
        EXPECT_FALSE(ParseDeviceUri(bad, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

} // namespace
} // namespace tarnwell
