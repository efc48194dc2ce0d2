/*
 * Turns what a Windows registry says about an installed printer into the link settings the program
 * connects with, using a map in place of the registry. A printer's name leads to its port, and the
 * port's name decides the kind of link; serial line settings and the TCP port number are then
 * looked up under keys of their own. A launch text takes the same path after its outer quotes are
 * removed, unless it is a URI, which gives the link directly. The last test carries the result on
 * to the form, where the device selects an entry of the port list.
 */
#include "system/RegistrySettings.h"

#include "link/PortNames.h"
#include "session/ConnectionForm.h"

#include "MapRegistry.h"
#include "PrintLink.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarnwell {
namespace {

TEST(RegistrySettings, SerialSettingsTexts) {
    struct Case {
        const char* text;
        uint32_t baud;
        // The enums are compared as numbers: parity 0 is none and 2 even; stop bits 0, 1 and 2 are
        // one, one and a half, and two; flow 0 is hardware ("p" or nothing given) and 1 is
        // Xon/Xoff ("x").
        int parity, dataBits, stopBits, flow;
    };
    for (const Case c : {Case{"9600,n,8,1,x", 9600, 0, 8, 0, 1}, Case{"9600,e,7,1.5,p", 9600, 2, 7, 1, 0},
                         Case{"9600,n,8,1", 9600, 0, 8, 0, 0}, Case{"19200,e,7,2", 19200, 2, 7, 2, 0},
                         Case{"9600,n,8,1.5,p", 9600, 0, 8, 1, 0}}) {
        // Built afresh for each row, so a field the text leaves out shows the default and not the
        // value of the row before.
        LineSettings s; // the window at start-up: 8 bits, no parity, one stop bit, hardware
        ApplySerialSettingsText(c.text, s);
        EXPECT_EQ(s.baudRate, c.baud) << c.text;
        EXPECT_EQ(static_cast<int>(s.parity), c.parity) << c.text;
        EXPECT_EQ(s.dataBits, c.dataBits) << c.text;
        EXPECT_EQ(static_cast<int>(s.stopBits), c.stopBits) << c.text;
        EXPECT_EQ(static_cast<int>(s.flowControl), c.flow) << c.text;
    }
    // "9600,n,8,1" leaves what it does not name.
    LineSettings kept;
    kept.stopBits = StopBits::Two;
    // Differs from the default, so a text without a fifth field would be caught if it reset flow
    // control to hardware.
    kept.flowControl = FlowControl::XonXoff;
    ApplySerialSettingsText("9600,n,8,1", kept);
    EXPECT_EQ(kept.stopBits, StopBits::Two);
    EXPECT_EQ(kept.flowControl, FlowControl::XonXoff);
}

TEST(RegistrySettings, ValueTypes) {
    // Type 1 is a registry string. The text ends at the first zero byte, so the "x" behind it is
    // dropped; without a zero, as in the next check, it runs to the end of the data.
    EXPECT_EQ(RegistryString({1, {'C', 'O', 'M', '1', ':', 0, 'x'}}), std::optional<std::string>("COM1:"));
    EXPECT_EQ(RegistryString({2, {'a', 'b'}}), std::optional<std::string>("ab"));
    // The type decides, not the bytes: a letter stored as a number is not a text, and four bytes
    // stored as a string are not a number.
    EXPECT_EQ(RegistryString({4, {'a'}}), std::nullopt);
    // The low byte comes first: 0x238C = 35 * 256 + 140 = 9100.
    EXPECT_EQ(RegistryDword({4, {0x8C, 0x23, 0, 0}}), std::optional<int32_t>(9100));
    EXPECT_EQ(RegistryDword({5, {0x8C, 0x23, 0, 0}}), std::optional<int32_t>(9100)); // little-endian too
    EXPECT_EQ(RegistryDword({1, {0x8C, 0x23, 0, 0}}), std::nullopt);
}

using testing::MapRegistry;

TEST(RegistrySettings, InstalledPrinters) {
    MapRegistry r;
    r.Text(std::string(kPrintersKey) + "Receipt", "Port", "COM2:");
    // Line settings are stored by port name, colon included, under a key shared by all printers,
    // and not with the printer itself.
    r.Text(kPortsKey, "COM2:", "19200,e,7,2");
    r.Text(std::string(kPrintersKey) + "Parallel", "Port", "LPT1:");
    r.Text(std::string(kPrintersKey) + "Usb", "Port", "USB001");
    r.Text(std::string(kPrintersKey) + "Net", "Port", "IP_192.168.1.50");
    r.values[std::string(kTcpPortsKey) + "IP_192.168.1.50|PortNumber"] = {4, {0x8C, 0x23, 0, 0}};
    r.Text(std::string(kPrintersKey) + "File", "Port", "FILE:");

    LinkSettings s = SystemPrinterFromRegistry(r, "Receipt");
    ASSERT_EQ(s.kind(), InterfaceType::Serial);
    // The list starts with COM1 at index 0, so COM2 is entry 1; in the same way LPT1 is entry 0 of
    // the parallel ports.
    EXPECT_EQ(s.as<SerialLink>()->device, SerialPorts()[1].device); // the Port list's COM2
    const LineSettings& line = s.as<SerialLink>()->line;
    EXPECT_EQ(line.baudRate, 19200u);
    EXPECT_EQ(line.dataBits, 7);
    EXPECT_EQ(line.parity, Parity::Even);
    EXPECT_EQ(line.stopBits, StopBits::Two);
    // "19200,e,7,2" has no flow field, so the default stays.
    EXPECT_EQ(line.flowControl, FlowControl::Hardware);

    s = SystemPrinterFromRegistry(r, "Parallel");
    EXPECT_EQ(s, (LinkSettings{ParallelLink{ParallelPorts()[0].device}}));

    s = SystemPrinterFromRegistry(r, "Usb");
    EXPECT_EQ(s.kind(), InterfaceType::Usb);

    s = SystemPrinterFromRegistry(r, "Net");
    // The address comes out of the port's name, as only PortNumber is stored for it: C0 A8 01 32
    // is 192.168.1.50.
    EXPECT_EQ(s, (LinkSettings{NetworkLink{Ipv4Address{0xC0A80132}, 9100}}));
    EXPECT_EQ(FieldsForLink(s).tcpPort, 9100);
    EXPECT_EQ(FieldsForLink(s).baudRate, 9600u); // the speed is no TCP port
    EXPECT_EQ(FieldsForLink(s).host, NetworkHost{Ipv4Address{0xC0A80132}});

    s = SystemPrinterFromRegistry(r, "File");
    // "FILE:" is no serial, parallel or USB port, and what remains is treated as a network link.
    ASSERT_EQ(s.kind(), InterfaceType::Ethernet);
    EXPECT_EQ(s.as<NetworkLink>()->tcpPort, 0u);                              // no port number is looked up
    EXPECT_FALSE(std::holds_alternative<Ipv4Address>(FieldsForLink(s).host)); // the field shows 0.0.0.0
}

// The command line keeps the quotes a name with a space is typed in; one pair around the whole text
// is taken off, nothing else.
TEST(RegistrySettings, OnePairOfQuotesAroundTheCommandLineIsTakenOff) {
    // The pair goes only when the first and last characters are two separate quotes with none
    // between them. A lone quote, a quote after a leading space and two quoted words therefore
    // stay as typed.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\"Till Printer\"", "Till Printer"},
        {"Till Printer", "Till Printer"},
        {"\"Receipt\"", "Receipt"},
        {"\"\"", ""},
        {"\"", "\""},
        {"\"Till\" \"Printer\"", "\"Till\" \"Printer\""},
        {"\"Till Printer", "\"Till Printer"},
        {" \"Till Printer\"", " \"Till Printer\""},
        {"\"socket://127.0.0.1:9100\"", "socket://127.0.0.1:9100"},
        {"", ""},
    };
    for (const auto& [line, text] : cases)
        EXPECT_EQ(LaunchTextFromCommandLine(line), text) << line;

