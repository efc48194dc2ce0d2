// The main window's flow without a window: a view that keeps what it is shown, and a link whose
// transport records the settings it was given.
#include "session/ConnectionSession.h"
#include "SimTransport.h"
#include "link/Transport.h"
#include "system/Preselection.h"
#include "util/Messages.h"
#include "util/Pauser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tarnwell {
namespace {

class FormView final : public ConnectionView {
  public:
    void ShowInterface(int choice) override { interface = choice; }
    int ReadInterface() const override { return interface; }
    void FillList(ConnectionList list, const std::vector<std::string>& entries) override {
        lists[list] = entries;
        selected[list] = -1;
    }
    void SelectEntry(ConnectionList list, int index) override { selected[list] = index; }
    std::vector<std::string> ListEntries(ConnectionList list) const override { return lists.at(list); }
    ListReading ReadList(ConnectionList list) const override {
        const int i = selected.at(list);
        return {i, i >= 0 ? lists.at(list).at(static_cast<size_t>(i)) : std::string{}};
    }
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

    int interface = -1;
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
    explicit Session(const std::string& launch, qtxsim::PrinterModel* printer = nullptr)
        : link(LinkContext{&pauser}, [this, printer](InterfaceType type, const LinkContext&) -> std::unique_ptr<Transport> {
              kinds.push_back(type);
              if (printer) return std::make_unique<testing::SimTransport>(*printer, wire);
              return std::make_unique<RecordingTransport>(seen);
          }) {
        ConnectionEnvironment env;
        env.messages = &messages;
        env.pauser = &pauser;
        env.serialDevices = [] { return std::vector<std::string>{}; };
        env.discoverUsb = [] { return std::vector<std::string>{}; };
        // The store's names, without asking a name server.
        env.resolveHost = [](const std::string& host) {
            if (host == "printer.shop.lan")
                return std::vector<std::string>{"fe80::7", "192.168.7.20", "192.168.7.21"};
            return std::vector<std::string>{};
        };
        env.launchLink = [](const std::string& text, std::string* problem) {
            return LinkForLaunch(
                text, [](const std::string&) { return std::nullopt; }, problem);
        };
        session = std::make_unique<ConnectionSession>(view, link, env);
        session->Start(launch);
    }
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
        EXPECT_EQ(s.view.interface, 3) << c.launch;
        EXPECT_EQ(s.view.address, c.shown) << c.launch;
        EXPECT_EQ(s.view.tcpPort, "9100") << c.launch;
        const bool said =
            std::any_of(s.messages.texts.begin(), s.messages.texts.end(),
                        [](const std::string& t) { return t.find("cannot be shown") != std::string::npos; });
        EXPECT_EQ(said, c.said) << c.launch;
        s.messages.texts.clear();
        EXPECT_FALSE(s.session->CheckCommunication());
        ASSERT_EQ(s.seen.size(), 1u) << c.launch;
        EXPECT_EQ(s.seen[0].portName, c.host) << c.launch;
        EXPECT_EQ(s.seen[0].tcpPort, 9100u) << c.launch;
        // A name is never taken for a serial port, whatever letters it begins with.
        ASSERT_EQ(s.kinds.size(), 1u);
        EXPECT_EQ(s.kinds[0], InterfaceType::Ethernet) << c.launch;

        // An address the user types replaces the launch's host.
        s.view.address = {10, 0, 0, 7};
        s.session->CheckCommunication();
        ASSERT_EQ(s.seen.size(), 2u);
        EXPECT_EQ(s.seen[1].portName, "10.0.0.7") << c.launch;
    }
}

// The controls are read once a check: a port number that is no number is told about once.
TEST(ConnectionSession, ACheckReadsTheControlsOnce) {
    for (int interface : {0, 3}) {
        Session s("");
        s.session->ChooseInterface(interface);
        s.view.tcpPort = "91x";
        s.messages.texts.clear();
        s.session->CheckCommunication();
        EXPECT_EQ(std::count(s.messages.texts.begin(), s.messages.texts.end(), "Please enter an integer."), 1)
            << "interface " << interface;
    }
}

// USB without a printer: while that is said, the Port list shows nothing (not the serial port of
// before under the checked USB); then serial is set up again.
TEST(ConnectionSession, UsbWithoutAPrinterEmptiesThePortListBeforeItSaysSo) {
    Session s("");
    ASSERT_FALSE(s.view.lists[ConnectionList::Port].empty());
    std::vector<std::string> shownMeanwhile{"not called"};
    s.messages.onMessage = [&] { shownMeanwhile = s.view.lists[ConnectionList::Port]; };
    s.view.interface = 2;
    s.session->ChooseInterface(2);
    EXPECT_EQ(s.messages.texts,
              std::vector<std::string>{"Printer is not connected by USB.\nPlease, turn on the printer!!"});
    EXPECT_TRUE(shownMeanwhile.empty());
    EXPECT_FALSE(s.view.lists[ConnectionList::Port].empty()); // serial again
}

// USB without a printer, from every other interface: the lists and fields of the interface before
// are disabled, and the Port list empty, while that is said; then serial is set up again.
TEST(ConnectionSession, UsbWithoutAPrinterDisablesTheSettingsBeforeItSaysSo) {
    for (int before : {0, 1, 3}) {
        Session s("");
        s.session->ChooseInterface(before);
        s.view.interface = 2;
        std::map<ConnectionControl, bool> meanwhile;
        std::vector<std::string> portsMeanwhile{"not called"};
        s.messages.onMessage = [&] {
            meanwhile = s.view.enabled;
            portsMeanwhile = s.view.lists[ConnectionList::Port];
        };
        s.session->ChooseInterface(2);
        ASSERT_EQ(s.messages.texts.size(), 1u) << "from " << before;
        EXPECT_FALSE(meanwhile[ConnectionControl::SerialLists]) << "from " << before;
        EXPECT_FALSE(meanwhile[ConnectionControl::Network]) << "from " << before;
        EXPECT_TRUE(portsMeanwhile.empty()) << "from " << before;
        // Serial afterwards, at its start-up line.
        EXPECT_TRUE(s.view.enabled[ConnectionControl::SerialLists]) << "from " << before;
        EXPECT_FALSE(s.view.enabled[ConnectionControl::Network]) << "from " << before;
        EXPECT_EQ(s.view.selected[ConnectionList::BaudRate], kStartupBaudEntry) << "from " << before;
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
