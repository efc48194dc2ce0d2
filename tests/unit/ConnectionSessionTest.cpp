// The main window's flow without a window: a view that keeps what it is shown, and a link whose
// transport records the settings it was given.
#include "session/ConnectionSession.h"
#include "SimTransport.h"
#include "link/DeviceUri.h"
#include "link/HostAddress.h"
#include "link/PortNames.h"
#include "link/Transport.h"
#include "system/LaunchLink.h"
#include "util/Messages.h"
#include "util/Pauser.h"

#include "PrintLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace tarnwell {
namespace {

class FormView final : public ConnectionView {
  public:
    void ShowInterface(std::optional<InterfaceType> choice) override { interface = choice; }
    std::optional<InterfaceType> ReadInterface() const override { return interface; }
    void FillList(ConnectionList list, const std::vector<std::string>& entries) override {
        lists[list] = entries;
        selected[list] = -1;
    }
    void SelectEntry(ConnectionList list, int index) override {
        // A list selects only an entry it has; any other index leaves it with none.
        selected[list] = index >= 0 && static_cast<size_t>(index) < lists[list].size() ? index : -1;
    }
    int SelectedEntry(ConnectionList list) const override { return selected.at(list); }
    void ShowTcpPort(int32_t port) override { tcpPort = std::to_string(port); }
    std::string ReadTcpPort() const override { return tcpPort; }
    void ShowAddress(const std::array<int, 4>& a) override { address = a; }
    std::array<int, 4> ReadAddress() const override { return address; }
    void Enable(ConnectionControl control, bool enable) override {
        enabled[control] = enable;
        // A control that goes grey keeps no focus: it goes on, as a window's would.
        if (!enable && focus == control) focus = ConnectionControl::SelfTest;
    }
    bool HasFocus(ConnectionControl control) const override { return focus == control; }
    void Focus(ConnectionControl control) override { focus = control; }

    std::optional<InterfaceType> interface;
    std::map<ConnectionList, std::vector<std::string>> lists;
    std::map<ConnectionList, int> selected;
    std::string tcpPort;
    std::array<int, 4> address{};
    std::map<ConnectionControl, bool> enabled;
    std::optional<ConnectionControl> focus;
};

class Messages final : public MessageSink {
  public:
    void ShowMessage(const Message& m) override {
        texts.push_back(m.text);
        if (onMessage) onMessage();
    }
    std::vector<std::string> texts;
    std::function<void()> onMessage;
};

class NoPause final : public Pauser {
  public:
    void Pause(std::chrono::milliseconds) override {}
};

// Takes the settings and refuses to open: the check stops there.
class RecordingTransport final : public Transport {
  public:
    explicit RecordingTransport(std::vector<LinkSettings>& seen) : seen_(seen) {}
    int Configure(const LinkSettings& settings) override {
        seen_.push_back(settings);
        return 1;
    }
    int Open() override { return 0; }
    void Close() override {}
    uint32_t Write(const uint8_t*, uint32_t) override { return 0; }
    int32_t Read(uint8_t*, uint32_t) override { return 0; }

  private:
    std::vector<LinkSettings>& seen_;
};

struct Session {
    // `printer`: the link reaches it; else every link is refused at its opening.
    explicit Session(const std::string& launch, qtxsim::PrinterModel* printer = nullptr,
                     std::vector<UsbLink> attached = {})
        : usb(std::move(attached)),
          link(LinkContext{&pauser},
               [this, printer](InterfaceType type, const LinkContext&) -> std::unique_ptr<Transport> {
                   kinds.push_back(type);
                   if (printer) return std::make_unique<testing::SimTransport>(*printer, wire);
                   return std::make_unique<RecordingTransport>(seen);
               }) {
        ConnectionEnvironment env;
        env.messages = &messages;
        env.pauser = &pauser;
        env.serialDevices = [] { return std::vector<std::string>{}; };
        env.discoverUsb = [this] { return usb; };
        // The store's names, without asking a name server.
        env.resolveHost = [](const NetworkHost& host) {
            if (host == NetworkHost{std::string("printer.shop.lan")})
                return std::vector<NetworkHost>{std::string("fe80::7"), Ipv4Address{0xC0A80714},
                                                Ipv4Address{0xC0A80715}};
            return std::vector<NetworkHost>{};
        };
        env.launchLink = [](const std::string& text, std::string* problem) {
            return LinkForLaunch(
                text, [](const std::string&) { return std::nullopt; }, problem);
        };
        session = std::make_unique<ConnectionSession>(view, link, env);
        session->Start(launch);
    }
    std::vector<UsbLink> usb; // the USB printers attached
    FormView view;
    Messages messages;
    NoPause pauser;
    std::vector<LinkSettings> seen;
    std::vector<InterfaceType> kinds;
    std::shared_ptr<testing::Wire> wire = std::make_shared<testing::Wire>();
    PrinterLink link;
    std::unique_ptr<ConnectionSession> session;
};

} // namespace

