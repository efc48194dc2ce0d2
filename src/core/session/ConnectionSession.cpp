/*
 * Drives the connection window: fills its lists, reads the user's choices, opens and closes the
 * printer link and switches the buttons to match. Start comes first, as it fills the lists and
 * applies a launch. CheckCommunication reads the controls into fields_, builds the link settings
 * from them and opens the link; choosing an interface drops it again. The methods share fields_
 * (the form's values), ports_ (the list the window's port index refers to) and linkOpen_, which
 * have to stay in step with the window.
 */
#include "session/ConnectionSession.h"

#include "link/HostAddress.h"
#include "protocol/Conversations.h"
#include "system/PortTakeover.h"
#include "util/Messages.h"

namespace tarnwell {

ConnectionSession::ConnectionSession(ConnectionView& view, PrinterLink& link,
                                     ConnectionEnvironment environment)
    : view_(view), link_(link), env_(std::move(environment)) {
    // Name lookup has a default, so a caller can leave it out. The takeover may be null too, but
    // messages and pauser are used without a check and must be set.
    if (!env_.resolveHost) env_.resolveHost = ResolveHost;
}

ConnectionSession::~ConnectionSession() = default;

void ConnectionSession::Start(std::string launchText) {
    // Stored before anything else, since SetupInterface tests launchText_ to decide whether to
    // preselect the printer's settings.
    launchText_ = std::move(launchText);
    view_.FillList(ConnectionList::DataBits, TextsOf(DataBitsEntries()));
    view_.FillList(ConnectionList::Parity, TextsOf(ParityEntries()));
    view_.FillList(ConnectionList::StopBits, TextsOf(StopBitsEntries()));
    view_.FillList(ConnectionList::FlowControl, TextsOf(FlowControlEntries()));
    // The form as the window starts: the serial button checked and the port number 0.
    ShowFields();
    SetupInterface(InterfaceType::Serial);
    view_.SelectEntry(ConnectionList::Port, 0);
    // Runs after SetupInterface, which leaves the speed at entry 3 (19200), and puts it back to
    // entry 2 (9600). A launch is applied last so that its values win.
    SelectDefaultLine();
    if (!launchText_.empty()) ApplyLaunchText();
}

// 9600 bits per second, 8 data bits, no parity, one stop bit, hardware flow control.
void ConnectionSession::SelectDefaultLine() {
    view_.SelectEntry(ConnectionList::BaudRate, kStartupBaudEntry);
    for (ConnectionList list : {ConnectionList::DataBits, ConnectionList::Parity, ConnectionList::StopBits,
                                ConnectionList::FlowControl})
        view_.SelectEntry(list, 0);
}

void ConnectionSession::ShowFields() {
    view_.ShowInterface(fields_.interface);
    view_.ShowTcpPort(fields_.tcpPort);
}

void ConnectionSession::ReadFormFields() {
    fields_.interface = view_.ReadInterface();
    // For text that is no integer, tcpPort keeps its earlier value and the caller carries on with
    // that after the message.
    if (const auto port = IntegerFromText(view_.ReadTcpPort()))
        fields_.tcpPort = *port;
    else
        env_.messages->ShowMessage(MessageFor(MessageId::NotAnInteger));
}

void ConnectionSession::SetupInterface(InterfaceType type) {
    // The Port list emptied and the settings disabled first: while USB printers are looked for and
    // the outcome is said, nothing of the interface before shows or takes input.
    ports_.clear();
    view_.FillList(ConnectionList::Port, {});
    view_.Enable(ConnectionControl::SerialLists, false);
    view_.Enable(ConnectionControl::Network, false);
    InterfaceSetup setup = SetupForInterface(type, env_.serialDevices(), env_.discoverUsb);
    if (setup.usbFellBack) env_.messages->ShowMessage(MessageFor(MessageId::NoUsbPrinter));
    ports_ = std::move(setup.ports);
    view_.FillList(ConnectionList::Port, TextsOf(ports_));
    if (setup.refillBaudRates) {
        view_.FillList(ConnectionList::BaudRate, TextsOf(BaudRateEntries()));
        view_.SelectEntry(ConnectionList::BaudRate, kSerialBaudEntry);
    }
    view_.Enable(ConnectionControl::Port, setup.portEnabled);
    view_.Enable(ConnectionControl::SerialLists, setup.serialListsEnabled);
    view_.Enable(ConnectionControl::Network, setup.networkEnabled);
    usbFellBack_ = setup.usbFellBack;
    if (setup.usb) {
        if (setup.usbFellBack) {
            // Set before ShowPrinterSettings, which goes by fields_.interface and so picks for
            // serial. SelectDefaultLine comes after it, so the line ends at the start-up settings
            // whatever the launch asked for.
            fields_.interface = InterfaceType::Serial;
            if (!launchText_.empty()) ShowPrinterSettings();
            SelectDefaultLine();
        }
        // The first printer, or the one a launch for a print queue names.
        const bool launched = !launchText_.empty() && !setup.usbFellBack;
        view_.SelectEntry(ConnectionList::Port, launched ? UsbEntryFor(fields_.port, ports_) : 0);
        ShowFields();
        return;
    }
    if (!launchText_.empty()) ShowPrinterSettings();
}

// For serial, parallel and Ethernet, fields_.interface is not written here; ReadFormFields takes
// it from the window at the next check.
void ConnectionSession::ChooseInterface(InterfaceType type) {
    DropLink();
    SetupInterface(type);
    switch (type) {
    case InterfaceType::Usb:
        if (!usbFellBack_) {
            // SetupInterface has already shown the fields, but with the interface chosen before;
            // hence the second ShowFields.
            fields_.interface = InterfaceType::Usb;
            ShowFields();
        }
        return;
    case InterfaceType::Serial:
    case InterfaceType::Parallel:
        // Overrides what SetupInterface preselected for a launch, which is -1 when the launch's
        // port is not in this list.
        view_.SelectEntry(ConnectionList::Port, 0);
        return;
    case InterfaceType::Ethernet:
        return;
    }
}

void ConnectionSession::EnableLaunchButtons(bool enable) {
    view_.Enable(ConnectionControl::SelfTest, enable);
    view_.Enable(ConnectionControl::RunManager, enable);
    view_.Enable(ConnectionControl::Editor, enable);
}

void ConnectionSession::DropLink() {
    if (!linkOpen_) return;
    link_.Close();
    EnableLaunchButtons(false);
    view_.Enable(ConnectionControl::Check, true);
    linkOpen_ = false;
}

void ConnectionSession::ReadControls() {
    ReadFormFields();
    // The indexes go into ListSelections by position and are all plain ints, so two swapped calls
    // would still compile and mix up the lists.
    ReadSelections(
        {view_.SelectedEntry(ConnectionList::Port), view_.SelectedEntry(ConnectionList::BaudRate),
         view_.SelectedEntry(ConnectionList::DataBits), view_.SelectedEntry(ConnectionList::Parity),
         view_.SelectedEntry(ConnectionList::StopBits), view_.SelectedEntry(ConnectionList::FlowControl)},
        ports_, fields_);
}

bool ConnectionSession::CheckCommunication() {
    if (linkOpen_) return false;
    // The controls are read once: a port number that is no number is told about once.
    if (view_.ReadInterface() != InterfaceType::Ethernet)
        ReadControls();
    else
        ReadFormFields();
    const LinkSettings settings = LinkSettingsFromFields(fields_, LinkAddress());
    // Has to come before the link is opened. Neither a failed check nor DropLink calls RestoreAll;
    // that waits for GiveEverythingBack.
    if (HoldsSystemQueues(settings) && env_.takeover) env_.takeover->TakeOver(settings);
    if (!tarnwell::CheckCommunication(link_, settings, *env_.pauser, *env_.messages)) return false;
    linkOpen_ = true;
    // Check Communication goes grey; the focus it had goes on to Run Manager, where Enter does no
    // harm (left to the window, it would go to the next button, Self Test, which prints).
    const bool checkHadFocus = view_.HasFocus(ConnectionControl::Check);
    EnableLaunchButtons(true);
    if (checkHadFocus) view_.Focus(ConnectionControl::RunManager);
    view_.Enable(ConnectionControl::Check, false);
    return true;
}

void ConnectionSession::SelfTest() {
    // The namespace is spelled out because the method's own name hides the free function. The
    // callback switches Run Manager and Editor, not the Self Test button.
    tarnwell::SelfTest(link_, *env_.pauser, [this](bool enable) {
        view_.Enable(ConnectionControl::RunManager, enable);
        view_.Enable(ConnectionControl::Editor, enable);
    });
}

std::optional<NetworkRange> ConnectionSession::SearchRange() {
    const auto port = IntegerFromText(view_.ReadTcpPort());
    if (!port) {
        env_.messages->ShowMessage(MessageFor(MessageId::NotAnInteger));
        return std::nullopt;
    }
    std::string why;
    // The numbers come straight from the window and fields_ stays as it is, so a search changes
    // nothing until UseFoundPrinter is called.
    auto range = SearchRangeAround(AddressOf(view_.ReadAddress()), *port, &why);
    if (!range) env_.messages->ShowMessage({why, "Warning", MessageIcon::Warning, {}});
    return range;
}

void ConnectionSession::UseFoundPrinter(const FoundPrinter& printer) {
    view_.ShowAddress(AddressParts(printer.address));
    // Stored as well as shown, or the next ShowFields would put the old number back. The address
    // needs no copy, since LinkAddress reads it from the window.
    fields_.tcpPort = static_cast<int32_t>(printer.tcpPort);
    view_.ShowTcpPort(fields_.tcpPort);
}

// Closes the link before the queues are restored and, unlike DropLink, leaves the buttons alone. A
// second call skips the closing but calls RestoreAll again.
void ConnectionSession::GiveEverythingBack() {
    if (linkOpen_) {
        link_.Close();
        linkOpen_ = false;
    }
    if (env_.takeover) env_.takeover->RestoreAll();
}

NetworkHost ConnectionSession::LinkAddress() const {
    const std::array<int, 4> shown = view_.ReadAddress();
    // A launch by host name connects by that name as long as the field holds the numbers it was
    // given for it; once the user changes one, the numbers count.
    if (!launchHost_.empty() && shown == launchShown_) return launchHost_;
    return Ipv4Address{AddressOf(shown)};
}

std::array<int, 4> ConnectionSession::ShownAddress() const {
    if (!launchHost_.empty()) return launchShown_;
    const auto* v4 = std::get_if<Ipv4Address>(&fields_.host);
    return v4 ? AddressParts(v4->value) : std::array<int, 4>{};
}

void ConnectionSession::ApplyLaunchText() {
    std::string problem;
    fields_ = FieldsForLink(env_.launchLink(launchText_, &problem));
    bool unshown = false;
    if (const auto* name = std::get_if<std::string>(&fields_.host); name && !name->empty()) {
        // The field shows four numbers: a name shows as its first IPv4 address, where it has one.
        launchHost_ = *name;
        unshown = true;
        for (const NetworkHost& address : env_.resolveHost(fields_.host))
            if (const auto* v4 = std::get_if<Ipv4Address>(&address)) {
                launchShown_ = AddressParts(v4->value);
                unshown = false;
                break;
            }
    }
    // fields_, launchHost_ and launchShown_ must be complete by now, since this call goes on to
    // preselect from them. The messages wait until the window is filled.
    SetupInterface(fields_.interface.value_or(InterfaceType::Ethernet));
    ShowFields();
    if (!problem.empty()) env_.messages->ShowMessage({problem, "Warning", MessageIcon::Warning, {}});
    if (unshown)
        env_.messages->ShowMessage(
            {"The printer's address " + launchHost_ +
                 " cannot be shown in the IP field; Check Communication connects to it "
                 "as long as the field is left as it is.",
             "Information",
             MessageIcon::Information,
             {}});
}

void ConnectionSession::ShowPrinterSettings() {
    // The port index is worked out against ports_, so the window's Port list must already be
    // filled from it.
    const Preselection p = PreselectionFor(fields_, ports_);
    if (p.setUpSerial) {
        SetupInterface(InterfaceType::Serial);
        view_.SelectEntry(ConnectionList::Port, 0);
        SelectDefaultLine();
        return;
    }
    auto select = [this](ConnectionList list, const std::optional<int>& index) {
        if (index) view_.SelectEntry(list, *index);
    };
    select(ConnectionList::Port, p.port);
    select(ConnectionList::BaudRate, p.baudRate);
    select(ConnectionList::DataBits, p.dataBits);
    select(ConnectionList::Parity, p.parity);
    select(ConnectionList::StopBits, p.stopBits);
    select(ConnectionList::FlowControl, p.flowControl);
    if (p.showAddress) view_.ShowAddress(ShownAddress());
}

} // namespace tarnwell
