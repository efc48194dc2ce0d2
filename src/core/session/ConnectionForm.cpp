/*
 * Translates between the window's list indexes and texts and a LinkSettings, without touching a
 * window itself. A launch comes in through FieldsForLink, and PreselectionFor then finds the list
 * entries that show its values. A check goes the other way: ReadSelections puts the values of the
 * selected entries into ConnectionFields, and LinkSettingsFromFields builds the link from those.
 * An index means something only against the list the window was filled from, so the caller passes
 * the port list in, while the fixed lists are shared statics.
 */
#include "session/ConnectionForm.h"

#include "link/DeviceUri.h"
#include "link/PortNames.h"

#include <algorithm>
#include <charconv>

namespace tarnwell {
namespace {

template <typename Number> FormList<Number> NumberEntries(std::initializer_list<Number> values) {
    FormList<Number> list;
    for (Number v : values)
        list.push_back({std::to_string(v), v});
    return list;
}

// The value of a list's selected entry; nothing when none is selected.
template <typename Value> std::optional<Value> ValueAt(const FormList<Value>& list, int index) {
    // The sign is tested before the cast, because -1, the window's "none", would turn into a huge
    // size_t.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return std::nullopt;
    return list[static_cast<size_t>(index)].value;
}

} // namespace

const FormList<uint32_t>& BaudRateEntries() {
    // Built on the first call and shared from then on. The order is relied on: kStartupBaudEntry 2
    // is 9600 and kSerialBaudEntry 3 is 19200, so a speed added before them would shift both.
    static const FormList<uint32_t> list =
        NumberEntries<uint32_t>({2400, 4800, 9600, 19200, 38400, 57600, 115200});
    return list;
}

const FormList<int32_t>& DataBitsEntries() {
    // 8 stands first because SelectDefaultLine picks entry 0; "None", "1" and "Hardware" lead
    // their lists for the same reason.
    static const FormList<int32_t> list = NumberEntries<int32_t>({8, 7});
    return list;
}

const FormList<Parity>& ParityEntries() {
    static const FormList<Parity> list{{"None", Parity::None}, {"Odd", Parity::Odd}, {"Even", Parity::Even}};
    return list;
}

const FormList<StopBits>& StopBitsEntries() {
    static const FormList<StopBits> list{
        {"1", StopBits::One}, {"1.5", StopBits::OneAndHalf}, {"2", StopBits::Two}};
    return list;
}

const FormList<FlowControl>& FlowControlEntries() {
    static const FormList<FlowControl> list{{"Hardware", FlowControl::Hardware},
                                            {"Xon/Xoff", FlowControl::XonXoff}};
    return list;
}

FormList<LinkSettings> SerialPortEntries(const std::vector<std::string>& serialDevices) {
    FormList<LinkSettings> list;
    for (const NamedPort& port : SerialPorts())
        list.push_back({port.name, SerialLink{port.device, {}}});
    for (const std::string& device : serialDevices)
        list.push_back({device, SerialLink{device, {}}});
    return list;
}

FormList<LinkSettings> ParallelPortEntries() {
    FormList<LinkSettings> list;
    for (const NamedPort& port : ParallelPorts())
        list.push_back({port.name, ParallelLink{port.device}});
    return list;
}

FormList<LinkSettings> UsbPortEntries(const std::vector<UsbLink>& printers) {
    FormList<LinkSettings> list;
    for (const UsbLink& printer : printers)
        list.push_back({UsbPortText(printer), printer});
    return list;
}

InterfaceSetup SetupForInterface(InterfaceType type, const std::vector<std::string>& serialDevices,
                                 const std::function<std::vector<UsbLink>()>& discoverUsb) {
    InterfaceSetup s;
    s.interface = type;
    switch (type) {
    case InterfaceType::Serial:
        s.ports = SerialPortEntries(serialDevices);
        s.refillBaudRates = true;
        s.portEnabled = true;
        s.serialListsEnabled = true;
        return s;
    case InterfaceType::Parallel:
        s.ports = ParallelPortEntries();
        s.portEnabled = true;
        return s;
    case InterfaceType::Ethernet:
        s.networkEnabled = true;
        return s;
    case InterfaceType::Usb:
        break;
    }
    // An empty discoverUsb counts as no printer found.
    const std::vector<UsbLink> found = discoverUsb ? discoverUsb() : std::vector<UsbLink>{};
    if (found.empty()) {
        // One level of recursion, since the serial case returns at once. The assignment replaces
        // the whole setup, interface included, so usbFellBack and usb have to be set after it.
        s = SetupForInterface(InterfaceType::Serial, serialDevices, discoverUsb);
        s.usbFellBack = true;
    } else {
        s.ports = UsbPortEntries(found);
        s.portEnabled = true;
    }
    s.usb = true;
    return s;
}

void ReadSelections(const ListSelections& selected, const FormList<LinkSettings>& ports,
                    ConnectionFields& f) {
    // An unset interface differs from Ethernet too, so the port is read then as well. A port kept
    // from earlier may be of another kind than the interface now chosen; LinkSettingsFromFields
    // checks for that.
    if (f.interface != InterfaceType::Ethernet)
        if (auto port = ValueAt(ports, selected.port)) f.port = std::move(*port);
    f.baudRate = ValueAt(BaudRateEntries(), selected.baudRate).value_or(0);
    f.dataBits = ValueAt(DataBitsEntries(), selected.dataBits).value_or(0);
    if (const auto parity = ValueAt(ParityEntries(), selected.parity)) f.parity = *parity;
    f.stopBits = ValueAt(StopBitsEntries(), selected.stopBits);
    f.flowControl = ValueAt(FlowControlEntries(), selected.flowControl);
}

LinkSettings LinkSettingsFromFields(const ConnectionFields& f, const NetworkHost& host) {
    if (!f.interface) return {};
    switch (*f.interface) {
    case InterfaceType::Ethernet:
        // Without a port number the form names no link at all.
        if (f.tcpPort == 0) return {};
        return NetworkLink{host, static_cast<uint32_t>(f.tcpPort)};
    case InterfaceType::Serial:
        // A kept port of another kind, say a parallel one, gives a null pointer here and so ends
        // in an empty link.
        if (const SerialLink* port = f.port.as<SerialLink>()) {
            // A list with nothing selected has the start-up line's setting.
            const LineSettings line{f.baudRate, f.dataBits, f.stopBits.value_or(StopBits::One), f.parity,
                                    f.flowControl.value_or(FlowControl::Hardware)};
            return SerialLink{port->device, line};
        }
        return {};
    case InterfaceType::Parallel:
    case InterfaceType::Usb:
        // The Port list is the interface's own: its entry is the link of that kind.
        return f.port.kind() == f.interface ? f.port : LinkSettings{};
    }
    return {};
}

ConnectionFields FieldsForLink(const LinkSettings& link) {
    ConnectionFields f;
    // A link of no kind puts the form on Ethernet; as tcpPort stays 0, the form still names no
    // link until a port number is entered.
    f.interface = link.kind().value_or(InterfaceType::Ethernet);
    f.port = link;
    if (const SerialLink* serial = link.as<SerialLink>()) {
        // The line goes back to its defaults so that the port looks like an entry of
        // SerialPortEntries; speed and the rest go to their own fields.
        f.port = SerialLink{serial->device, {}};
        f.baudRate = serial->line.baudRate;
        f.dataBits = serial->line.dataBits;
        f.parity = serial->line.parity;
        f.stopBits = serial->line.stopBits;
        f.flowControl = serial->line.flowControl;
    } else {
        // The lists of the other interfaces stand where the start-up line put them.
        const LineSettings startup;
        // Left alone, these two would stay 0, which stands for no entry selected.
        f.baudRate = startup.baudRate;
        f.dataBits = startup.dataBits;
    }
    if (const NetworkLink* net = link.as<NetworkLink>()) {
        f.host = net->host;
        f.tcpPort = static_cast<int32_t>(net->tcpPort);
    }
    return f;
}

namespace {

// The Port entry whose port is the form's: the same device for a serial line (its line settings
// are the other lists') and for a parallel port.
int PortEntryOf(const LinkSettings& wanted, const FormList<LinkSettings>& ports) {
    for (size_t i = 0; i < ports.size(); ++i) {
        const LinkSettings& entry = ports[i].value;
        const SerialLink *a = entry.as<SerialLink>(), *b = wanted.as<SerialLink>();
        // Two serial links match by device alone, so a launch at 9600 finds its port although the
        // entry carries the default line. Other links must be equal as a whole.
        if (a && b ? a->device == b->device : entry == wanted) return static_cast<int>(i);
    }
    return -1;
}

} // namespace

Preselection PreselectionFor(const ConnectionFields& f, const FormList<LinkSettings>& ports) {
    Preselection p;
    if (!f.interface) {
        p.setUpSerial = true;
        return p;
    }
    switch (*f.interface) {
    case InterfaceType::Serial:
        p.port = PortEntryOf(f.port, ports);
        p.baudRate = EntryOf(BaudRateEntries(), f.baudRate);
        // Any other number of data bits than 8 shows as 7, the one other the list has.
        p.dataBits = EntryOf(DataBitsEntries(), f.dataBits == 8 ? 8 : 7);
        p.parity = EntryOf(ParityEntries(), f.parity);
        p.stopBits = f.stopBits ? EntryOf(StopBitsEntries(), *f.stopBits) : -1;
        p.flowControl = f.flowControl ? EntryOf(FlowControlEntries(), *f.flowControl) : -1;
        break;
    case InterfaceType::Parallel:
        p.port = PortEntryOf(f.port, ports);
        break;
    case InterfaceType::Usb:
        p.port = UsbEntryFor(f.port, ports);
        break;
    case InterfaceType::Ethernet:
        p.showAddress = true;
        break;
    }
    return p;
}

// Goes from the exact match to the weaker ones and ends at entry 0, never -1, so the first printer
// is selected when nothing fits.
int UsbEntryFor(const LinkSettings& wanted, const FormList<LinkSettings>& ports) {
    const UsbLink* want = wanted.as<UsbLink>();
    if (!want) return 0;
    if (const int same = EntryOf(ports, wanted); same >= 0) return same;
    const auto* name = std::get_if<UsbDeviceName>(&want->device);
    // A printer named by model (and serial number) alone, as a print queue of the print system's
    // own USB form names it.
    if (!want->model || !name || !name->port.empty()) return 0;
    // Without a serial number the whole list is walked, because the count must be final: a single
    // K512 gives its own index, two of them give ofModel 2 and so entry 0. With a serial number,
    // the first entry of the model that carries it ends the search.
    int found = -1, ofModel = 0;
    for (size_t i = 0; i < ports.size(); ++i) {
        const UsbLink* entry = ports[i].value.as<UsbLink>();
        if (!entry || entry->model != want->model) continue;
        ++ofModel;
        const auto* entryName = std::get_if<UsbDeviceName>(&entry->device);
        if (name->serial.empty())
            found = static_cast<int>(i);
        else if (entryName && entryName->serial == name->serial)
            return static_cast<int>(i);
    }
    return name->serial.empty() && ofModel == 1 ? found : 0;
}

std::optional<int32_t> IntegerFromText(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // from_chars takes a minus but no plus, so one plus is removed by hand. It stays when a minus
    // follows, which makes "+-5" fail instead of reading as -5.
    if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number has to reach the end of the text: "9100" passes, "91x" stops at the x and gives
    // nothing. A value beyond int32_t, such as 3000000000, fails through ec.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace tarnwell
