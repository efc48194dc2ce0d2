// How the command line's device names and the Port list's names become links on Windows.

#include "link/DeviceUri.h"
#include "link/PortNames.h"
#include "link/PrinterLink.h"
#include "system/LinkNames.h"
#include "system/LinkNames_win32.h"
#include "util/Messages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tarnwell {
namespace {

// Windows opens COM1 to COM9 by their bare names, but from COM10 on the "\\.\" prefix is needed.
// An empty result means that the text names no port; the match is exact, so "com1" and "COM1x"
// give nothing here.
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
    for (const Case& c : cases)
        EXPECT_EQ(DevicePathForPort(c.name), c.device) << c.name;
    EXPECT_EQ(SerialPortNames().size(), 14u);
    // The index counts from 0, so entry 9 is the tenth port and the first one listed with the
    // prefix.
    EXPECT_EQ(SerialPortNames()[9], "\\\\.\\COM10");
}

// Lower case and a closing colon are evened out, so "lpt2:" gives "LPT2". A typed "\\.\" prefix is
// kept, and a plain COM12 stays plain, since DevicePathForPort adds the prefix.
TEST(LinkForName, PortNamesInEverySpellingAUserTypes) {
    struct Case {
        const char* text;
        InterfaceType kind;
        const char* port;
    } cases[] = {
        {"COM3", InterfaceType::Serial, "COM3"},   {"com3", InterfaceType::Serial, "COM3"},
        {"COM3:", InterfaceType::Serial, "COM3"},  {"\\\\.\\COM12", InterfaceType::Serial, "\\\\.\\COM12"},
        {"COM12", InterfaceType::Serial, "COM12"}, {"LPT1", InterfaceType::Parallel, "LPT1"},
        {"lpt2:", InterfaceType::Parallel, "LPT2"}};
    for (const Case& c : cases) {
        std::string why;
        const auto s = LinkForName(c.text, why);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(s->kind, c.kind);
        EXPECT_EQ(s->portName, c.port);
        // The name sets no speed, so the starting value stands, for LPT ports as well.
        EXPECT_EQ(s->baudRate, 9600u);
        EXPECT_TRUE(why.empty());
    }
}

