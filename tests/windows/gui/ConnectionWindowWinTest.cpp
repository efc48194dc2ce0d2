// tarnwell.exe's main window under Wine, against the simulated printer on TCP.
#include "WindowDriver.h"
#include "resource.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarnwell::testing {
namespace {

// The simulated printer's TCP port, given by the script that started it.
int SimPort() {
    const char* port = std::getenv("TARNWELL_SIM_PORT");
    return port ? std::atoi(port) : 0;
}

struct MainWindow {
    Program program;
    HWND dialog = WaitForDialog(program.id(), kMainTitle);
};

void SetNetworkPrinter(HWND dialog, int port) {
    SendMessageA(GetDlgItem(dialog, IDC_IPADDRESS), IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 0, 1));
    SetDlgItemTextA(dialog, IDC_TCPPORT, std::to_string(port).c_str());
}

void ExpectConnected(HWND dialog, bool connected) {
    EXPECT_EQ(Enabled(dialog, IDC_CHECK), !connected);
    for (int id : {IDC_SELFTEST, IDC_RUNMANAGER, IDC_EDITOR})
        EXPECT_EQ(Enabled(dialog, id), connected) << id;
}

// The control of the dialog that has the keyboard focus, or none.
HWND FocusIn(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) return nullptr;
    return IsChild(dialog, info.hwndFocus) ? info.hwndFocus : nullptr;
}

// The process's open menu (class "#32768"), or none.
HWND OpenMenu(DWORD process) {
    struct Search {
        DWORD process;
        HWND found = nullptr;
    } search{process};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            char cls[16] = {};
            GetClassNameA(window, cls, sizeof cls);
            if (owner != s.process || !IsWindowVisible(window) || lstrcmpA(cls, "#32768") != 0) return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForOpenMenu(DWORD process) {
    const auto end = std::chrono::steady_clock::now() + kWindowWait;
    HWND menu = OpenMenu(process);
    while (!menu && std::chrono::steady_clock::now() < end) {
        Sleep(20);
        menu = OpenMenu(process);
    }
    return menu;
}

// The About box as the user opens it from the keyboard: Alt+Space opens the window's system menu
// on its first entry, Up moves round to the last one, where the window appends "&About Tarnwell...",
// and Enter picks it. (Its mnemonic alone would not do under Wine, whose system menu also holds
// "&About Wine".) nullptr when the menu did not open or the entry picked was not the About box's (the
// menu is closed again then).
HWND AboutFromTheSystemMenu(DWORD process, HWND main) {
    PostMessageA(main, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    const HWND menu = WaitForOpenMenu(process);
    if (!menu) return nullptr;
    // Keys go to the thread's queue, where the menu's own loop reads them.
    PostMessageA(menu, WM_KEYDOWN, VK_UP, 1);
    PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 1);
    const HWND about = WaitForDialog(process, "About Tarnwell", std::chrono::seconds(5));
    if (!about) {
        for (int i = 0; i < 2; ++i)
            PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 1);
        WaitGone(menu);
    }
    return about;
}

