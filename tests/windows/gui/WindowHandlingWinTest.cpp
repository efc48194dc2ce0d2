// How tarnwell.exe's windows behave as windows under Wine: where each opens, what Enter does in
// the main window, where the focus is after an operation, and the wait box above the status window.
#include "WindowDriver.h"
#include "resource.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace tarnwell::testing {
namespace {

constexpr char kStatusTitle[] = "Printer Status of QTX-K510/K512";
constexpr char kEditorTitle[] = "Command Test Editor";

RECT WorkArea() {
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// Whether `window` stands centred on `owner` (on the work area when there is none), moved only as
// far as needed to stay whole on the work area.
::testing::AssertionResult CentredOn(HWND window, HWND owner) {
    if (!window) return ::testing::AssertionFailure() << "no window";
    const RECT area = WorkArea();
    RECT around = area;
    if (owner) GetWindowRect(owner, &around);
    RECT self;
    GetWindowRect(window, &self);
    const LONG width = self.right - self.left;
    const LONG height = self.bottom - self.top;
    const LONG x = std::max(
        area.left, std::min(around.left + (around.right - around.left - width) / 2, area.right - width));
    const LONG y = std::max(
        area.top, std::min(around.top + (around.bottom - around.top - height) / 2, area.bottom - height));
    if (std::abs(self.left - x) <= 2 && std::abs(self.top - y) <= 2) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << '"' << Text(window) << "\" at " << self.left << "," << self.top
                                         << ", centred it would be at " << x << "," << y;
}

// The process's visible top-level windows and their texts, for a failure's message.
std::string Windows(DWORD process) {
    struct Seen {
        DWORD process;
        std::string text;
    } seen{process, {}};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Seen*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner != s->process || !IsWindowVisible(w)) return TRUE;
            s->text += "[" + Text(w);
            for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                if (const std::string t = Text(c); !t.empty() && t.size() < 80) s->text += " | " + t;
            s->text += "] ";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    return seen.text;
}

// The control of the dialog that has the keyboard focus, or none.
HWND FocusIn(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) return nullptr;
    return IsChild(dialog, info.hwndFocus) ? info.hwndFocus : nullptr;
}

// A key pressed and released where the dialog has its focus (or on the dialog), as the keyboard
// would deliver it to the dialog's message loop.
void PressKey(HWND dialog, UINT key) {
    HWND target = FocusIn(dialog);
    if (!target) target = dialog;
    const UINT scan = MapVirtualKeyA(key, MAPVK_VK_TO_VSC);
    PostMessageA(target, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
    PostMessageA(target, WM_KEYUP, key, static_cast<LPARAM>(1 | (scan << 16) | (3u << 30)));
}

// Returns once the dialog's thread has handled what was posted to it before.
void Settle(HWND dialog) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
}

// Gives a control of a dialog the focus, as Tab would.
void FocusControl(HWND dialog, int id) {
    PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
    Settle(dialog);
}

// Waits until the simulated printer has received more than `count` characters of log.
bool WaitReceivedMore(size_t count) {
    const auto end = std::chrono::steady_clock::now() + kWindowWait;
    while (SimReceived().size() <= count) {
        if (std::chrono::steady_clock::now() >= end) return false;
        Sleep(10);
    }
    return true;
}

// Closes a dialog as Escape would, and waits until it is gone.
bool Dismiss(HWND dialog) {
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return WaitGone(dialog);
}

