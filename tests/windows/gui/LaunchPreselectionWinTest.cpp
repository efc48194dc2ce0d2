// The Win32 main window's launch preselection, the window run in this process on a thread of its
// own: with installed printers from a registry of the test's own and the USB printers the test
// says are attached, each launch selects the entries whose values are its link's.
#include "ConnectionWindow.h"
#include "MapRegistry.h"
#include "WindowDriver.h"
#include "link/DeviceUri.h"
#include "resource.h"
#include "system/RegistrySettings.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace tarnwell::testing {
namespace {

UsbLink Usb(const std::string& where) {
    return *ParseDeviceUri("usb:" + where)->link.as<UsbLink>();
}

const std::string kNodeA = "\\\\?\\usb#vid_2d37&pid_0512#a#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
const std::string kNodeB = "\\\\?\\usb#vid_2d37&pid_0512#b#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

// The main window, launched with a text, on a thread of its own; closed with Exit at the end.
class LaunchedWindow {
  public:
    LaunchedWindow(const std::string& launch, RegistryReader& registry, std::vector<UsbLink> attached)
        : thread_([&registry, launch, attached] {
              win::ConnectionWindow window(launch, registry, nullptr, [attached] { return attached; });
              window.Run();
          }) {}
    ~LaunchedWindow() {
        if (const HWND d = Dialog()) PostClick(d, IDCANCEL);
        thread_.join();
    }
    HWND Dialog() {
        if (!dialog_) dialog_ = WaitForDialog(GetCurrentProcessId(), kMainTitle);
        return dialog_;
    }

  private:
    HWND dialog_ = nullptr;
    std::thread thread_;
};

class LaunchPreselection : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES};
        InitCommonControlsEx(&controls);
    }
    void SetUp() override {
        const std::string printers = kPrintersKey;
        registry.Text(printers + "Till", "Port", "COM12:");
        registry.Text(kPortsKey, "COM12:", "57600,o,8,1.5,x");
        registry.Text(printers + "Office", "Port", "LPT2:");
        registry.Text(printers + "Front", "Port", "IP_192.168.1.50");
        registry.Number(std::string(kTcpPortsKey) + "IP_192.168.1.50", "PortNumber", 9101);
    }
    MapRegistry registry;
    const std::vector<UsbLink> attached{Usb("K512:" + kNodeA), Usb("K512:" + kNodeB),
                                        Usb("K512:1-6?serial=0001")};
};

TEST_F(LaunchPreselection, EachKindOfLinkSelectsTheEntriesOfItsValues) {
    struct Case {
        std::string launch;
        int interface;                                     // the button checked
        std::vector<std::pair<int, std::string>> selected; // lists and their selected texts
    };
    const std::vector<Case> cases{
        // COM12 is spelt with the device-namespace prefix in the list: found by its device.
        {"Till",
         IDC_SERIAL,
         {{IDC_PORT, "\\\\.\\COM12"},
          {IDC_BAUDRATE, "57600"},
          {IDC_DATABITS, "8"},
          {IDC_PARITY, "Odd"},
          {IDC_STOPBITS, "1.5"},
          {IDC_FLOWCONTROL, "Xon/Xoff"}}},
        {"serial:COM3?baud=19200+bits=7+parity=even+stop=2+flow=soft",
         IDC_SERIAL,
         {{IDC_PORT, "COM3"},
          {IDC_BAUDRATE, "19200"},
          {IDC_DATABITS, "7"},
          {IDC_PARITY, "Even"},
          {IDC_STOPBITS, "2"},
          {IDC_FLOWCONTROL, "Xon/Xoff"}}},
        {"Office", IDC_PARALLEL, {{IDC_PORT, "LPT2"}}},
        {"parallel:LPT3", IDC_PARALLEL, {{IDC_PORT, "LPT3"}}},
        {"usb:K512:" + kNodeB, IDC_USB, {{IDC_PORT, "K512:" + kNodeB}}},
        {"usb://KESTRAN/QTX-K512?serial=0001", IDC_USB, {{IDC_PORT, "K512:1-6?serial=0001"}}},
    };
    for (const Case& c : cases) {
        LaunchedWindow w(c.launch, registry, attached);
        const HWND d = w.Dialog();
        ASSERT_NE(d, nullptr) << c.launch;
        EXPECT_TRUE(Checked(d, c.interface)) << c.launch;
        for (const auto& [id, text] : c.selected)
            EXPECT_EQ(SelectedText(d, id), text) << c.launch << ", list " << id;
        EXPECT_TRUE(NoDialog(GetCurrentProcessId(), "Warning")) << c.launch;
    }
}

// A network printer by its address, by host name (shown as its IPv4 address), and by an IPv6
// address, which the field cannot show and the user is told of.
TEST_F(LaunchPreselection, ANetworkPrinterShowsItsAddressAsNumbers) {
    for (const auto& [launch, shown, port] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"Front", "192.168.1.50", "9101"},
             {"socket://192.168.001.050:9100", "192.168.1.50", "9100"},
             {"socket://localhost:9102", "127.0.0.1", "9102"}}) {
        LaunchedWindow w(launch, registry, attached);
        const HWND d = w.Dialog();
        ASSERT_NE(d, nullptr) << launch;
        EXPECT_TRUE(Checked(d, IDC_ETHERNET)) << launch;
        EXPECT_EQ(ItemText(d, IDC_IPADDRESS), shown) << launch;
        EXPECT_EQ(ItemText(d, IDC_TCPPORT), port) << launch;
    }
    LaunchedWindow w("socket://[::1]:9100", registry, attached);
    const Box said = AnswerMessageBox(GetCurrentProcessId(), "Information");
    EXPECT_NE(said.text.find("::1 cannot be shown in the IP field"), std::string::npos) << said.text;
    const HWND d = w.Dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Checked(d, IDC_ETHERNET));
    EXPECT_EQ(ItemText(d, IDC_IPADDRESS), "0.0.0.0");
}

} // namespace
} // namespace tarnwell::testing