// A launch for a printer named by host name keeps the name for the link and shows its IPv4
// address; an IPv6 launch is kept and said plainly; neither turns into 0.0.0.0.
TEST(ConnectionSession, ALaunchForAHostNameOrAnIpv6AddressKeepsItForTheLink) {
    struct Case {
        std::string launch;
        std::string host;         // what the link is given
        std::array<int, 4> shown; // what the address field shows
        bool said;                // the user is told the field cannot show it
    };
    const std::vector<Case> cases{
        {"socket://printer.shop.lan:9100", "printer.shop.lan", {192, 168, 7, 20}, false},
        {"socket://[::1]:9100", "::1", {0, 0, 0, 0}, true},
        {"socket://COMPUTER.lan:9100", "COMPUTER.lan", {0, 0, 0, 0}, true},
        {"socket://192.168.001.020:9100", "192.168.1.20", {192, 168, 1, 20}, false},
    };
    for (const Case& c : cases) {
        Session s(c.launch);
        EXPECT_EQ(s.view.interface, InterfaceType::Ethernet) << c.launch;
        EXPECT_EQ(s.view.address, c.shown) << c.launch;
        EXPECT_EQ(s.view.tcpPort, "9100") << c.launch;
        const bool said =
            std::any_of(s.messages.texts.begin(), s.messages.texts.end(),
                        [](const std::string& t) { return t.find("cannot be shown") != std::string::npos; });
        EXPECT_EQ(said, c.said) << c.launch;
        s.messages.texts.clear();
        EXPECT_FALSE(s.session->CheckCommunication());
        ASSERT_EQ(s.seen.size(), 1u) << c.launch;
        ASSERT_EQ(s.seen[0].kind(), InterfaceType::Ethernet) << c.launch;
        EXPECT_EQ(HostText(s.seen[0].as<NetworkLink>()->host), c.host) << c.launch;
        EXPECT_EQ(s.seen[0].as<NetworkLink>()->tcpPort, 9100u) << c.launch;
        // A name is never taken for a serial port, whatever letters it begins with.
        ASSERT_EQ(s.kinds.size(), 1u);
        EXPECT_EQ(s.kinds[0], InterfaceType::Ethernet) << c.launch;

        // An address the user types replaces the launch's host.
        s.view.address = {10, 0, 0, 7};
        s.session->CheckCommunication();
        ASSERT_EQ(s.seen.size(), 2u);
        EXPECT_EQ(s.seen[1].as<NetworkLink>()->host, NetworkHost{Ipv4Address{0x0A000007}}) << c.launch;
    }
}

