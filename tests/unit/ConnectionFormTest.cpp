// The main window's form: its lists, each entry with what it stands for; the controls read into
// it; the link it describes; what a launch selects in it, by value.
#include "session/ConnectionForm.h"

#include "link/DeviceUri.h"
#include "link/PortNames.h"

#include "PrintLink.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

std::vector<UsbLink> Found(std::vector<UsbLink> printers, int* calls) {
    ++*calls;
    return printers;
}

// A link as a device URI describes it.
LinkSettings Uri(const std::string& text) {
    std::string why;
    const auto uri = ParseDeviceUri(text, &why);
    EXPECT_TRUE(uri) << text << ": " << why;
    return uri ? uri->link : LinkSettings{};
}

UsbLink UsbOf(const std::string& where) {
    return *Uri("usb:" + where).as<UsbLink>();
}

TEST(ConnectionFields, EachInterfaceChoiceSetsUpItsListsAndEnabling) {
    int searches = 0;
    const std::vector<std::string> devices{"/dev/ttyUSB0"};
    const auto none = [&] { return Found({}, &searches); };
    const auto two = [&] {
        return Found({UsbOf("K510:/dev/usb/lp1"), UsbOf("K512:1-4?serial=0001")}, &searches);
    };

    const InterfaceSetup serial = SetupForInterface(InterfaceType::Serial, devices, none);
    ASSERT_EQ(serial.ports.size(), SerialPortNames().size() + 1);
    EXPECT_EQ(serial.ports.front().text, "COM1");
    EXPECT_EQ(serial.ports[9].text, "\\\\.\\COM10");
    EXPECT_EQ(serial.ports.back().text, "/dev/ttyUSB0");
    // Each entry stands for its device: COM1 is the first serial line, a device present is itself.
    EXPECT_EQ(serial.ports.front().value, (LinkSettings{SerialLink{SerialPorts().front().device, {}}}));
    EXPECT_EQ(serial.ports.back().value, (LinkSettings{SerialLink{"/dev/ttyUSB0", {}}}));
    EXPECT_TRUE(serial.portEnabled && serial.serialListsEnabled && serial.refillBaudRates);
    EXPECT_FALSE(serial.networkEnabled || serial.usb || serial.usbFellBack);

    const InterfaceSetup parallel = SetupForInterface(InterfaceType::Parallel, devices, none);
    EXPECT_EQ(TextsOf(parallel.ports), (std::vector<std::string>{"LPT1", "LPT2", "LPT3"}));
    EXPECT_EQ(parallel.ports[2].value, (LinkSettings{ParallelLink{ParallelPorts()[2].device}}));
    EXPECT_TRUE(parallel.portEnabled);
    EXPECT_FALSE(parallel.serialListsEnabled || parallel.networkEnabled || parallel.refillBaudRates);

    const InterfaceSetup net = SetupForInterface(InterfaceType::Ethernet, devices, none);
    EXPECT_TRUE(net.ports.empty());
    EXPECT_FALSE(net.portEnabled || net.serialListsEnabled);
    EXPECT_TRUE(net.networkEnabled);
    EXPECT_EQ(searches, 0); // only USB searches

    const InterfaceSetup usb = SetupForInterface(InterfaceType::Usb, devices, two);
    EXPECT_EQ(TextsOf(usb.ports), (std::vector<std::string>{"K510:/dev/usb/lp1", "K512:1-4?serial=0001"}));
    EXPECT_EQ(usb.ports[1].value, (LinkSettings{UsbLink{&kUsbModels[1], UsbDeviceName{"1-4", "0001"}}}));
    EXPECT_TRUE(usb.usb && usb.portEnabled);
    EXPECT_FALSE(usb.usbFellBack || usb.serialListsEnabled);
    EXPECT_EQ(usb.interface, InterfaceType::Usb);

    // No printer found: the serial set-up, told apart so that the window says so.
    const InterfaceSetup fallBack = SetupForInterface(InterfaceType::Usb, devices, none);
    EXPECT_TRUE(fallBack.usb && fallBack.usbFellBack && fallBack.serialListsEnabled &&
                fallBack.refillBaudRates);
    EXPECT_EQ(fallBack.interface, InterfaceType::Serial);
    ASSERT_FALSE(fallBack.ports.empty());
    EXPECT_EQ(fallBack.ports.front().text, "COM1");
    EXPECT_EQ(searches, 2);

    EXPECT_EQ(BaudRateEntries()[kStartupBaudEntry].text, "9600");
    EXPECT_EQ(BaudRateEntries()[kStartupBaudEntry].value, 9600u);
    EXPECT_EQ(BaudRateEntries()[kSerialBaudEntry].text, "19200");
}

