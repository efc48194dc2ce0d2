// "Search..." in tarnwell.exe's main window under Wine: two simulated printers on one port, at
// 127.0.0.1 (QTX-K512) and 127.0.0.2 (QTX-K510), started by the test script.
#include "WindowDriver.h"
#include "resource.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <winsock2.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarnwell::testing {
namespace {

int SimPort() {
    const char* port = std::getenv("TARNWELL_SIM_PORT");
    return port ? std::atoi(port) : 0;
}

// The main window with Ethernet chosen and an address and port typed.
struct NetworkWindow {
    Program program;
    // Members are initialised in declaration order, so program must stay above dialog, whose
    // initialiser uses its id.
    HWND dialog = WaitForDialog(program.id(), kMainTitle);

    // If the window never appears, this leaves dialog null, so a test has to assert on it before
    // using it.
    NetworkWindow(BYTE last, int port) {
        if (!dialog) return;
        Click(dialog, IDC_ETHERNET);
        SendMessageA(GetDlgItem(dialog, IDC_IPADDRESS), IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 0, last));
        SetDlgItemTextA(dialog, IDC_TCPPORT, std::to_string(port).c_str());
    }
    ~NetworkWindow() {
        // A test may have closed the window already, hence the IsWindow check before asking it to
        // close.
        if (dialog && IsWindow(dialog)) PostClick(dialog, IDCANCEL);
        program.WaitForExit();
    }
};

// Waits until the address field shows `address`; what it shows at the end.
std::string WaitForAddress(HWND dialog, const std::string& address) {
    const auto end = std::chrono::steady_clock::now() + kWindowWait;
    std::string shown = ItemText(dialog, IDC_IPADDRESS);
    while (shown != address && std::chrono::steady_clock::now() < end) {
        Sleep(50);
        shown = ItemText(dialog, IDC_IPADDRESS);
    }
    // Returning the last text rather than a flag lets a failed EXPECT_EQ print the address that
    // was really there.
    return shown;
}

// The list of printers found as the chooser shows it: both simulated printers on the port.
std::vector<std::string> BothPrinters(int port) {
    const std::string p = std::to_string(port);
    return {"127.0.0.1:" + p + "   QTX-K512   V1.02 Rev.A", "127.0.0.2:" + p + "   QTX-K510   V1.02 Rev.A"};
}

// A loopback address that takes connections and never answers.
struct SilentAddress {
    SOCKET s = INVALID_SOCKET;
    // Stays 0 when any step of the setup fails, which the test checks before going on.
    int port = 0;
    explicit SilentAddress(const char* address) {
        WSADATA data;
        // Winsock must be started before the first socket call in this process.
        WSAStartup(MAKEWORD(2, 2), &data);
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr(address);
        int length = sizeof a;
        // The port in the zeroed address is 0, so bind lets the system pick a free one and
        // getsockname reads it back. Nothing ever calls accept: the system completes connections
        // within the backlog of 8, and the client then waits for a reply.
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(s, 8) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentAddress() { closesocket(s); }
};

TEST(NetworkSearchWin, SeveralPrintersAreOfferedAndTheOneChosenIsFilledIn) {
    ASSERT_NE(SimPort(), 0) << "TARNWELL_SIM_PORT";
    NetworkWindow w(77, SimPort());
    const HWND d = w.dialog;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ItemText(d, IDC_SEARCHNETWORK), "Search...");
    ASSERT_TRUE(Enabled(d, IDC_SEARCHNETWORK));
    PostClick(d, IDC_SEARCHNETWORK);
    const HWND chooser = WaitForDialog(w.program.id(), "Printers Found");
    ASSERT_NE(chooser, nullptr);
    const std::string port = std::to_string(SimPort());
    EXPECT_EQ(ListBoxLines(chooser, IDC_FOUNDLIST), BothPrinters(SimPort()));
    EXPECT_EQ(SendDlgItemMessageA(chooser, IDC_FOUNDLIST, LB_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(NoDialog(w.program.id(), "Search")) << "the progress box is gone";
    EXPECT_FALSE(IsWindowEnabled(d)) << "the chooser is modal";
    SendDlgItemMessageA(chooser, IDC_FOUNDLIST, LB_SETCURSEL, 1, 0);
    PostClick(chooser, IDOK);
    ASSERT_TRUE(WaitGone(chooser));
    EXPECT_EQ(WaitForAddress(d, "127.0.0.2"), "127.0.0.2");
    EXPECT_EQ(ItemText(d, IDC_TCPPORT), port);
    EXPECT_TRUE(IsWindowEnabled(d));
    // The printer chosen is the one Check Communication reaches.
    PostClick(d, IDC_CHECK);
    EXPECT_EQ(AnswerMessageBox(w.program.id(), "Information").text, "Printer is connected.");

    // Cancel in the list keeps the address; the search dropped the link first.
    SendMessageA(GetDlgItem(d, IDC_IPADDRESS), IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 0, 200));
    PostClick(d, IDC_SEARCHNETWORK);
    const HWND again = WaitForDialog(w.program.id(), "Printers Found");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Enabled(d, IDC_CHECK)) << "the link was dropped for the search";
    PostClick(again, IDCANCEL);
    ASSERT_TRUE(WaitGone(again));
    EXPECT_EQ(ItemText(d, IDC_IPADDRESS), "127.0.0.200");
}