    MapRegistry r;
    r.Text(std::string(kPrintersKey) + "Till Printer", "Port", "LPT2:");
    std::string problem;
    // With the quotes still on, the name would not match the registry key, and the result would be
    // a network link and a problem text.
    const LinkSettings s = LinkForRegistryLaunch(LaunchTextFromCommandLine("\"Till Printer\""), r, &problem);
    EXPECT_EQ(s, (LinkSettings{ParallelLink{ParallelPorts()[1].device}}));
    EXPECT_EQ(problem, "");
}

TEST(RegistrySettings, CommandLineIsAUriOrAnInstalledPrinter) {
    MapRegistry r;
    r.Text(std::string(kPrintersKey) + "Receipt", "Port", "COM2:");
    std::string problem;
    LinkSettings s = LinkForRegistryLaunch("Receipt", r, &problem);
    ASSERT_EQ(s.kind(), InterfaceType::Serial);
    EXPECT_EQ(s.as<SerialLink>()->device, SerialPorts()[1].device);
    EXPECT_EQ(problem, "");

    s = LinkForRegistryLaunch("socket://10.0.0.7:9100", r, &problem);
    EXPECT_EQ(s, (LinkSettings{NetworkLink{Ipv4Address{0x0A000007}, 9100}}));
    EXPECT_EQ(problem, "");

    // An unknown name is no hard failure: the caller still gets a network link, with port 0, and
    // has to look at the problem text to learn what went wrong.
    s = LinkForRegistryLaunch("Nobody", r, &problem);
    ASSERT_EQ(s.kind(), InterfaceType::Ethernet);
    EXPECT_EQ(s.as<NetworkLink>()->tcpPort, 0u); // no TCP port either
    EXPECT_EQ(problem, "There is no printer \"Nobody\" on this system.");
}