TEST(ConnectionWindowWin, StartsSeriallyAtNineThousandSixHundredAndSwitchesInterfaces) {
    MainWindow w;
    ASSERT_NE(w.dialog, nullptr);
    const HWND d = w.dialog;
    EXPECT_TRUE(Checked(d, IDC_SERIAL));
    for (int id : {IDC_PARALLEL, IDC_USB, IDC_ETHERNET})
        EXPECT_FALSE(Checked(d, id));
    const std::vector<std::string> ports = Entries(d, IDC_PORT);
    ASSERT_GE(ports.size(), 14u);
    EXPECT_EQ(ports[0], "COM1");
    EXPECT_EQ(ports[8], "COM9");
    EXPECT_EQ(ports[9], "\\\\.\\COM10");
    EXPECT_EQ(ports[13], "\\\\.\\COM14");
    EXPECT_EQ(SelectedText(d, IDC_PORT), "COM1");
    EXPECT_EQ(Entries(d, IDC_BAUDRATE),
              (std::vector<std::string>{"2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
    EXPECT_EQ(SelectedText(d, IDC_BAUDRATE), "9600");
    EXPECT_EQ(SelectedText(d, IDC_DATABITS), "8");
    EXPECT_EQ(Entries(d, IDC_PARITY), (std::vector<std::string>{"None", "Odd", "Even"}));
    EXPECT_EQ(SelectedText(d, IDC_PARITY), "None");
    EXPECT_EQ(SelectedText(d, IDC_STOPBITS), "1");
    EXPECT_EQ(Entries(d, IDC_FLOWCONTROL), (std::vector<std::string>{"Hardware", "Xon/Xoff"}));
    EXPECT_EQ(SelectedText(d, IDC_FLOWCONTROL), "Hardware");
    EXPECT_FALSE(Enabled(d, IDC_IPADDRESS));
    EXPECT_FALSE(Enabled(d, IDC_TCPPORT));
    EXPECT_EQ(ItemText(d, IDC_TCPPORT), "0");
    ExpectConnected(d, false);
    EXPECT_TRUE(Enabled(d, IDCANCEL));
    EXPECT_EQ(ItemText(d, IDC_CHECK), "Check Communication");
    EXPECT_EQ(ItemText(d, IDCANCEL), "Exit");

    // "SERIAL" again: 19200, the other lists keep their choice.
    Choose(d, IDC_DATABITS, 1);
    Click(d, IDC_SERIAL);
    EXPECT_EQ(SelectedText(d, IDC_BAUDRATE), "19200");
    EXPECT_EQ(SelectedText(d, IDC_DATABITS), "7");

    Click(d, IDC_PARALLEL);
    EXPECT_TRUE(Checked(d, IDC_PARALLEL));
    EXPECT_EQ(Entries(d, IDC_PORT), (std::vector<std::string>{"LPT1", "LPT2", "LPT3"}));
    EXPECT_EQ(SelectedText(d, IDC_PORT), "LPT1");
    for (int id : {IDC_BAUDRATE, IDC_DATABITS, IDC_PARITY, IDC_STOPBITS, IDC_FLOWCONTROL})
        EXPECT_FALSE(Enabled(d, id));
    EXPECT_EQ(SelectedText(d, IDC_BAUDRATE), "19200"); // disabled, still showing

    Click(d, IDC_ETHERNET);
    EXPECT_TRUE(Entries(d, IDC_PORT).empty());
    EXPECT_FALSE(Enabled(d, IDC_PORT));
    EXPECT_TRUE(Enabled(d, IDC_IPADDRESS));
    EXPECT_TRUE(Enabled(d, IDC_TCPPORT));

    // No USB printer under Wine: the message, then serial again. While the message is up, the
    // interface before (Ethernet here) is disabled and the Port list empty.
    PostClick(d, IDC_USB);
    ASSERT_NE(WaitForDialog(w.program.id(), "Information"), nullptr);
    for (int id : {IDC_IPADDRESS, IDC_TCPPORT, IDC_SEARCHNETWORK, IDC_BAUDRATE})
        EXPECT_FALSE(Enabled(d, id)) << id << " while the message is up";
    EXPECT_TRUE(Entries(d, IDC_PORT).empty());
    const Box none = AnswerMessageBox(w.program.id(), "Information");
    EXPECT_EQ(none.text, "Printer is not connected by USB.\nPlease, turn on the printer!!");
    ASSERT_NE(WaitForDialog(w.program.id(), kMainTitle), nullptr);
    EXPECT_TRUE(Checked(d, IDC_SERIAL));
    EXPECT_FALSE(Checked(d, IDC_USB));
    EXPECT_EQ(SelectedText(d, IDC_PORT), "COM1");
    EXPECT_EQ(SelectedText(d, IDC_BAUDRATE), "9600");
    EXPECT_TRUE(Enabled(d, IDC_PORT));
    EXPECT_FALSE(Enabled(d, IDC_IPADDRESS));
    // And from serial: its lists are disabled while the message is up.
    PostClick(d, IDC_USB);
    ASSERT_NE(WaitForDialog(w.program.id(), "Information"), nullptr);
    for (int id : {IDC_BAUDRATE, IDC_DATABITS, IDC_PARITY, IDC_STOPBITS, IDC_FLOWCONTROL, IDC_IPADDRESS})
        EXPECT_FALSE(Enabled(d, id)) << id << " while the message is up";
    EXPECT_EQ(AnswerMessageBox(w.program.id(), "Information").text, none.text);
    EXPECT_TRUE(Enabled(d, IDC_BAUDRATE));
    EXPECT_EQ(SelectedText(d, IDC_BAUDRATE), "9600");

    // About from the system menu, twice: a new box each time, and the menu closed behind it.
    for (int round = 0; round < 2; ++round) {
        const HWND about = AboutFromTheSystemMenu(w.program.id(), d);
        ASSERT_NE(about, nullptr) << "round " << round;
        EXPECT_EQ(OpenMenu(w.program.id()), nullptr);
        EXPECT_EQ(GetWindow(about, GW_OWNER), d);
        bool versionShown = false;
        for (HWND c = GetWindow(about, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            versionShown = versionShown || Text(c) == "Tarnwell Version 3.1.0d";
        EXPECT_TRUE(versionShown);
        PostClick(about, IDOK);
        EXPECT_TRUE(WaitGone(about));
    }

    PostClick(d, IDCANCEL);
    EXPECT_EQ(w.program.WaitForExit(), 0u);
}

TEST(ConnectionWindowWin, CheckCommunicationWithTheSimulatedPrinterAndThenAnotherInterfaceDropsIt) {
    ASSERT_NE(SimPort(), 0) << "TARNWELL_SIM_PORT";
    MainWindow w;
    ASSERT_NE(w.dialog, nullptr);
    const HWND d = w.dialog;
    Click(d, IDC_ETHERNET);
    SetNetworkPrinter(d, SimPort());
    // As when the user tabs to the button and presses it.
    SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, IDC_CHECK)), TRUE);
    ASSERT_EQ(FocusIn(d), GetDlgItem(d, IDC_CHECK));
    PostClick(d, IDC_CHECK);
    const Box connected = AnswerMessageBox(w.program.id(), "Information");
    EXPECT_EQ(connected.text, "Printer is connected.");
    ExpectConnected(d, true);
    // Check Communication, which had the focus, is disabled now: the focus has moved on to a control
    // that takes keys, so Enter, Escape and Tab still work. It is Run Manager, with the default
    // frame, not Self Test: the next Enter opens the status window and prints nothing.
    const HWND focus = FocusIn(d);
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(IsWindowEnabled(focus));
    EXPECT_EQ(focus, GetDlgItem(d, IDC_RUNMANAGER));
    EXPECT_TRUE(SendMessageA(GetDlgItem(d, IDC_RUNMANAGER), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
    EXPECT_FALSE(SendMessageA(GetDlgItem(d, IDC_SELFTEST), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
    const std::string before = SimReceived();
    PostMessageA(focus, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(focus, WM_KEYUP, VK_RETURN, 0);
    const HWND status = WaitForDialog(w.program.id(), "Printer Status of QTX-K510/K512");
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(WaitEnabled(status, IDC_STATUSEXIT));
    SendMessageA(status, WM_NULL, 0, 0); // answered once the start-up handshake's handler has ended
    PostClick(status, IDC_STATUSEXIT);
    ASSERT_TRUE(WaitGone(status));
    EXPECT_EQ(SimReceived().substr(before.size()).find("1d 28 41"), std::string::npos) << "a test page";

    // Changing the address or the port number keeps the link; another interface drops it.
    SetDlgItemTextA(d, IDC_TCPPORT, "1");
    ExpectConnected(d, true);
    Click(d, IDC_ETHERNET);
    ExpectConnected(d, false);

    // And it connects again; a new choice of speed drops it.
    Click(d, IDC_SERIAL);
    Click(d, IDC_ETHERNET);
    SetNetworkPrinter(d, SimPort());
    PostClick(d, IDC_CHECK);
    EXPECT_EQ(AnswerMessageBox(w.program.id(), "Information").text, "Printer is connected.");
    ExpectConnected(d, true);
    Choose(d, IDC_BAUDRATE, 4);
    ExpectConnected(d, false);

    PostClick(d, IDCANCEL);
    EXPECT_EQ(w.program.WaitForExit(), 0u);
}

TEST(ConnectionWindowWin, SelfTestPrintsAndHoldsTheOtherLaunchButtonsForItsWait) {
    ASSERT_NE(SimPort(), 0) << "TARNWELL_SIM_PORT";
    MainWindow w;
    ASSERT_NE(w.dialog, nullptr);
    const HWND d = w.dialog;
    Click(d, IDC_ETHERNET);
    SetNetworkPrinter(d, SimPort());
    PostClick(d, IDC_CHECK);
    ASSERT_EQ(AnswerMessageBox(w.program.id(), "Information").text, "Printer is connected.");

    const std::string before = SimReceived();
    PostClick(d, IDC_SELFTEST);
    auto held = [d] { return !Enabled(d, IDC_RUNMANAGER) && !Enabled(d, IDC_EDITOR); };
    for (int i = 0; i < 500 && !held(); ++i)
        Sleep(5);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(held());
    EXPECT_TRUE(Enabled(d, IDC_SELFTEST));
    EXPECT_FALSE(Enabled(d, IDC_CHECK));
    // Meanwhile the window answers (it keeps painting) but holds a command back until the wait is over.
    PostMessageA(d, WM_SYSCOMMAND, IDM_ABOUT, 0);
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutA(d, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer), 0u);
    EXPECT_TRUE(NoDialog(w.program.id(), "About Tarnwell"));
    EXPECT_TRUE(held());
    ASSERT_TRUE(WaitEnabled(d, IDC_RUNMANAGER));
    const auto heldFor = std::chrono::steady_clock::now() - start;
    // 4300 ms from before the buttons were seen held.
    EXPECT_GE(heldFor, std::chrono::milliseconds(3500));
    // The window enables the launch buttons one after the other, seen from this process.
    EXPECT_TRUE(WaitEnabled(d, IDC_EDITOR));
    EXPECT_FALSE(Enabled(d, IDC_CHECK));
    // The status test print and nothing else.
    EXPECT_EQ(SimReceived().substr(before.size()), " 1d 28 41 02 00 01 02");
    // Then the held command runs.
    const HWND about = WaitForDialog(w.program.id(), "About Tarnwell");
    ASSERT_NE(about, nullptr);
    PostClick(about, IDOK);
    EXPECT_TRUE(WaitGone(about));

    PostClick(d, IDCANCEL);
    EXPECT_EQ(w.program.WaitForExit(), 0u);
}

// A printer installed in the prefix's registry for the time of a test.
class InstalledPrinter {
  public:
    InstalledPrinter(const std::string& name, const std::string& port, const std::string& portSettings)
        : key_(std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + name), port_(port) {
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, key_.c_str(), "Port", REG_SZ, port.c_str(),
                        static_cast<DWORD>(port.size() + 1));
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, kPorts, port.c_str(), REG_SZ, portSettings.c_str(),
                        static_cast<DWORD>(portSettings.size() + 1));
    }
    ~InstalledPrinter() {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, key_.c_str());
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kPorts, port_.c_str());
    }

  private:
    static constexpr char kPorts[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
    std::string key_, port_;
};

TEST(ConnectionWindowWin, StartedWithAnInstalledPrinterItsPortAndLineArePreselected) {
    const InstalledPrinter printer("Tarnwell GUI Receipt", "COM2:", "19200,e,7,2");
    // The name as it is, and in the quotes a name with spaces is typed in at a prompt.
    for (const char* line : {"Tarnwell GUI Receipt", "\"Tarnwell GUI Receipt\""}) {
        Program program(line);
        const HWND d = WaitForDialog(program.id(), kMainTitle);
        ASSERT_NE(d, nullptr) << line;
        EXPECT_TRUE(NoDialog(program.id(), "Warning")) << line;
        EXPECT_TRUE(Checked(d, IDC_SERIAL)) << line;
        EXPECT_EQ(SelectedText(d, IDC_PORT), "COM2") << line;
        EXPECT_EQ(SelectedText(d, IDC_BAUDRATE), "19200") << line;
        EXPECT_EQ(SelectedText(d, IDC_DATABITS), "7") << line;
        EXPECT_EQ(SelectedText(d, IDC_PARITY), "Even") << line;
        EXPECT_EQ(SelectedText(d, IDC_STOPBITS), "2") << line;
        PostClick(d, IDCANCEL);
        EXPECT_EQ(program.WaitForExit(), 0u);
    }
    // A printer that is not installed: said so, and the network interface with no address.
    for (const char* line : {"Nobody Here", "\"Nobody Here\""}) {
        Program program(line);
        const Box box = AnswerMessageBox(program.id(), "Warning");
        EXPECT_EQ(box.text, "There is no printer \"Nobody Here\" on this system.") << line;
        const HWND d = WaitForDialog(program.id(), kMainTitle);
        ASSERT_NE(d, nullptr) << line;
        EXPECT_TRUE(Checked(d, IDC_ETHERNET)) << line;
        EXPECT_FALSE(Enabled(d, IDC_PORT)) << line;
        PostClick(d, IDCANCEL);
        EXPECT_EQ(program.WaitForExit(), 0u);
    }
}

// The address field's text: its four fields joined by dots (read as text, which crosses processes).
std::string AddressShown(HWND dialog) {
    return ItemText(dialog, IDC_IPADDRESS);
}

// A launch for a printer named by host name shows its IPv4 address and connects by the name; an
// IPv6 launch is said plainly, as the address field cannot show it. Neither becomes 0.0.0.0.
TEST(ConnectionWindowWin, ALaunchForAHostNameOrAnIpv6AddressIsKeptForTheLink) {
    ASSERT_NE(SimPort(), 0) << "TARNWELL_SIM_PORT";
    for (const char* host : {"127.0.0.1", "localhost"}) {
        Program program(std::string("socket://") + host + ":" + std::to_string(SimPort()));
        const HWND d = WaitForDialog(program.id(), kMainTitle);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(Checked(d, IDC_ETHERNET));
        EXPECT_EQ(AddressShown(d), "127.0.0.1") << host;
        PostClick(d, IDC_CHECK);
        EXPECT_EQ(AnswerMessageBox(program.id(), "Information").text, "Printer is connected.");
        ExpectConnected(d, true);
        PostClick(d, IDCANCEL);
        EXPECT_EQ(program.WaitForExit(), 0u);
    }
    Program program("socket://[::1]:9100");
    const Box said = AnswerMessageBox(program.id(), "Information");
    EXPECT_NE(said.text.find("::1 cannot be shown in the IP field"), std::string::npos) << said.text;
    const HWND d = WaitForDialog(program.id(), kMainTitle);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Checked(d, IDC_ETHERNET));
    EXPECT_EQ(AddressShown(d), "0.0.0.0");
    PostClick(d, IDCANCEL);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

TEST(ConnectionWindowWin, CheckCommunicationRefusedShowsTheNetworkErrorThenCantOpen) {
    MainWindow w;
    ASSERT_NE(w.dialog, nullptr);
    const HWND d = w.dialog;
    Click(d, IDC_ETHERNET);
    SetNetworkPrinter(d, RefusedPort());
    PostClick(d, IDC_CHECK);
    const Box network = AnswerMessageBox(w.program.id(), "Error");
    EXPECT_EQ(network.text.rfind("Error : Failed to connected \r\nPlease, check IP port configuration", 0),
              0u)
        << network.text;
    const Box cantOpen = AnswerMessageBox(w.program.id(), "Warning");
    EXPECT_EQ(cantOpen.text, "Can't open port and Printer is disconnected");
    ExpectConnected(d, false);

    // The Enter key runs Check Communication (the default button); Escape ends the program.
    EXPECT_EQ(LOWORD(SendMessageA(d, DM_GETDEFID, 0, 0)), IDC_CHECK);
    PostMessageA(GetDlgItem(d, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(w.program.WaitForExit(), 0u);
}

} // namespace
} // namespace tarnwell::testing
