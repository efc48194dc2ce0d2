/*
 * Translates between the plain numbers and texts of a connection window and the LinkSettings that
 * open a link. SetupForInterface says which lists to fill and enable for an interface,
 * ReadSettingsLists takes the selected entries into ConnectionFields, and LinkSettingsFromFields
 * turns those into settings; FieldsForLink goes the other way. Parity, stop bits and flow control
 * travel as list indexes that double as enum values, while baud rate and data bits travel as the
 * numbers themselves.
 */
#include "link/ConnectionFields.h"

#include "link/PortNames.h"

#include <algorithm>
#include <charconv>

namespace tarnwell {

ConnectionFields StartupFields() {
    ConnectionFields f;
    f.interfaceChoice = static_cast<int32_t>(InterfaceType::Serial);
    f.baudRate = 9600;
    f.dataBits = 8;
    f.parity = static_cast<int32_t>(Parity::None);
    f.stopBits = static_cast<int32_t>(StopBits::One);
    f.flowControl = static_cast<int32_t>(FlowControl::Hardware);
    return f;
}

LinkSettings LinkSettingsFromFields(const ConnectionFields& f, std::string_view address) {
    LinkSettings s;
    // For Ethernet the name comes from `address`, not from the fields' own host, and the serial
    // values are left as LinkSettings starts them.
    if (f.interfaceChoice == static_cast<int32_t>(InterfaceType::Ethernet)) {
        s.portName = std::string(address);
        s.tcpPort = static_cast<uint32_t>(f.tcpPort);
        // A host name is no port name, whatever letters it begins with; without a port number
        // the settings name no link at all.
        if (s.tcpPort != 0) s.kind = InterfaceType::Ethernet;
        return s;
    }
    s.portName = f.portName;
    // A choice outside 0 to 2 leaves the kind unset here rather than casting a number that names
    // no interface.
    if (f.interfaceChoice >= 0 && f.interfaceChoice <= 2) s.kind = static_cast<InterfaceType>(f.interfaceChoice);
    s.baudRate = static_cast<uint32_t>(f.baudRate);
    s.dataBits = f.dataBits;
    // Only the low byte counts, then it is held to the enum's range: an index of -1 becomes 255
    // and ends as 2, not 0. Parity is treated the same way.
    s.stopBits = static_cast<StopBits>(std::clamp(f.stopBits & 0xFF, 0, 2));
    s.parity = static_cast<Parity>(std::clamp(f.parity & 0xFF, 0, 2));
    s.flowControl = f.flowControl != 0 ? FlowControl::XonXoff : FlowControl::Hardware;
    s.tcpPort = 0;
    return s;
}

ConnectionFields FieldsForLink(const LinkSettings& link) {
    ConnectionFields f;
    // Settings without a kind are shown as Ethernet with their name as the host, which matches the
    // way back: an address with port 0 yields settings without a kind.
    f.interfaceChoice = static_cast<int32_t>(link.kind.value_or(InterfaceType::Ethernet));
    if (link.kind == InterfaceType::Ethernet || !link.kind)
        f.host = link.portName;
    else
        f.portName = link.portName;
    f.baudRate = static_cast<int32_t>(link.baudRate);
    f.dataBits = link.dataBits;
    f.parity = static_cast<int32_t>(link.parity);
    f.stopBits = static_cast<int32_t>(link.stopBits);
    f.flowControl = static_cast<int32_t>(link.flowControl);
    f.tcpPort = static_cast<int32_t>(link.tcpPort);
    return f;
}

namespace {

template <typename Number, size_t N> std::vector<std::string> EntriesFor(const std::array<Number, N>& values) {
    std::vector<std::string> entries;
    for (Number v : values) entries.push_back(std::to_string(v));
    return entries;
}

// The value a list's selected entry stands for; 0 when none is selected.
template <typename Number, size_t N> int32_t ValueAt(const std::array<Number, N>& values, int index) {
    return index >= 0 && static_cast<size_t>(index) < N ? static_cast<int32_t>(values[static_cast<size_t>(index)])
                                                        : 0;
}

} // namespace

const std::vector<std::string>& BaudRateEntries() {
    static const std::vector<std::string> entries = EntriesFor(kBaudRates);
    return entries;
}

const std::vector<std::string>& DataBitsEntries() {
    static const std::vector<std::string> entries = EntriesFor(kDataBits);
    return entries;
}

const std::vector<std::string>& ParityEntries() {
    // The order is part of the meaning: the index of an entry is stored as the parity and later
    // cast to Parity. The stop bits list below depends on its order in the same way.
    static const std::vector<std::string> entries{"None", "Odd", "Even"};
    return entries;
}

const std::vector<std::string>& StopBitsEntries() {
    static const std::vector<std::string> entries{"1", "1.5", "2"};
    return entries;
}

const std::vector<std::string>& FlowControlEntries() {
    // Index 0 must stay the hardware entry, since LinkSettingsFromFields reads any other value as
    // Xon/Xoff.
    static const std::vector<std::string> entries{"Hardware", "Xon/Xoff"};
    return entries;
}

InterfaceSetup SetupForInterface(int type, const std::vector<std::string>& serialDevices,
                                 const std::function<std::vector<std::string>()>& discoverUsb) {
    InterfaceSetup s;
    s.interfaceChoice = type;
    switch (type) {
    case 0:
        s.portEntries = SerialPortNames();
        s.portEntries.insert(s.portEntries.end(), serialDevices.begin(), serialDevices.end());
        s.refillBaudRates = true;
        s.portEnabled = true;
        s.serialListsEnabled = true;
        return s;
    case 1:
        s.portEntries = ParallelPortNames();
        s.portEnabled = true;
        return s;
    case 3:
        s.networkEnabled = true;
        return s;
    default:
        break;
    }
    // Reached for type 2 and for numbers without a case of their own. An empty `discoverUsb`
    // counts as finding nothing.
    std::vector<std::string> found = discoverUsb ? discoverUsb() : std::vector<std::string>{};
    if (found.empty()) {
        // Replaces the whole setup, `interfaceChoice` included, which becomes 0. The two USB flags
        // must therefore be set afterwards, or they would be lost. Type 0 returns from its own
        // case, so the call goes one level deep.
        s = SetupForInterface(0, serialDevices, discoverUsb);
        s.usbFellBack = true;
    } else {
        s.portEntries = std::move(found);
        s.portEnabled = true;
    }
    s.usb = true;
    return s;
}

void ReadSettingsLists(const SettingsListsReading& r, ConnectionFields& f) {
    if (f.interfaceChoice != static_cast<int32_t>(InterfaceType::Ethernet) && r.port.index >= 0)
        f.portName = r.port.text; // the entry is the port's name
    // With nothing selected, baud rate and data bits become 0, whereas the port name and the
    // parity keep their earlier value. Flow control and stop bits take the index as it is, even a
    // negative one.
    f.baudRate = ValueAt(kBaudRates, r.baudRate.index);
    f.dataBits = ValueAt(kDataBits, r.dataBits.index);
    if (r.parity.index >= 0 && r.parity.index <= 2) f.parity = r.parity.index;
    f.flowControl = r.flowControl.index;
    f.stopBits = r.stopBits.index;
}

std::optional<int32_t> IntegerFromText(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // from_chars accepts a minus but no plus, so one plus is removed here. It stays in "+-5",
    // which makes that text fail instead of reading as -5.
    if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up and fit 32 bits: " +42 " gives 42, while "12a" and
    // "99999999999" give nothing.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace tarnwell