// The installed printer's port is read into the device it stands for, and the window selects the
// entry of that device: COM12, spelt with the device-namespace prefix in the list, is found too.
TEST(RegistrySettings, APrintersPortIsTheDeviceOfItsPortListEntry) {
    MapRegistry r;
    r.Text(std::string(kPrintersKey) + "Till", "Port", "COM12:");
    r.Text(std::string(kPrintersKey) + "Kitchen", "Port", "COM2:");
    // No devices are passed in, so the list holds just the fixed COM entries, and COMn stands at
    // index n - 1.
    const FormList<LinkSettings> ports = SerialPortEntries({});
    EXPECT_EQ(PreselectionFor(FieldsForLink(LinkForRegistryLaunch("Till", r)), ports).port, 11);
    EXPECT_EQ(ports[11].text, "\\\\.\\COM12");
    EXPECT_EQ(PreselectionFor(FieldsForLink(LinkForRegistryLaunch("Kitchen", r)), ports).port, 1);
    // With three parts the last one fills the remaining two bytes, so 1 becomes 0.1. A part above
    // 255 keeps its low byte, as the next check shows: 300 - 256 = 44.
    EXPECT_EQ(SplitDottedAddress("192.168.1"), (std::array<int, 4>{192, 168, 0, 1}));
    EXPECT_EQ(SplitDottedAddress("300.1.2.3"), (std::array<int, 4>{44, 1, 2, 3}));
    // The device of a serial line, and one present, are the entries named for them.
    EXPECT_EQ(SerialPortEntries({"/dev/ttyUSB0"})[10].text, "\\\\.\\COM11");
    EXPECT_EQ(SerialPortEntries({"/dev/ttyUSB0"})[10].value,
              (LinkSettings{SerialLink{SerialPorts()[10].device, {}}}));
    // A device that is present comes after the COM entries and shifts none of them: index 10 is
    // still COM11.
    EXPECT_EQ(SerialPortEntries({"/dev/ttyUSB0"})[14].text, "/dev/ttyUSB0");
}

} // namespace
} // namespace tarnwell
