/*
 * Drives the windows of a separately running tarnwell.exe by window messages, for callers that
 * start a Program and then find its windows by process id and caption and its controls by id.
 * Clicks that open a modal box are posted, so the caller stays free to answer the box, while reads
 * and quick clicks are sent with a time limit. Waiting functions poll until a deadline and report
 * failure by a null, false or empty result instead of throwing. winsock2.h comes first because
 * windows.h would otherwise bring in the older winsock.h, whose declarations clash with it.
 */
#include <winsock2.h>

#include "WindowDriver.h"
#include "resource.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <cstdlib>
#include <thread>

namespace tarnwell::testing {
namespace {

constexpr std::chrono::milliseconds kPoll{20};
// The limit holds for one message, so a function that sends several can take a multiple of it.
constexpr UINT kSendLimitMs = 5000;

// The program is expected beside the running executable. The cut keeps the last separator; with
// none, npos + 1 is 0 and the bare file name is left.
std::string ProgramPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.find_last_of("\\/") + 1) + "tarnwell.exe";
}

// Carries the question into the EnumWindows callback and the answer out. The caption is only
// borrowed, which is enough because EnumWindows returns after the last callback.
struct Search {
    DWORD process;
    const std::string* caption;
    HWND found = nullptr;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Process and visibility are tested before the text is asked for, so no message goes to other
    // programs' windows, where a hung one would cost the whole send limit.
    if (owner != s->process || !IsWindowVisible(window)) return TRUE;
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    // "#32770" is the system's class for dialogs, message boxes included. A class name too long
    // for the buffer is cut to 15 characters and can't match by accident.
    if (std::string(cls) != "#32770" || Text(window) != *s->caption) return TRUE;
    s->found = window;
    return FALSE;
}

// Looks once, among top-level windows only; dialogs embedded as pages are found by
// ChildDialogWith.
HWND FindNow(DWORD process, const std::string& caption) {
    Search s{process, &caption};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// When the limit passes the result stays 0, which a caller can't tell from a real answer of 0.
LRESULT Send(HWND window, UINT message, WPARAM w, LPARAM l) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, w, l, SMTO_ABORTIFHUNG, kSendLimitMs, &result);
    return static_cast<LRESULT>(result);
}

// Texts are read in UTF-16, as the system keeps them, and given back as UTF-8.
std::string TextMessage(HWND window, UINT message, WPARAM w) {
    wchar_t text[1024] = {};
    DWORD_PTR result = 0;
    // Only WM_GETTEXT takes the buffer's size in wParam. The list messages take the entry's index
    // there and are told no size, so an entry has to fit in 1023 characters and the terminator.
    if (!SendMessageTimeoutW(window, message, message == WM_GETTEXT ? 1024 : w,
                             reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, kSendLimitMs, &result))
        return {};
    // A UTF-16 unit needs at most 3 bytes in UTF-8, so 1023 of them take 3069 and the terminator
    // still fits.
    char utf8[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

} // namespace

// The path is quoted because its folder may contain blanks. If the start fails, info_ is left
// zeroed, and the null process handle is what the destructor and WaitForExit test for.
Program::Program(const std::string& arguments) {
    std::string line;
    line.append(1, '"').append(ProgramPath()).append(1, '"');
    if (!arguments.empty()) line.append(1, ' ').append(arguments);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_))
        info_ = {};
}