// The controls are read by the entries selected: a speed is the value its entry stands for, never
// its text.
TEST(ConnectionFields, ListsAreReadAsTheWindowReadsThem) {
    const FormList<LinkSettings> ports = SerialPortEntries({});
    ConnectionFields f;
    f.port = ports[2].value; // COM3, as a launch left it
    ReadSelections({0, 6, 1, 2, 1, 1}, ports, f);
    EXPECT_EQ(f.port, ports[0].value); // COM1
    EXPECT_EQ(f.baudRate, 115200u);
    EXPECT_EQ(f.dataBits, 7);
    EXPECT_EQ(f.parity, Parity::Even);
    EXPECT_EQ(f.stopBits, StopBits::OneAndHalf);
    EXPECT_EQ(f.flowControl, FlowControl::XonXoff);

    // Nothing selected: the port and parity are kept, numbers give 0, the others nothing.
    ReadSelections({}, ports, f);
    EXPECT_EQ(f.port, ports[0].value);
    EXPECT_EQ(f.parity, Parity::Even);
    EXPECT_EQ(f.baudRate, 0u);
    EXPECT_EQ(f.dataBits, 0);
    EXPECT_EQ(f.stopBits, std::nullopt);
    EXPECT_EQ(f.flowControl, std::nullopt);

    // Ethernet does not read the port.
    f.interface = InterfaceType::Ethernet;
    ReadSelections({1, 0, 1, -1, -1, -1}, ParallelPortEntries(), f);
    EXPECT_EQ(f.port, ports[0].value);
    EXPECT_EQ(f.baudRate, 2400u);
    EXPECT_EQ(f.dataBits, 7);
    ReadSelections({-1, 7, 2, -1, -1, -1}, ports, f); // past the lists' values
    EXPECT_EQ(f.baudRate, 0u);
    EXPECT_EQ(f.dataBits, 0);
}

// The interface choice is the link's kind, and the Port entry of that interface says where it
// goes, whatever the entry is called; the link is never left to guess either from a name.
TEST(ConnectionFields, TheInterfaceChoiceIsTheKindOfEveryLinkTheWindowBuilds) {
    const std::vector<std::string> devices{"/dev/ttyUSB0"};
    const auto usb = [] { return std::vector<UsbLink>{UsbOf("K512:/dev/usb/lp1"), UsbOf("K510:1-4")}; };
    for (InterfaceType type : {InterfaceType::Serial, InterfaceType::Parallel, InterfaceType::Usb}) {
        const InterfaceSetup setup = SetupForInterface(type, devices, usb);
        for (size_t i = 0; i < setup.ports.size(); ++i) {
            ConnectionFields f = FieldsForLink(setup.ports[i].value);
            f.interface = type;
            const LinkSettings s = LinkSettingsFromFields(f, Ipv4Address{0x0A000005});
            EXPECT_EQ(s.kind(), type) << setup.ports[i].text;
            EXPECT_EQ(LinkTargetText(s), LinkTargetText(setup.ports[i].value)) << setup.ports[i].text;
        }
    }
    // A serial entry goes with the line settings of the other lists.
    ConnectionFields f = FieldsForLink(SerialPortEntries({})[2].value);
    ReadSelections({2, 3, 1, 2, 2, 1}, SerialPortEntries({}), f);
    EXPECT_EQ(LinkSettingsFromFields(f, {}),
              (LinkSettings{SerialLink{SerialPorts()[2].device,
                                       {19200, 7, StopBits::Two, Parity::Even, FlowControl::XonXoff}}}));
    // An entry of another interface, or a choice that is no interface, names no link.
    f.interface = InterfaceType::Parallel;
    EXPECT_FALSE(LinkSettingsFromFields(f, {}).kind());
    f.interface = std::nullopt;
    EXPECT_FALSE(LinkSettingsFromFields(f, {}).kind());

    // A host name is no port name, whatever letters it begins with; without a port number the form
    // names no link.
    ConnectionFields net;
    net.interface = InterfaceType::Ethernet;
    net.port = SerialPortEntries({})[0].value;
    net.tcpPort = 9100;
    EXPECT_EQ(LinkSettingsFromFields(net, std::string("K512.shop.lan")),
              (LinkSettings{NetworkLink{std::string("K512.shop.lan"), 9100}}));
    net.tcpPort = 0;
    EXPECT_FALSE(LinkSettingsFromFields(net, std::string("K512.shop.lan")).kind());
}

TEST(ConnectionFields, PortNumberEditTakesDecimalIntegersOnly) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    for (const Case c :
         {Case{"9100", 9100}, Case{" 9100 ", 9100}, Case{"+80", 80}, Case{"-1", -1}, Case{"0", 0},
          Case{"", std::nullopt}, Case{"  ", std::nullopt}, Case{"91x", std::nullopt},
          Case{"0x10", std::nullopt}, Case{"+-1", std::nullopt}, Case{"99999999999", std::nullopt}})
        EXPECT_EQ(IntegerFromText(c.text), c.value) << "[" << c.text << "]";
}