TEST(WindowHandlingWin, EveryWindowOpensCentredOnItsOwner) {
    Program program;
    const HWND main = ConnectedMainWindow(program.id());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(CentredOn(main, nullptr));

    PostMessageA(main, WM_SYSCOMMAND, IDM_ABOUT, 0);
    const HWND about = WaitForDialog(program.id(), "About Tarnwell");
    EXPECT_TRUE(CentredOn(about, main));
    ASSERT_TRUE(Dismiss(about));

    PostClick(main, IDC_EDITOR);
    const HWND editor = WaitForDialog(program.id(), kEditorTitle);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(CentredOn(editor, main));
    struct Picker {
        int button;
        const char* caption;
    };
    for (const Picker p :
         {Picker{IDC_LINESPACING, "Select Range(0~255)"}, Picker{IDC_SELECTCODEPAGE, "Select Codepage"},
          Picker{IDC_NVIMAGE, "Select Address"}}) {
        PostClick(editor, p.button);
        const HWND picker = WaitForDialog(program.id(), p.caption);
        EXPECT_TRUE(CentredOn(picker, editor)) << p.caption;
        ASSERT_TRUE(Dismiss(picker)) << p.caption;
    }
    PostClick(editor, IDC_LOAD);
    const HWND open = WaitForDialog(program.id(), "Open");
    EXPECT_TRUE(CentredOn(open, editor));
    ASSERT_TRUE(Dismiss(open));
    EXPECT_EQ(AnswerMessageBox(program.id(), "warning").text, "Don't select load file");
    ASSERT_TRUE(Dismiss(editor));

    PostClick(main, IDC_RUNMANAGER);
    const HWND status = WaitForDialog(program.id(), kStatusTitle);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(CentredOn(status, main));
    ASSERT_TRUE(WaitEnabled(status, IDC_GETSTATUS));
    PostClick(status, IDC_GETSTATUS);
    EXPECT_EQ(AnswerMessageBox(program.id(), "Information").text, "Success to get status of printer.");
    ASSERT_TRUE(WaitEnabled(status, IDC_SAVESTATUS)) << Windows(program.id());
    PostClick(status, IDC_SAVESTATUS);
    const HWND save = WaitForDialog(program.id(), "Save current status");
    EXPECT_TRUE(CentredOn(save, status));
    ASSERT_TRUE(Dismiss(save));
    PostClick(status, IDC_STATUSEXIT);
    ASSERT_TRUE(WaitGone(status));
    PostClick(main, IDCANCEL);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

// Enter runs Check Communication whatever the interface, while no other button has the focus.
TEST(WindowHandlingWin, EnterRunsCheckCommunicationInEveryInterface) {
    Program program;
    const HWND d = WaitForDialog(program.id(), kMainTitle);
    ASSERT_NE(d, nullptr);
    struct Mode {
        int button;
        const char* caption; // of what Check Communication says
        const char* text;
    };
    // No COM or LPT port exists in the test's prefix: the check says it cannot open them.
    for (const Mode m : {Mode{IDC_PARALLEL, "Warning", nullptr}, Mode{IDC_SERIAL, "Warning", nullptr},
                         Mode{IDC_ETHERNET, "Information", "Printer is connected."}}) {
        Click(d, m.button);
        if (m.button == IDC_ETHERNET) {
            SendMessageA(GetDlgItem(d, IDC_IPADDRESS), IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 0, 1));
            SetDlgItemTextA(d, IDC_TCPPORT, Env("TARNWELL_SIM_PORT").c_str());
        }
        EXPECT_EQ(Enabled(d, IDC_PARITY), m.button == IDC_SERIAL);
        PressKey(d, VK_RETURN);
        const Box said = AnswerMessageBox(program.id(), m.caption);
        ASSERT_FALSE(said.text.empty())
            << "Enter did nothing in mode " << m.button << ": " << Windows(program.id());
        if (m.text) {
            EXPECT_EQ(said.text, m.text);
        }
        if (m.button != IDC_ETHERNET) continue;
        // Connected: the check is done, and Enter has nothing more to do.
        EXPECT_FALSE(Enabled(d, IDC_CHECK));
    }
    // USB without a printer says so and sets serial up again; Enter then checks the serial port.
    PostClick(d, IDC_USB);
    EXPECT_FALSE(AnswerMessageBox(program.id(), "Information").text.empty());
    PressKey(d, VK_RETURN);
    EXPECT_FALSE(AnswerMessageBox(program.id(), "Warning").text.empty()) << Windows(program.id());
    PostClick(d, IDCANCEL);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

// The wait box stands above the status window while it starts; after Get Status, run from the
// keyboard, the focus is on Get Status again, so a second Space gets the status again.
TEST(WindowHandlingWin, TheWaitBoxIsOnTopAndTheFocusStaysOnGetStatus) {
    Program program;
    const HWND main = ConnectedMainWindow(program.id());
    ASSERT_NE(main, nullptr);
    PostClick(main, IDC_RUNMANAGER);
    HWND wait = nullptr;
    HWND status = nullptr;
    const auto end = std::chrono::steady_clock::now() + kWindowWait;
    while ((!wait || !status) && std::chrono::steady_clock::now() < end) {
        if (!wait) wait = WindowWithText(program.id(), "Please wait...... During Initializing");
        if (!status) status = WaitForDialog(program.id(), kStatusTitle, std::chrono::milliseconds(0));
        Sleep(10);
    }
    ASSERT_NE(status, nullptr);
    ASSERT_NE(wait, nullptr);
    if (IsWindow(wait)) {
        // Above: met first going down the order of the top-level windows.
        bool waitAbove = false;
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
            if (w == wait) {
                waitAbove = true;
                break;
            }
            if (w == status) break;
        }
        EXPECT_TRUE(waitAbove || !IsWindow(wait)) << "the wait box is behind the status window";
    }
    ASSERT_TRUE(WaitEnabled(status, IDC_GETSTATUS)) << Windows(program.id());
    FocusControl(status, IDC_GETSTATUS);
    ASSERT_EQ(FocusIn(status), GetDlgItem(status, IDC_GETSTATUS));
    for (int round = 0; round < 2; ++round) {
        // The buttons are off before the first byte goes out, and on again when it is all done.
        const size_t before = SimReceived().size();
        PressKey(status, VK_SPACE);
        ASSERT_TRUE(WaitReceivedMore(before)) << round;
        EXPECT_EQ(AnswerMessageBox(program.id(), "Information").text, "Success to get status of printer.");
        ASSERT_TRUE(WaitEnabled(status, IDC_GETSTATUS)) << round;
        Settle(status);
        EXPECT_TRUE(Enabled(status, IDC_SETSTATUS)) << round;
        EXPECT_EQ(FocusIn(status), GetDlgItem(status, IDC_GETSTATUS)) << round;
        ASSERT_TRUE(IsWindow(status)) << round;
    }
    PostClick(status, IDC_STATUSEXIT);
    ASSERT_TRUE(WaitGone(status));
    PostClick(main, IDCANCEL);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

} // namespace
} // namespace tarnwell::testing
