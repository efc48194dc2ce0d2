#include "link/UsbDeviceName.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

// A printer without a printer node is named by its bus and port path, and its serial number when
// it has one; the name reads back as it was written.
TEST(UsbDeviceName, PortPathAndSerialNumber) {
    struct Case {
        const char* text;
        const char* port;
        const char* serial;
    };
    for (const Case c :
         {Case{"1-4", "1-4", ""}, Case{"3-1.2.4", "3-1.2.4", ""}, Case{"1-4?serial=0001", "1-4", "0001"},
          Case{"12-10?serial=A-7 x", "12-10", "A-7 x"}}) {
        const auto name = ParseUsbDeviceName(c.text);
        ASSERT_TRUE(name) << c.text;
        EXPECT_EQ(name->port, c.port) << c.text;
        EXPECT_EQ(name->serial, c.serial) << c.text;
        EXPECT_EQ(UsbDeviceNameText(*name), c.text);
    }
}

TEST(UsbDeviceName, AnythingElseIsNoName) {
    for (const char* text : {"", "1", "1-", "-4", "usb1", "1-4.", "1-.4", "1-4-2", "1--4", "a-4",
                             "1-4?serial=", "1-4?sn=1", "/dev/usb/lp0", "1-4/../x"})
        EXPECT_FALSE(ParseUsbDeviceName(text)) << text;
}

} // namespace
} // namespace tarnwell