// A launch selects the entries whose values are the launch's link, of every kind, and Check
// Communication hands that link down as the entries stand for it, never read back from a text.
TEST(ConnectionSession, TheLaunchPreselectionOfEveryKindIsFoundByValue) {
    auto usb = [](const std::string& where) { return *ParseDeviceUri("usb:" + where)->link.as<UsbLink>(); };
    const std::vector<UsbLink> attached{usb("K512:/dev/usb/lp0"), usb("K512:/dev/usb/lp1"), usb("K510:1-5"),
                                        usb("K512:1-6?serial=0001")};
    struct Case {
        std::string launch;
        InterfaceType interface;
        std::map<ConnectionList, int> selected;
        LinkSettings checked; // what the transport is given
    };
    const std::string com2 = SerialPorts()[1].device, com12 = SerialPorts()[11].device;
    const std::vector<Case> cases{
        {"serial:" + com2 + "?baud=57600+bits=7+parity=odd+stop=2+flow=soft",
         InterfaceType::Serial,
         {{ConnectionList::Port, 1},
          {ConnectionList::BaudRate, 5},
          {ConnectionList::DataBits, 1},
          {ConnectionList::Parity, 1},
          {ConnectionList::StopBits, 2},
          {ConnectionList::FlowControl, 1}},
         SerialLink{com2, {57600, 7, StopBits::Two, Parity::Odd, FlowControl::XonXoff}}},
        // The list spells the twelfth port with the device-namespace prefix: it is found all the same.
        {"serial:COM12",
         InterfaceType::Serial,
         {{ConnectionList::Port, 11}, {ConnectionList::BaudRate, 2}},
         SerialLink{com12, {}}},
        {"parallel:LPT3",
         InterfaceType::Parallel,
         {{ConnectionList::Port, 2}},
         ParallelLink{ParallelPorts()[2].device}},
        {"usb:K512:/dev/usb/lp1", InterfaceType::Usb, {{ConnectionList::Port, 1}}, attached[1]},
        {"usb://KESTRAN/QTX-K512?serial=0001", InterfaceType::Usb, {{ConnectionList::Port, 3}}, attached[3]},
        {"usb://KESTRAN/QTX-K510", InterfaceType::Usb, {{ConnectionList::Port, 2}}, attached[2]},
    };
    for (const Case& c : cases) {
        Session s(c.launch, nullptr, attached);
        EXPECT_EQ(s.view.interface, c.interface) << c.launch;
        for (const auto& [list, index] : c.selected)
            EXPECT_EQ(s.view.selected[list], index) << c.launch << ", list " << static_cast<int>(list);
        EXPECT_TRUE(s.messages.texts.empty()) << c.launch;
        s.session->CheckCommunication();
        ASSERT_EQ(s.seen.size(), 1u) << c.launch;
        EXPECT_EQ(s.seen[0], c.checked) << c.launch;
    }
    // A network printer by its address shows its four numbers and is reached there.
    Session net("socket://192.168.001.050:9101");
    EXPECT_EQ(net.view.address, (std::array<int, 4>{192, 168, 1, 50}));
    EXPECT_EQ(net.view.tcpPort, "9101");
    net.session->CheckCommunication();
    ASSERT_EQ(net.seen.size(), 1u);
    EXPECT_EQ(net.seen[0], (LinkSettings{NetworkLink{Ipv4Address{0xC0A80132}, 9101}}));
}

// The network search takes its range from the address and port shown, as numbers.
TEST(ConnectionSession, TheSearchRangeIsTheNetworkOfTheAddressShown) {
    Session s("");
    s.session->ChooseInterface(InterfaceType::Ethernet);
    s.view.address = {192, 168, 7, 20};
    s.view.tcpPort = "9101";
    const auto range = s.session->SearchRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->Text(), "192.168.7.0/24:9101");
    // A port that is no TCP port, and a range of no printer addresses, are said and not searched.
    for (const auto& [address, port, says] :
         {std::tuple{std::array<int, 4>{192, 168, 7, 20}, "70000", "bad TCP port in '192.168.7.20/24:70000'"},
          std::tuple{std::array<int, 4>{0, 0, 0, 0}, "9100",
                     "'0.0.0.0/24:9100' holds no printer addresses"}}) {
        s.messages.texts.clear();
        s.view.address = address;
        s.view.tcpPort = port;
        EXPECT_FALSE(s.session->SearchRange());
        ASSERT_EQ(s.messages.texts.size(), 1u);
        EXPECT_NE(s.messages.texts[0].find(says), std::string::npos) << s.messages.texts[0];
    }
}