TEST(LinkForName, DeviceUrisAreLeftToTheUriReader) {
    for (const char* text : {"socket://127.0.0.1:9100", "serial:COM1?baud=19200", "parallel:LPT1",
                             "usb:K512:x", "ipp://host/printers/x"}) {
        // Starts with old text to prove that LinkForName clears it. No link together with an empty
        // reason means that the text is for the URI reader; no link with a reason is a refusal.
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
    // The same order as a caller needs: LinkForName has to decline the text before ParseDeviceUri
    // gets it.
    ASSERT_FALSE(LinkForName(uri, why));
    const auto parsed = ParseDeviceUri(uri, &why);
    ASSERT_TRUE(parsed) << why;
    const LinkSettings s = SettingsFromUri(*parsed);
    EXPECT_EQ(s.kind, InterfaceType::Usb);
    // portName keeps the "K512:" tag in front of the path. UsbDevicePath takes it off, while
    // UriFromSettings needs it to give back the same URI.
    EXPECT_EQ(UsbDevicePath(s.portName), path);
    EXPECT_EQ(UriFromSettings(s), uri);
}

// A registry held in a map, so that the lookup runs without the system's own. Key path and value
// name are joined with "|" into one map key, and a pair that was not stored reads as nullopt, like
// a missing value.
class MapRegistry final : public RegistryReader {
  public:
    std::optional<RegistryValue> QueryValue(const std::string& key, const std::string& name) override {
        const auto it = values.find(key + "|" + name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void Text(const std::string& key, const std::string& name, const std::string& text) {
        RegistryValue v{1, std::vector<uint8_t>(text.begin(), text.end())};
        // Registry strings are stored with their closing null, so the reader is given one here
        // too.
        v.data.push_back(0);
        values[key + "|" + name] = v;
    }
    void Number(const std::string& key, const std::string& name, uint32_t n) {
        // Type 4 is REG_DWORD, stored lowest byte first: 9100 = 0x238C becomes 8C 23 00 00.
        values[key + "|" + name] = {4, {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}};
    }
    std::map<std::string, RegistryValue> values;
};

TEST(LinkForPrinter, EachKindOfPortAsTheWindowWouldPreselectIt) {
    MapRegistry r;
    const std::string printers = kPrintersKey;
    r.Text(printers + "Till", "Port", "COM12:");
    // The value name keeps the colon of the printer's Port text, while the link's portName loses
    // it. The fields are speed, parity, data bits, stop bits and flow control.
    r.Text(kPortsKey, "COM12:", "57600,o,8,1.5,x");
    r.Text(printers + "Office", "Port", "LPT1:");
    r.Text(printers + "Front", "Port", "IP_192.168.1.50");
    r.Number(std::string(kTcpPortsKey) + "IP_192.168.1.50", "PortNumber", 9100);
    r.Text(printers + "Desk", "Port", "USB001");
    r.Text(printers + "Pdf", "Port", "FILE:");
    r.Text(printers + "Nowhere", "Port", "IP_printer");
    int searches = 0;
    std::vector<std::string> attached;
    // Counts its calls and reads `attached` afresh, so the test can plug printers in between two
    // lookups.
    auto search = [&] {
        ++searches;
        return attached;
    };
    std::string why;

    auto s = win32::LinkForPrinter(r, "Till", why, search);
    ASSERT_TRUE(s) << why;
    EXPECT_EQ(s->kind, InterfaceType::Serial);
    EXPECT_EQ(s->portName, "COM12");
    EXPECT_EQ(DevicePathForPort(s->portName), "\\\\.\\COM12");
    EXPECT_EQ(s->baudRate, 57600u);
    EXPECT_EQ(s->parity, Parity::Odd);
    EXPECT_EQ(s->stopBits, StopBits::OneAndHalf);
    EXPECT_EQ(s->flowControl, FlowControl::XonXoff);

    s = win32::LinkForPrinter(r, "Office", why, search);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, InterfaceType::Parallel);
    EXPECT_EQ(s->portName, "LPT1");

    s = win32::LinkForPrinter(r, "Front", why, search);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, InterfaceType::Ethernet);
    EXPECT_EQ(s->portName, "192.168.1.50");
    EXPECT_EQ(s->tcpPort, 9100u);

    // The serial, parallel and network printers were settled from the registry alone; the search
    // for USB printers runs just for a USB port.
    EXPECT_EQ(searches, 0);
    EXPECT_FALSE(win32::LinkForPrinter(r, "Desk", why, search));
    EXPECT_EQ(why, MessageFor(MessageId::NoUsbPrinter).text);
    // The registry's "USB001" does not say which device is meant, so the first one found is taken.
    attached = {"K512:\\\\?\\usb#vid_2d37&pid_0512#a#{x}", "K510:\\\\?\\usb#vid_2d37&pid_0510#b#{x}"};
    s = win32::LinkForPrinter(r, "Desk", why, search);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, InterfaceType::Usb);
    EXPECT_EQ(s->portName, attached.front());
    EXPECT_EQ(searches, 2);

    for (const char* name : {"Pdf", "Nowhere"}) {
        // Cleared so that the text checked below comes from this call and not from the one before.
        why.clear();
        EXPECT_FALSE(win32::LinkForPrinter(r, name, why, search)) << name;
        EXPECT_NE(why.find("not to a network address"), std::string::npos) << why;
    }
    // A name with no Port value is reported as an unknown printer, not as one with an unsuitable
    // port.
    EXPECT_FALSE(win32::LinkForPrinter(r, "Gone", why, search));
    EXPECT_EQ(why, "There is no printer \"Gone\" on this system.");
}

} // namespace
} // namespace tarnwell
