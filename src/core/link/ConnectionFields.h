#pragma once

#include "link/LinkSettings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// The connection window's form: the interface choice, the values its lists stand for, the TCP
// port, and the host a launch named for a network printer.
struct ConnectionFields {
    int32_t interfaceChoice = 0;
    std::string portName; // the Port list's entry: a port name, a device path, a tagged USB device
    std::string host;     // a network printer's host as a launch gave it (what the address shows first)
    int32_t baudRate = 0;
    int32_t dataBits = 0;
    int32_t parity = 0;
    int32_t stopBits = 0;
    int32_t flowControl = 0;
    int32_t tcpPort = 0;
};

// The fields as the window starts: serial, 9600 bits per second, 8 data bits, no parity, one stop
// bit, hardware flow control.
ConnectionFields StartupFields();

// The link the window's fields describe; `address` is the IP control's dotted text. The interface
// choice is the link's kind, whatever the port is called; a choice that is no interface names none.
LinkSettings LinkSettingsFromFields(const ConnectionFields& fields, std::string_view address);

// The form for a link a launch named: its kind as the interface choice, its settings in the
// lists' fields, and for a network printer its host and TCP port.
ConnectionFields FieldsForLink(const LinkSettings& link);

// The speeds and data bits the Baud Rate and Data Bits lists stand for, in list order.
inline constexpr std::array<uint32_t, 7> kBaudRates{2400, 4800, 9600, 19200, 38400, 57600, 115200};
inline constexpr std::array<int32_t, 2> kDataBits{8, 7};

// The fixed entries of the window's serial lists, in list order.
const std::vector<std::string>& BaudRateEntries();    // "2400" ... "115200"; filled when serial is set up
const std::vector<std::string>& DataBitsEntries();    // "8", "7"
const std::vector<std::string>& ParityEntries();      // "None", "Odd", "Even"
const std::vector<std::string>& StopBitsEntries();    // "1", "1.5", "2"
const std::vector<std::string>& FlowControlEntries(); // "Hardware", "Xon/Xoff"
// The program starts at 9600 bits per second; choosing "SERIAL" afterwards shows 19200.
inline constexpr int kStartupBaudEntry = 2;
inline constexpr int kSerialBaudEntry = 3;

// What the settings controls show for one interface choice (SetupInterface).
struct InterfaceSetup {
    int32_t interfaceChoice = 0; // the interface set up: serial when USB found no printer
    std::vector<std::string> portEntries;
    bool portEnabled = false;
    bool serialListsEnabled = false;
    bool networkEnabled = false; // the IP address, the port number (and the search beside them)
    // Empty the Baud Rate list, fill it with BaudRateEntries and select kSerialBaudEntry.
    bool refillBaudRates = false;
    // USB was asked for: select Port entry 0 and write the fields into the controls; the
    // preselection of a launch does not run.
    bool usb = false;
    // USB found no printer: tell the user (NoUsbPrinter), set serial up at its start-up line.
    bool usbFellBack = false;
};

// The lists and the enabling for an interface choice (0 serial, 1 parallel, 3 Ethernet, any other
// value USB). Serial lists the named ports, then `serialDevices`; USB lists what `discoverUsb` finds.
InterfaceSetup SetupForInterface(int type, const std::vector<std::string>& serialDevices,
                                 const std::function<std::vector<std::string>()>& discoverUsb);

// A list as the window reads it: its selected entry (-1: none) and that entry's text.
struct ListReading {
    int index = -1;
    std::string text;
};
struct SettingsListsReading {
    ListReading port, baudRate, dataBits, parity, stopBits, flowControl;
};

// ReadControls, once the interface choice and the port number are read: the port's entry (kept
// when nothing is selected, not read for Ethernet), speed and data bits as the values their
// selected entries stand for (nothing selected gives 0), parity only when an entry is selected,
// stop bits and flow control as indexes (-1 when nothing is selected).
void ReadSettingsLists(const SettingsListsReading& lists, ConnectionFields& fields);

// The port-number edit as a decimal integer (spaces around it allowed, an optional sign);
// nothing when it holds something else, and the window then asks for an integer.
std::optional<int32_t> IntegerFromText(std::string_view text);

} // namespace tarnwell