TEST(Preselection, WhatALaunchSelectsPerInterface) {
    ConnectionFields f = FieldsForLink(Uri("serial:COM2?baud=19200+bits=7+parity=even+stop=1.5+flow=soft"));
    Preselection p = PreselectionFor(f, SerialPortEntries({}));
    EXPECT_EQ(p.port, 1);
    EXPECT_EQ(p.baudRate, 3);
    EXPECT_EQ(p.dataBits, 1);
    EXPECT_EQ(p.parity, 2);
    EXPECT_EQ(p.stopBits, 1);
    EXPECT_EQ(p.flowControl, 1);
    EXPECT_FALSE(p.showAddress || p.setUpSerial);

    f = FieldsForLink(Uri("parallel:LPT3"));
    p = PreselectionFor(f, ParallelPortEntries());
    EXPECT_EQ(p.port, 2);
    EXPECT_FALSE(p.baudRate || p.dataBits);

    f = FieldsForLink(Uri("socket://192.168.1.50"));
    p = PreselectionFor(f, {});
    EXPECT_TRUE(p.showAddress);
    EXPECT_EQ(f.host, NetworkHost{Ipv4Address{0xC0A80132}});
    EXPECT_FALSE(p.port || p.baudRate);

    f.interface = std::nullopt;
    EXPECT_TRUE(PreselectionFor(f, {}).setUpSerial);
}

// A launch's link selects the entry that stands for the same device, by value: a serial line
// named by its device path or by the port name the list spells otherwise, a device present by
// its path, and the line settings each by its own value; nothing when no entry is that device.
TEST(Preselection, TheEntryOfTheLaunchsDeviceIsFoundByValue) {
    const FormList<LinkSettings> serial = SerialPortEntries({"/dev/ttyACM0", "/dev/ttyUSB0"});
    struct Case {
        LinkSettings link;
        int port;
    };
    for (const Case& c :
         {Case{SerialLink{SerialPorts()[0].device, {}}, 0}, Case{Uri("serial:COM12"), 11},
          Case{Uri("serial:\\\\.\\COM12"), 11}, Case{SerialLink{SerialPorts()[11].device, {}}, 11},
          Case{SerialLink{"/dev/ttyUSB0", {}}, 15}, Case{SerialLink{"/dev/ttyUSB1", {}}, -1},
          Case{SerialLink{"/dev/serial/by-id/x", {}}, -1}}) {
        const Preselection p = PreselectionFor(FieldsForLink(c.link), serial);
        EXPECT_EQ(p.port, c.port) << testing::PrintToString(c.link);
    }
    // Speeds not in the list select nothing, not the entry that begins alike ("115200" for 115).
    for (const char* uri : {"serial:COM1?baud=115", "serial:COM1?baud=1200"})
        EXPECT_EQ(PreselectionFor(FieldsForLink(Uri(uri)), serial).baudRate, -1) << uri;
    const FormList<LinkSettings> parallel = ParallelPortEntries();
    EXPECT_EQ(PreselectionFor(FieldsForLink(ParallelLink{ParallelPorts()[1].device}), parallel).port, 1);
    EXPECT_EQ(PreselectionFor(FieldsForLink(Uri("parallel:LPT2")), parallel).port, 1);
    EXPECT_EQ(PreselectionFor(FieldsForLink(ParallelLink{"/dev/lp7"}), parallel).port, -1);
    // A parallel port is no serial line, though the paths of both would do for one.
    EXPECT_EQ(PreselectionFor(FieldsForLink(SerialLink{ParallelPorts()[0].device, {}}), parallel).port, -1);
}

// A USB launch selects its printer: by its node, by its USB device name, by model and serial
// number as a print queue of the print system's own names it, or as the only one of its model;
// the first printer otherwise.
TEST(Preselection, TheUsbPrinterOfALaunchIsFoundByValue) {
    const FormList<LinkSettings> ports =
        UsbPortEntries({UsbOf("K512:/dev/usb/lp0"), UsbOf("K510:1-4"), UsbOf("K512:1-6?serial=0001"),
                        UsbOf("K512:/dev/usb/lp2")});
    struct Case {
        const char* uri;
        int entry;
    };
    for (const Case c : {Case{"usb:K512:/dev/usb/lp2", 3}, Case{"usb:K512:/dev/usb/lp0", 0},
                         Case{"usb:K512:1-6?serial=0001", 2}, Case{"usb:K510:1-4", 1},
                         Case{"usb://KESTRAN/QTX-K512?serial=0001", 2}, Case{"usb://KESTRAN/QTX-K510", 1},
                         Case{"usb://KESTRAN/QTX-K512", 0}, // three of the model: the first
                         Case{"usb://KESTRAN/QTX-K512?serial=0009", 0}, Case{"usb://OTHER/X?serial=0001", 0},
                         Case{"usb:K512:/dev/usb/lp9", 0}, Case{"usb:K510:/dev/usb/lp0", 0}}) {
        EXPECT_EQ(UsbEntryFor(Uri(c.uri), ports), c.entry) << c.uri;
        EXPECT_EQ(PreselectionFor(FieldsForLink(Uri(c.uri)), ports).port, c.entry) << c.uri;
    }
}

} // namespace
} // namespace tarnwell