// "Search..." while connected: the link is closed and the launch buttons go grey before the search
// starts, so the printer that was connected (it serves one connection at a time) answers too.
TEST(NetworkSearchWin, SearchWhileConnectedDropsTheLinkFirstAndFindsThatPrinterAgain) {
    ASSERT_NE(SimPort(), 0) << "TARNWELL_SIM_PORT";
    NetworkWindow w(1, SimPort());
    const HWND d = w.dialog;
    ASSERT_NE(d, nullptr);
    PostClick(d, IDC_CHECK);
    ASSERT_EQ(AnswerMessageBox(w.program.id(), "Information").text, "Printer is connected.");
    ASSERT_TRUE(Enabled(d, IDC_RUNMANAGER));
    SendMessageA(GetDlgItem(d, IDC_IPADDRESS), IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 0, 77));
    PostClick(d, IDC_SEARCHNETWORK);
    const HWND chooser = WaitForDialog(w.program.id(), "Printers Found");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(ListBoxLines(chooser, IDC_FOUNDLIST), BothPrinters(SimPort()));
    EXPECT_TRUE(Enabled(d, IDC_CHECK));
    for (int id : {IDC_SELFTEST, IDC_RUNMANAGER, IDC_EDITOR})
        EXPECT_FALSE(Enabled(d, id)) << id;
    PostClick(chooser, IDOK);
    ASSERT_TRUE(WaitGone(chooser));
    EXPECT_EQ(WaitForAddress(d, "127.0.0.1"), "127.0.0.1");
    PostClick(d, IDC_CHECK);
    EXPECT_EQ(AnswerMessageBox(w.program.id(), "Information").text, "Printer is connected.");
}

TEST(NetworkSearchWin, CancelInTheProgressBoxStopsTheSearchAndChangesNothing) {
    SilentAddress silent("127.0.0.5");
    ASSERT_NE(silent.port, 0);
    NetworkWindow w(5, silent.port);
    ASSERT_NE(w.dialog, nullptr);
    PostClick(w.dialog, IDC_SEARCHNETWORK);
    const HWND box = WaitForDialog(w.program.id(), "Search");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ItemText(box, IDC_SEARCHHEADING),
              "Searching 127.0.0.0/24:" + std::to_string(silent.port) + " for printers...");
    EXPECT_FALSE(IsWindowEnabled(w.dialog)) << "only the box takes input while the search runs";
    // Taken just before the click, so the two-second limit covers the whole time the box needs to
    // close.
    const auto started = std::chrono::steady_clock::now();
    PostClick(box, IDCANCEL);
    ASSERT_TRUE(WaitGone(box));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(ItemText(w.dialog, IDC_IPADDRESS), "127.0.0.5");
    EXPECT_TRUE(IsWindowEnabled(w.dialog));
    // A cancelled search ends without a message, unlike one that ran to its end and found nothing.
    EXPECT_TRUE(NoDialog(w.program.id(), "Information"));
    EXPECT_TRUE(NoDialog(w.program.id(), "Printers Found"));
}

TEST(NetworkSearchWin, ASearchThatFindsNothingSaysSoAndSerialHasNothingToSearch) {
    const int port = RefusedPort();
    NetworkWindow w(9, port);
    ASSERT_NE(w.dialog, nullptr);
    PostClick(w.dialog, IDC_SEARCHNETWORK);
    EXPECT_EQ(AnswerMessageBox(w.program.id(), "Information").text,
              "No supported printer answered on 127.0.0.0/24:" + std::to_string(port) + ".");
    EXPECT_EQ(ItemText(w.dialog, IDC_IPADDRESS), "127.0.0.9");
    Click(w.dialog, IDC_SERIAL);
    EXPECT_FALSE(Enabled(w.dialog, IDC_SEARCHNETWORK));
}

} // namespace
} // namespace tarnwell::testing
