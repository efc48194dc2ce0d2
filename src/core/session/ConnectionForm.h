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

// One entry of a list of the main window: the text it shows and what it stands for. The window
// shows the texts and tells which entry is selected; the value is read from the entry, never
// from its text.
template <typename Value> struct FormEntry {
    std::string text;
    Value value;
};
template <typename Value> using FormList = std::vector<FormEntry<Value>>;

template <typename Value> std::vector<std::string> TextsOf(const FormList<Value>& list) {
    std::vector<std::string> texts;
    texts.reserve(list.size());
    for (const FormEntry<Value>& entry : list)
        texts.push_back(entry.text);
    return texts;
}

// The entry of a list whose value is `value`; -1 when there is none.
template <typename Value> int EntryOf(const FormList<Value>& list, const Value& value) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].value == value) return static_cast<int>(i);
    return -1;
}

// The interface buttons, in the order they stand.
inline constexpr std::array<InterfaceType, 4> kInterfaceButtons{
    InterfaceType::Serial, InterfaceType::Parallel, InterfaceType::Usb, InterfaceType::Ethernet};

// The fixed lists of the serial line, in list order.
const FormList<uint32_t>& BaudRateEntries();       // "2400" ... "115200"; filled when serial is set up
const FormList<int32_t>& DataBitsEntries();        // "8", "7"
const FormList<Parity>& ParityEntries();           // "None", "Odd", "Even"
const FormList<StopBits>& StopBitsEntries();       // "1", "1.5", "2"
const FormList<FlowControl>& FlowControlEntries(); // "Hardware", "Xon/Xoff"
// The program starts at 9600 bits per second; choosing "SERIAL" afterwards shows 19200.
inline constexpr int kStartupBaudEntry = 2;
inline constexpr int kSerialBaudEntry = 3;

// The Port list of an interface, each entry with the part of a link it stands for: the named
// serial ports, then the serial devices present by their paths; the parallel ports; the USB
// printers found ("K512:/dev/usb/lp0", "K512:1-4?serial=0001").
FormList<LinkSettings> SerialPortEntries(const std::vector<std::string>& serialDevices);
FormList<LinkSettings> ParallelPortEntries();
FormList<LinkSettings> UsbPortEntries(const std::vector<UsbLink>& printers);

// What the settings controls show for one interface choice (SetupInterface).
struct InterfaceSetup {
    InterfaceType interface = InterfaceType::Serial; // the interface set up: serial when USB found no printer
    FormList<LinkSettings> ports;
    bool portEnabled = false;
    bool serialListsEnabled = false;
    bool networkEnabled = false; // the IP address, the port number (and the search beside them)
    // Empty the Baud Rate list, fill it with BaudRateEntries and select kSerialBaudEntry.
    bool refillBaudRates = false;
    // USB was asked for: select the Port entry of the printer and write the fields into the
    // controls; the preselection of a launch does not run.
    bool usb = false;
    // USB found no printer: tell the user (NoUsbPrinter), set serial up at its start-up line.
    bool usbFellBack = false;
};

// The lists and the enabling for an interface choice. USB lists what `discoverUsb` finds.
InterfaceSetup SetupForInterface(InterfaceType type, const std::vector<std::string>& serialDevices,
                                 const std::function<std::vector<UsbLink>()>& discoverUsb);

// The window's form: the interface choice, what the lists' selected entries stand for, the TCP
// port, and the host a launch named for a network printer. A launch fills it from its link; the
// controls are read into it before a check.
struct ConnectionFields {
    std::optional<InterfaceType> interface = InterfaceType::Serial; // nothing: no button is checked
    // What the selected Port entry stands for (for serial its device, the line settings being the
    // other lists'); kept while the list has no entry selected.
    LinkSettings port;
    uint32_t baudRate = 0;                            // 0: no entry selected
    int32_t dataBits = 0;                             // 0: no entry selected
    Parity parity = Parity::None;                     // kept while the list has no entry selected
    std::optional<StopBits> stopBits = StopBits::One; // nothing: no entry selected
    std::optional<FlowControl> flowControl = FlowControl::Hardware;
    int32_t tcpPort = 0;
    NetworkHost host; // a network printer's host as a launch gave it (what the address shows first)
};

// The selected entries of the settings lists, as the window tells them (-1: none).
struct ListSelections {
    int port = -1, baudRate = -1, dataBits = -1, parity = -1, stopBits = -1, flowControl = -1;
};

// ReadControls, once the interface choice and the port number are read: the Port entry's value
// (kept when nothing is selected, not read for Ethernet), and the values of the other lists'
// selected entries (speed and data bits 0, stop bits and flow control nothing, parity kept when
// nothing is selected).
void ReadSelections(const ListSelections& selected, const FormList<LinkSettings>& ports,
                    ConnectionFields& fields);

// The link the form describes: the interface choice is its kind, and the Port entry of that
// interface says where it goes; a network printer goes to `host` (see ConnectionSession) on the
// form's TCP port, and without a port number the form names no link at all. A choice that is no
// interface names none either.
LinkSettings LinkSettingsFromFields(const ConnectionFields& fields, const NetworkHost& host);

// The form for a link a launch named: its kind as the interface choice, where it goes as the Port
// entry's value, its line settings in the lists' fields, and for a network printer its host and
// TCP port.
ConnectionFields FieldsForLink(const LinkSettings& link);

// What ShowPrinterSettings selects in the window for the form of a launch, by interface, each
// list at the entry whose value is the form's: for serial the port, the speed and the other
// lists; for parallel the port; for USB the printer (UsbEntryFor); for Ethernet only the address
// is shown. An unset list is left as it is; -1 selects nothing. No interface sets serial up again
// at its start-up line.
struct Preselection {
    bool setUpSerial = false;
    bool showAddress = false;
    std::optional<int> port, baudRate, dataBits, parity, stopBits, flowControl;
};
Preselection PreselectionFor(const ConnectionFields& fields, const FormList<LinkSettings>& ports);

// The Port entry of the USB printer a launch asked for: the entry whose printer it is (its node,
// or its USB device name); for a printer named by model and serial number alone, the entry of
// that model with that serial number; for one named by its model alone, the only entry of that
// model. 0 when there is none, or when the launch named no printer of ours.
int UsbEntryFor(const LinkSettings& wanted, const FormList<LinkSettings>& ports);

// The port-number edit as a decimal integer (spaces around it allowed, an optional sign);
// nothing when it holds something else, and the window then asks for an integer.
std::optional<int32_t> IntegerFromText(std::string_view text);

} // namespace tarnwell
