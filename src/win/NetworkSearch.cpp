#include "NetworkSearch.h"

#include "WinSupport.h"
#include "resource.h"

#include <commctrl.h>

#include <algorithm>

namespace tarnwell::win {
namespace {

// Carries the lines into the modal chooser and the picked index out of it. It stays -1 unless OK
// or a double click ends the dialog.
struct Choice {
    const std::vector<std::string>* lines = nullptr;
    int chosen = -1;
};

// Wide enough to scroll to the end of the longest line.
void FitHorizontalExtent(HWND list, const std::vector<std::string>& lines) {
    HDC dc = GetDC(list);
    if (!dc) return;
    // Text is measured in the list's own font; the DC would otherwise use its default one. The old
    // font goes back before the DC is released.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)));
    LONG widest = 0;
    for (const std::string& line : lines) {
        SIZE size{};
        if (GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size))
            widest = std::max(widest, size.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    // The extent is in pixels, with 8 to spare: a widest line of 300 gives 308.
    SendMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + 8), 0);
}

INT_PTR CALLBACK ChooserProcedure(HWND chooser, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(chooser, DWLP_USER, lParam);
        const auto* choice = reinterpret_cast<Choice*>(lParam);
        const HWND list = GetDlgItem(chooser, IDC_FOUNDLIST);
        for (const std::string& line : *choice->lines)
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        SendMessageA(list, LB_SETCURSEL, 0, 0);
        FitHorizontalExtent(list, *choice->lines);
        SetFocus(list);
        return FALSE;
    }
    case WM_COMMAND: {
        auto* choice = reinterpret_cast<Choice*>(GetWindowLongPtrA(chooser, DWLP_USER));
        const int id = LOWORD(wParam);
        const bool doubleClicked = id == IDC_FOUNDLIST && HIWORD(wParam) == LBN_DBLCLK;
        if (id == IDOK || doubleClicked) {
            choice->chosen =
                static_cast<int>(SendDlgItemMessageA(chooser, IDC_FOUNDLIST, LB_GETCURSEL, 0, 0));
            EndDialog(chooser, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(chooser, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace

SearchBoxes::~SearchBoxes() {
    CloseProgress();
}

DiscoveryWatcher& SearchBoxes::OpenProgress(const std::string& heading) {
    cancelled_ = false;
    box_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SEARCH), owner_,
                              &SearchBoxes::ProgressProcedure, reinterpret_cast<LPARAM>(this));
    if (!box_) {
        // Without a box there is no way to stop the search; it runs to its end.
        ShowSystemFailure(owner_, "The search's progress box could not be shown", GetLastError());
        return *this;
    }
    SetDlgItemTextA(box_, IDC_SEARCHHEADING, heading.c_str());
    SetDlgItemTextA(box_, IDC_SEARCHTEXT, kSearchStartingText);
    SendDlgItemMessageA(box_, IDC_SEARCHPROGRESS, PBM_SETRANGE32, 0, 100);
    CenterOnOwner(box_);
    // Disabled only once the box exists: CloseProgress does nothing without a box and would leave
    // the owner disabled.
    if (owner_) EnableWindow(owner_, FALSE);
    ShowWindow(box_, SW_SHOW);
    UpdateWindow(box_);
    return *this;
}

void SearchBoxes::CloseProgress() {
    if (!box_) return;
    // The owner first, so that it, not another program's window, is activated when the box goes.
    if (owner_) EnableWindow(owner_, TRUE);
    DestroyWindow(box_);
    box_ = nullptr;
}

bool SearchBoxes::Progress(uint64_t done, uint64_t total, size_t found) {
    if (box_ && !cancelled_) {
        SendDlgItemMessageA(box_, IDC_SEARCHPROGRESS, PBM_SETPOS,
                            static_cast<WPARAM>(SearchPercent(done, total)), 0);
        SetDlgItemTextA(box_, IDC_SEARCHTEXT, SearchProgressText(done, total, found).c_str());
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The program is asked to end: stop, and leave the request for the main loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            Stop();
            break;
        }
        if (box_ && IsDialogMessageA(box_, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return !cancelled_;
}

void SearchBoxes::Stop() {
    if (cancelled_) return;
    cancelled_ = true;
    if (!box_) return;
    EnableWindow(GetDlgItem(box_, IDCANCEL), FALSE);
    SetDlgItemTextA(box_, IDC_SEARCHTEXT, kSearchStoppingText);
}

INT_PTR CALLBACK SearchBoxes::ProgressProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(box, DWLP_USER, lParam);
        return TRUE;
    }
    auto* self = reinterpret_cast<SearchBoxes*>(GetWindowLongPtrA(box, DWLP_USER));
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG has stored the object.
    if (!self) return FALSE;
    if ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE) {
        self->Stop();
        return TRUE;
    }
    return FALSE;
}

std::optional<size_t> SearchBoxes::ChoosePrinter(const std::vector<std::string>& lines) {
    Choice choice{&lines};
    if (RunModal(IDD_PRINTERS, owner_, ChooserProcedure, &choice) != IDOK || choice.chosen < 0)
        return std::nullopt;
    return static_cast<size_t>(choice.chosen);
}

} // namespace tarnwell::win