// A program still running, as after a failed assertion, is ended here so that its windows don't
// outlive the test. Termination is asynchronous, hence the second wait.
Program::~Program() {
    if (!info_.hProcess) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(info_.hProcess, 1);
        WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

// Gives STILL_ACTIVE (259) both when the program never started and when it outlasts the wait, so a
// comparison with 0 fails in either case.
DWORD Program::WaitForExit(std::chrono::milliseconds wait) {
    if (!info_.hProcess) return STILL_ACTIVE;
    WaitForSingleObject(info_.hProcess, static_cast<DWORD>(wait.count()));
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

// Looks before it checks the clock, so even a wait of zero makes one attempt.
HWND WaitForDialog(DWORD process, const std::string& caption, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (HWND found = FindNow(process, caption)) return found;
        if (std::chrono::steady_clock::now() >= end) return nullptr;
        std::this_thread::sleep_for(kPoll);
    }
}

// Tells about this moment only; a dialog that opens later isn't noticed.
bool NoDialog(DWORD process, const std::string& caption) {
    return FindNow(process, caption) == nullptr;
}

// A null handle counts as gone at once.
bool WaitGone(HWND window, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (IsWindow(window)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// The message is sent directly because GetWindowText doesn't fetch the text of a control in
// another process.
std::string Text(HWND window) {
    return TextMessage(window, WM_GETTEXT, 0);
}

std::string ItemText(HWND dialog, int id) {
    return Text(GetDlgItem(dialog, id));
}
// A control that doesn't exist reads as disabled.
bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}
bool Checked(HWND dialog, int id) {
    return Send(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// For combo boxes; ListBoxLines is its counterpart for list boxes, which answer to other messages.
// An error count of -1 gives an empty result.
std::vector<std::string> Entries(HWND dialog, int id) {
    const HWND list = GetDlgItem(dialog, id);
    std::vector<std::string> entries;
    const auto count = Send(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        entries.push_back(TextMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(i)));
    return entries;
}

std::vector<std::string> ListBoxLines(HWND dialog, int id) {
    const HWND list = GetDlgItem(dialog, id);
    std::vector<std::string> lines;
    const auto count = Send(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        lines.push_back(TextMessage(list, LB_GETTEXT, static_cast<WPARAM>(i)));
    return lines;
}

// -1 when nothing is selected, which SelectedText turns into an empty string.
int Selection(HWND dialog, int id) {
    return static_cast<int>(Send(GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0));
}

std::string SelectedText(HWND dialog, int id) {
    const int index = Selection(dialog, id);
    if (index < 0) return {};
    return TextMessage(GetDlgItem(dialog, id), CB_GETLBTEXT, static_cast<WPARAM>(index));
}

// Returns once the button's handler has ended or the send limit has passed. For a button whose
// handler opens a modal box use PostClick, or the call would hang on a box nobody is answering.
void Click(HWND dialog, int id) {
    Send(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void PostClick(HWND dialog, int id) {
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a user's
// choice would cause is sent by hand; without it the program's handler wouldn't run.
void Choose(HWND dialog, int id, int index) {
    const HWND list = GetDlgItem(dialog, id);
    Send(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Send(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// If no such box appears in time, the text comes back empty, so a caller's comparison with the
// expected message fails.
Box AnswerMessageBox(DWORD process, const std::string& caption) {
    Box box{caption, {}};
    const HWND found = WaitForDialog(process, caption);
    if (!found) return box;
    // The longest static text is the message; the others are empty or the icon.
    for (HWND child = GetWindow(found, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[16] = {};
        GetClassNameA(child, cls, sizeof cls);
        if (lstrcmpiA(cls, "Static") != 0) continue;
        const std::string text = Text(child);
        if (text.size() > box.text.size()) box.text = text;
    }
    // Asked before the answer is posted, since a destroyed box has no owner to ask for.
    const HWND owner = GetWindow(found, GW_OWNER);
    PostMessageA(found, WM_COMMAND, IDOK, 0);
    WaitGone(found);
    // Answered once the owner's thread is back in a message loop: the handler that showed the
    // box has gone on to its end or to its next box.
    if (owner) Send(owner, WM_NULL, 0, 0);
    return box;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

HWND ConnectedMainWindow(DWORD process) {
    const HWND main = WaitForDialog(process, kMainTitle);
    if (!main) return nullptr;
    Click(main, IDC_ETHERNET);
    SendMessageA(GetDlgItem(main, IDC_IPADDRESS), IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 0, 1));
    SetDlgItemTextA(main, IDC_TCPPORT, Env("TARNWELL_SIM_PORT").c_str());
    PostClick(main, IDC_CHECK);
    return AnswerMessageBox(process, "Information").text == "Printer is connected." ? main : nullptr;
}

// Finds a port where nobody listens: binding to port 0 lets the system pick a free one,
// getsockname reads it, and the socket is closed without ever listening. It stays refused only as
// long as no other program takes it.
int RefusedPort() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(s);
    return ntohs(address.sin_port);
}

} // namespace tarnwell::testing

namespace tarnwell::testing {
namespace {

struct TextSearch {
    DWORD process;
    const std::string* text;
    HWND found = nullptr;
};

// Compares the texts of a window's direct children but reports the window itself. Visibility isn't
// tested, so a hidden window can match too.
BOOL CALLBACK FindWithText(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<TextSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != s->process) return TRUE;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (Text(c) == *s->text) {
            s->found = window;
            return FALSE;
        }
    return TRUE;
}

} // namespace

// Tells embedded pages apart by a control that only the wanted one holds. Hidden pages are found
// as well, so a caller can check which page is showing.
HWND ChildDialogWith(HWND parent, int controlId) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[16] = {};
        GetClassNameA(c, cls, sizeof cls);
        if (std::string(cls) == "#32770" && GetDlgItem(c, controlId)) return c;
    }
    return nullptr;
}

HWND WindowWithText(DWORD process, const std::string& text) {
    TextSearch s{process, &text};
    EnumWindows(FindWithText, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// A control that never appears ends in false like one that stays disabled.
bool WaitEnabled(HWND dialog, int id, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!Enabled(dialog, id)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace tarnwell::testing

namespace tarnwell::testing {
namespace {

// The file name field of the system's file dialog: a combo box with an edit or an edit alone.
constexpr int kFileNameCombo = 0x47c; // cmb13
// Tried when the dialog has no combo box for the name.
constexpr int kFileNameEdit = 0x480;  // edt1

struct OtherSearch {
    DWORD process;
    const std::string* caption;
    // The file dialog itself, which has to be passed over because its questions carry the same
    // caption.
    HWND except;
    HWND found = nullptr;
};

BOOL CALLBACK FindOther(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<OtherSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != s->process || window == s->except || !IsWindowVisible(window)) return TRUE;
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (std::string(cls) != "#32770" || Text(window) != *s->caption) return TRUE;
    s->found = window;
    return FALSE;
}

} // namespace

// Types the path, confirms, says Yes to each question and returns their texts in order. An empty
// result means either no question or no dialog; shownName, if given, is cleared first so that no
// earlier name remains.
std::vector<std::string> AnswerFileDialog(DWORD process, const std::string& title, const std::string& path,
                                          std::string* shownName) {
    std::vector<std::string> questions;
    if (shownName) shownName->clear();
    const HWND dialog = WaitForDialog(process, title);
    if (!dialog) return questions;
    HWND name = GetDlgItem(dialog, kFileNameCombo);
    if (!name) name = GetDlgItem(dialog, kFileNameEdit);
    if (shownName) *shownName = Text(name);
    const HWND owner = GetWindow(dialog, GW_OWNER);
    // Each byte becomes one wide character, so the path has to be plain ASCII.
    const std::wstring wide(path.begin(), path.end());
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), SMTO_ABORTIFHUNG, 5000,
                        &ignored);
    // Posted, because the dialog may stay in a question box before it has finished with the
    // command.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    // Questions come as message boxes titled like the dialog, until the dialog is gone.
    const auto end = std::chrono::steady_clock::now() + kWindowWait;
    // A dialog that stays open, for instance after refusing the path, ends the loop at the time
    // limit.
    while (IsWindow(dialog) && std::chrono::steady_clock::now() < end) {
        OtherSearch s{process, &title, dialog};
        EnumWindows(FindOther, reinterpret_cast<LPARAM>(&s));
        if (s.found) {
            std::string text;
            for (HWND c = GetWindow(s.found, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                char cls[16] = {};
                GetClassNameA(c, cls, sizeof cls);
                const std::string t = Text(c);
                if (lstrcmpiA(cls, "Static") == 0 && t.size() > text.size()) text = t;
            }
            questions.push_back(text);
            PostMessageA(s.found, WM_COMMAND, IDYES, 0);
            // Without this wait the next round could find the same box and record its question
            // twice.
            WaitGone(s.found);
        }
        std::this_thread::sleep_for(kPoll);
    }
    // Answered once the handler that asked for the file has gone on to its end or its next box.
    if (owner) Send(owner, WM_NULL, 0, 0);
    return questions;
}

std::string FileDialogFolder(DWORD process, HWND dialog) {
    const HANDLE target =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process);
    if (!target) return {};
    std::string folder;
    // The dialog writes the path where its message points, in its own process.
    if (void* remote = VirtualAllocEx(target, nullptr, MAX_PATH, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
        DWORD_PTR length = 0;
        char path[MAX_PATH] = {};
        SIZE_T read = 0;
        // The length is negative on failure. One byte less than the buffer is read, so the zeroed
        // last byte of path always ends the string.
        if (SendMessageTimeoutA(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(remote),
                                SMTO_ABORTIFHUNG, kSendLimitMs, &length) &&
            static_cast<LONG_PTR>(length) > 0 &&
            ReadProcessMemory(target, remote, path, sizeof path - 1, &read))
            folder = path;
        VirtualFreeEx(target, remote, 0, MEM_RELEASE);
    }
    CloseHandle(target);
    return folder;
}

bool SameFolder(std::string a, std::string b) {
    for (std::string* p : {&a, &b})
        while (p->size() > 3 && p->back() == '\\')
            p->pop_back();
    return !a.empty() && lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

std::string DocumentsFolderHere() {
    char path[MAX_PATH] = {};
    return SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path)) ? path
                                                                                                   : "";
}

} // namespace tarnwell::testing

#include <cstdlib>
#include <fstream>

namespace tarnwell::testing {

// Joins the log's "<<" lines without the marker: "<< 1c 6c" followed by "<< 64" gives " 1c 6c 64",
// so it doesn't matter how the bytes were split over lines. A missing log gives an empty string.
std::string SimReceived() {
    const char* path = std::getenv("TARNWELL_SIM_LOG");
    std::ifstream in(path ? path : "");
    std::string all, line;
    while (std::getline(in, line))
        if (line.rfind("<<", 0) == 0) all += line.substr(2);
    return all;
}

} // namespace tarnwell::testing