// The controls are read once a check: a port number that is no number is told about once.
TEST(ConnectionSession, ACheckReadsTheControlsOnce) {
    for (InterfaceType interface : {InterfaceType::Serial, InterfaceType::Ethernet}) {
        Session s("");
        s.session->ChooseInterface(interface);
        s.view.tcpPort = "91x";
        s.messages.texts.clear();
        s.session->CheckCommunication();
        EXPECT_EQ(std::count(s.messages.texts.begin(), s.messages.texts.end(), "Please enter an integer."), 1)
            << "interface " << static_cast<int>(interface);
    }
}

// USB without a printer: while that is said, the Port list shows nothing (not the serial port of
// before under the checked USB); then serial is set up again.
TEST(ConnectionSession, UsbWithoutAPrinterEmptiesThePortListBeforeItSaysSo) {
    Session s("");
    ASSERT_FALSE(s.view.lists[ConnectionList::Port].empty());
    std::vector<std::string> shownMeanwhile{"not called"};
    s.messages.onMessage = [&] { shownMeanwhile = s.view.lists[ConnectionList::Port]; };
    s.view.interface = InterfaceType::Usb;
    s.session->ChooseInterface(InterfaceType::Usb);
    EXPECT_EQ(s.messages.texts,
              std::vector<std::string>{"Printer is not connected by USB.\nPlease, turn on the printer!!"});
    EXPECT_TRUE(shownMeanwhile.empty());
    EXPECT_FALSE(s.view.lists[ConnectionList::Port].empty()); // serial again
}

// USB without a printer, from every other interface: the lists and fields of the interface before
// are disabled, and the Port list empty, while that is said; then serial is set up again.
TEST(ConnectionSession, UsbWithoutAPrinterDisablesTheSettingsBeforeItSaysSo) {
    for (InterfaceType before : {InterfaceType::Serial, InterfaceType::Parallel, InterfaceType::Ethernet}) {
        Session s("");
        s.session->ChooseInterface(before);
        s.view.interface = InterfaceType::Usb;
        std::map<ConnectionControl, bool> meanwhile;
        std::vector<std::string> portsMeanwhile{"not called"};
        s.messages.onMessage = [&] {
            meanwhile = s.view.enabled;
            portsMeanwhile = s.view.lists[ConnectionList::Port];
        };
        s.session->ChooseInterface(InterfaceType::Usb);
        ASSERT_EQ(s.messages.texts.size(), 1u) << "from " << static_cast<int>(before);
        EXPECT_FALSE(meanwhile[ConnectionControl::SerialLists]) << "from " << static_cast<int>(before);
        EXPECT_FALSE(meanwhile[ConnectionControl::Network]) << "from " << static_cast<int>(before);
        EXPECT_TRUE(portsMeanwhile.empty()) << "from " << static_cast<int>(before);
        // Serial afterwards, at its start-up line.
        EXPECT_TRUE(s.view.enabled[ConnectionControl::SerialLists]) << "from " << static_cast<int>(before);
        EXPECT_FALSE(s.view.enabled[ConnectionControl::Network]) << "from " << static_cast<int>(before);
        EXPECT_EQ(s.view.selected[ConnectionList::BaudRate], kStartupBaudEntry)
            << "from " << static_cast<int>(before);
    }
}

// Check Communication goes grey once the printer answered: the focus it had goes to Run Manager,
// not on to Self Test, where the next Enter would print. Focus elsewhere stays where it is.
TEST(ConnectionSession, TheFocusOfCheckCommunicationGoesToRunManager) {
    struct Case {
        std::optional<ConnectionControl> before, after;
    };
    for (const Case& c : {Case{ConnectionControl::Check, ConnectionControl::RunManager},
                          Case{ConnectionControl::Network, ConnectionControl::Network}, Case{}}) {
        qtxsim::PrinterModel printer;
        Session s("", &printer);
        s.view.focus = c.before;
        ASSERT_TRUE(s.session->CheckCommunication());
        EXPECT_EQ(s.messages.texts, std::vector<std::string>{"Printer is connected."});
        EXPECT_EQ(s.view.focus, c.after);
        EXPECT_FALSE(s.view.enabled[ConnectionControl::Check]);
        EXPECT_TRUE(s.view.enabled[ConnectionControl::RunManager]);
    }
}

} // namespace tarnwell
