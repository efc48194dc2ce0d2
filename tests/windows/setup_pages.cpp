// Goes through the pages of a setup program or an uninstaller as a user would, from another
// process, and prints each page's window title in brackets, one a line. Each STEP is what the user
// does on the page in view: "next" presses the page's own button (I Agree, Install, Uninstall,
// Close; once the page's work is done), "cancel" presses Cancel and answers Yes to the question
// whether to quit. Then waits until the program and every process it started have ended (an
// uninstaller goes on in a copy of itself), and exits with the program's exit code; 125 when it
// cannot be run or a page did not come.
// Usage: setup_pages.exe PROGRAM STEP...
#include "JobProcess.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr auto kPageWait = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr UINT kSendLimitMs = 5000;

using tarnwell::testing::JobProcess;

struct Search {
    JobProcess* job;
    HWND except;
    bool withPage; // a wizard (a page inside it), or a box (none)
    HWND found = nullptr;
};

bool IsDialog(HWND window) {
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    return std::strcmp(cls, "#32770") == 0;
}

// The wizard's page in view: its visible child dialog.
HWND PageOf(HWND wizard) {
    for (HWND c = GetWindow(wizard, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsDialog(c) && IsWindowVisible(c)) return c;
    return nullptr;
}

BOOL CALLBACK Find(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    if (window == s->except || !IsWindowVisible(window) || !IsDialog(window) || !s->job->Owns(window))
        return TRUE;
    if ((PageOf(window) != nullptr) != s->withPage) return TRUE;
    s->found = window;
    return FALSE;
}

HWND FindTopLevel(JobProcess& job, bool withPage, HWND except = nullptr) {
    Search s{&job, except, withPage};
    EnumWindows(Find, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

std::string Title(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    char utf8[1536] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

// Answered once the handler the wizard is in has ended.
void Settle(HWND window) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kSendLimitMs, &ignored);
}

// The next page that is up with its own button ready (a page of work has done it then).
bool WaitForPage(JobProcess& job, HWND previousPage, HWND& wizard, HWND& page) {
    const auto end = std::chrono::steady_clock::now() + kPageWait;
    while (std::chrono::steady_clock::now() < end) {
        wizard = FindTopLevel(job, true);
        page = wizard ? PageOf(wizard) : nullptr;
        if (page && page != previousPage && IsWindowEnabled(GetDlgItem(wizard, IDOK))) {
            Settle(wizard);
            return true;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

// Answers Yes to the question whether to quit, if it comes.
void AnswerQuitQuestion(JobProcess& job, HWND wizard) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (IsWindow(wizard) && std::chrono::steady_clock::now() < end) {
        if (const HWND box = FindTopLevel(job, false, wizard)) {
            PostMessageA(box, WM_COMMAND, IDYES, 0);
            return;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

int Fail(const char* what) {
    std::fprintf(stderr, "setup_pages: %s failed (error %lu)\n", what, GetLastError());
    return 125;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: setup_pages.exe PROGRAM STEP...\n", stderr);
        return 125;
    }
    wchar_t program[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, program, MAX_PATH);
    JobProcess processes;
    if (const char* failed = processes.Start(L"\"" + std::wstring(program) + L"\"")) return Fail(failed);

    HWND page = nullptr;
    for (int i = 2; i < argc; ++i) {
        HWND wizard = nullptr;
        if (!WaitForPage(processes, page, wizard, page)) {
            std::fprintf(stderr, "setup_pages: no page came for step %d (%s)\n", i - 1, argv[i]);
            processes.Terminate();
            return 125;
        }
        std::printf("[%s]\n", Title(wizard).c_str());
        std::fflush(stdout);
        if (std::strcmp(argv[i], "cancel") == 0) {
            PostMessageA(wizard, WM_COMMAND, IDCANCEL, 0);
            AnswerQuitQuestion(processes, wizard);
        } else {
            PostMessageA(wizard, WM_COMMAND, IDOK, 0);
        }
    }

    return static_cast<int>(processes.WaitForAll());
}
