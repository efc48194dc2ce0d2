// How the command line's device names and the Port list's names become links on Windows.

#include "link/DeviceUri.h"
#include "link/PortNames.h"
#include "link/PrinterLink.h"
#include "system/LinkNames.h"
#include "system/LinkNames_win32.h"
#include "util/Messages.h"

#include "MapRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwell {
namespace {

TEST(WindowsPortNames, APortNameIsItsDevicePath) {
    struct Case {
        const char* name;
        const char* device;
    } cases[] = {{"COM1", "COM1"},
                 {"COM9", "COM9"},
                 {"COM10", "\\\\.\\COM10"},
                 {"COM12", "\\\\.\\COM12"},
                 {"\\\\.\\COM3", "\\\\.\\COM3"},
                 {"LPT1", "LPT1"},
                 {"\\\\.\\LPT2", "\\\\.\\LPT2"},
                 {"COM0", ""},
                 {"COM", ""},
                 {"COM1x", ""},
                 {"/dev/ttyS0", ""},
                 {"C:\\temp\\x", ""},
                 {"com1", ""},
                 {"NUL", ""}};
    // Each a serial or a parallel port's, or none.
    for (const Case& c : cases) {
        const std::string serial = SerialDeviceFor(c.name), parallel = ParallelDeviceFor(c.name);
        // At most one of the two functions may claim a name. When neither does, the comparison
        // below gets the empty parallel result, which is what the table expects for a name that is
        // no port.
        EXPECT_TRUE(serial.empty() || parallel.empty()) << c.name;
        EXPECT_EQ(serial.empty() ? parallel : serial, c.device) << c.name;
    }
    EXPECT_EQ(SerialPortNames().size(), 14u);
    // Index 9 is the tenth port, the first one that needs the prefix.
    EXPECT_EQ(SerialPortNames()[9], "\\\\.\\COM10");
}

TEST(LinkForName, PortNamesInEverySpellingAUserTypes) {
    // Each as the device the port is opened by: COM12 only in the device namespace.
    struct Case {
        const char* text;
        InterfaceType kind;
        const char* device;
    } cases[] = {{"COM3", InterfaceType::Serial, "COM3"},
                 {"com3", InterfaceType::Serial, "COM3"},
                 {"COM3:", InterfaceType::Serial, "COM3"},
                 {"\\\\.\\COM12", InterfaceType::Serial, "\\\\.\\COM12"},
                 {"COM12", InterfaceType::Serial, "\\\\.\\COM12"},
                 {"LPT1", InterfaceType::Parallel, "LPT1"},
                 {"lpt2:", InterfaceType::Parallel, "LPT2"}};
    for (const Case& c : cases) {
        std::string why;
        const auto s = LinkForName(c.text, why);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(s->kind(), c.kind);
        EXPECT_EQ(LinkTargetText(*s), c.device);
        // A bare port name says nothing about the line, so a serial link made from it must come
        // with 9600 baud; a parallel link has no line to check.
        if (const SerialLink* serial = s->as<SerialLink>()) {
            EXPECT_EQ(serial->line.baudRate, 9600u);
        }
        EXPECT_TRUE(why.empty());
    }
}

TEST(LinkForName, DeviceUrisAreLeftToTheUriReader) {
    for (const char* text : {"socket://127.0.0.1:9100", "serial:COM1?baud=19200", "parallel:LPT1",
                             "usb:K512:x", "ipp://host/printers/x"}) {
        // The text starts out filled to prove that LinkForName clears it. No link and an empty
        // reason mean that the name is left to ParseDeviceUri, while no link and a reason, as in
        // the next test, mean a refusal.
        std::string why = "stale";
        EXPECT_FALSE(LinkForName(text, why)) << text;
        EXPECT_TRUE(why.empty()) << text;
    }
}

TEST(LinkForName, AnUnknownPrinterNameIsRefusedWithItsName) {
    std::string why;
    EXPECT_FALSE(LinkForName("No Such Printer 4711", why));
    EXPECT_EQ(why, "There is no printer \"No Such Printer 4711\" on this system.");
}

TEST(LinkForName, WhatDiscoverListsIsADeviceUriOfTheUsbLink) {
    // "?", "#" and "&" belong to a USB device path here; the link gets the path without its tag.
    const std::string path = "\\\\?\\usb#vid_2d37&pid_0512#5&1a&0&2#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    const std::string uri = "usb:K512:" + path;
    std::string why;
    ASSERT_FALSE(LinkForName(uri, why));
    const auto parsed = ParseDeviceUri(uri, &why);
    ASSERT_TRUE(parsed) << why;
    const LinkSettings s = parsed->link;
    ASSERT_EQ(s.kind(), InterfaceType::Usb);
    EXPECT_EQ(std::get<UsbNode>(s.as<UsbLink>()->device).path, path);
    // The way back must give the same text, so that a listed name can be used again as it stands.
    EXPECT_EQ(UriFromSettings(s), uri);
}

using testing::MapRegistry;

TEST(LinkForPrinter, EachKindOfPortAsTheWindowWouldPreselectIt) {
    MapRegistry r;
    const std::string printers = kPrintersKey;
    // Each printer's "Port" value names its port, and the port's own settings are looked up under
    // a separate key by that name, here "COM12:" with its colon.
    r.Text(printers + "Till", "Port", "COM12:");
    r.Text(kPortsKey, "COM12:", "57600,o,8,1.5,x");
    r.Text(printers + "Office", "Port", "LPT1:");
    r.Text(printers + "Front", "Port", "IP_192.168.1.50");
    r.Number(std::string(kTcpPortsKey) + "IP_192.168.1.50", "PortNumber", 9100);
    r.Text(printers + "Desk", "Port", "USB001");
    r.Text(printers + "Pdf", "Port", "FILE:");
    r.Text(printers + "Nowhere", "Port", "IP_printer");
    // Counts the searches, to show that the USB devices are looked for only when a printer's port
    // calls for it.
    int searches = 0;
    std::vector<UsbLink> attached;
    auto search = [&] {
        ++searches;
        return attached;
    };
    std::string why;

    auto s = win32::LinkForPrinter(r, "Till", why, search);
    ASSERT_TRUE(s) << why;
    ASSERT_EQ(s->kind(), InterfaceType::Serial);
    // The colon of the registry's port name is gone and the device prefix has been added.
    EXPECT_EQ(s->as<SerialLink>()->device, "\\\\.\\COM12");
    const LineSettings& line = s->as<SerialLink>()->line;
    EXPECT_EQ(line.baudRate, 57600u);
    EXPECT_EQ(line.parity, Parity::Odd);
    EXPECT_EQ(line.stopBits, StopBits::OneAndHalf);
    EXPECT_EQ(line.flowControl, FlowControl::XonXoff);

    s = win32::LinkForPrinter(r, "Office", why, search);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, LinkSettings{ParallelLink{"LPT1"}});

    s = win32::LinkForPrinter(r, "Front", why, search);
    ASSERT_TRUE(s);
    // The address is one number with its first part in the highest byte: C0 A8 01 32 is
    // 192.168.1.50.
    EXPECT_EQ(*s, (LinkSettings{NetworkLink{Ipv4Address{0xC0A80132}, 9100}}));

    // The serial, parallel and network printers were all resolved from the registry alone.
    EXPECT_EQ(searches, 0);
    EXPECT_FALSE(win32::LinkForPrinter(r, "Desk", why, search));
    EXPECT_EQ(why, MessageFor(MessageId::NoUsbPrinter).text);
    // The second model is put first on purpose: the link taken must be the first one the search
    // returned, not the first in the model table.
    attached = {UsbLink{&kUsbModels[1], UsbNode{"\\\\?\\usb#vid_2d37&pid_0512#a#{x}"}},
                UsbLink{&kUsbModels[0], UsbNode{"\\\\?\\usb#vid_2d37&pid_0510#b#{x}"}}};
    s = win32::LinkForPrinter(r, "Desk", why, search);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, LinkSettings{attached.front()});
    // Each request for the USB printer searched once, so a printer attached after the first,
    // failed request was found by the second.
    EXPECT_EQ(searches, 2);

    for (const char* name : {"Pdf", "Nowhere"}) {
        // The reason of an earlier failure would otherwise still be there and could satisfy the
        // check below.
        why.clear();
        EXPECT_FALSE(win32::LinkForPrinter(r, name, why, search)) << name;
        EXPECT_NE(why.find("not to a network address"), std::string::npos) << why;
    }
    EXPECT_FALSE(win32::LinkForPrinter(r, "Gone", why, search));
    EXPECT_EQ(why, "There is no printer \"Gone\" on this system.");
}

} // namespace
} // namespace tarnwell
