#include "WinSupport.h"

#include "resource.h"
#include "util/DialogFolder.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <string>

namespace tarnwell::win {

void MessageBoxSink::ShowMessage(const Message& m) {
    UINT icon = MB_ICONINFORMATION;
    switch (m.icon) {
    case MessageIcon::Information:
        icon = MB_ICONINFORMATION;
        break;
    case MessageIcon::Warning:
        icon = MB_ICONWARNING;
        break;
    case MessageIcon::Error:
        icon = MB_ICONERROR;
        break;
    }
    // The detail (the system's reason) goes below the fixed text, as on Linux.
    const std::string text = m.detail.empty() ? m.text : m.text + "\n\n" + m.detail;
    MessageBoxA(owner_, text.c_str(), m.caption.c_str(), MB_OK | icon | (owner_ ? 0 : MB_TASKMODAL));
}

void PaintingPauser::Pause(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) return;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(duration.count());
    for (;;) {
        // Sent messages are answered inside PeekMessage; of the queue only painting is taken.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT))
            DispatchMessageA(&msg);
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now),
                                  QS_PAINT | QS_SENDMESSAGE);
    }
}

void FillCombo(HWND dialog, int id, const std::vector<std::string>& entries) {
    SendDlgItemMessageA(dialog, id, CB_RESETCONTENT, 0, 0);
    for (const auto& e : entries)
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
}

void SelectCombo(HWND dialog, int id, int index) {
    // An index past the list selects nothing; the list box would refuse it and keep showing the
    // entry selected before.
    const auto count = SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0);
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, index >= 0 && index < count ? index : -1, 0);
}

std::vector<std::string> ComboEntries(HWND dialog, int id) {
    std::vector<std::string> entries;
    const auto count = SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = SendDlgItemMessageA(dialog, id, CB_GETLBTEXTLEN, i, 0);
        std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
        SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::char_traits<char>::length(text.c_str()));
        entries.push_back(std::move(text));
    }
    return entries;
}

ComboReading ReadCombo(HWND dialog, int id) {
    ComboReading r;
    r.index = static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
    if (r.index < 0) {
        r.index = -1;
        return r;
    }
    const auto length = SendDlgItemMessageA(dialog, id, CB_GETLBTEXTLEN, r.index, 0);
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, r.index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::char_traits<char>::length(text.c_str()));
    r.text = std::move(text);
    return r;
}

std::string ControlText(HWND dialog, int id) {
    const HWND control = GetDlgItem(dialog, id);
    const int length = GetWindowTextLengthA(control);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    // The length asked for first may be larger than the text (double-byte code pages).
    const int copied = GetWindowTextA(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return text;
}

void EnableControl(HWND dialog, int id, bool enable) {
    const HWND control = GetDlgItem(dialog, id);
    // A disabled control keeps no focus: without moving it on first, no control would have it and
    // Enter, Escape and Tab would do nothing until the next click.
    if (!enable && GetFocus() == control) SendMessageA(dialog, WM_NEXTDLGCTL, 0, FALSE);
    EnableWindow(control, enable ? TRUE : FALSE);
}

HICON ProgramIcon(bool small) {
    const int cx = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
    const int cy = GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON);
    return static_cast<HICON>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_PROGRAM), IMAGE_ICON, cx, cy, LR_SHARED));
}

namespace {

// Asks before a new file is created, where the request wants it: the dialog's own flag for this
// is not honoured by every system's save dialog, so the question is asked here, once.
// The dialog is also centred on its owner, as the program's own dialogs are.
UINT_PTR CALLBACK FileDialogHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY) return 0;
    const auto* notice = reinterpret_cast<const OFNOTIFYA*>(lParam);
    if (notice->hdr.code == CDN_INITDONE) {
        CenterOnOwner(GetParent(child));
        return 0;
    }
    if (notice->hdr.code != CDN_FILEOK) return 0;
    const auto* request = reinterpret_cast<const FileRequest*>(notice->lpOFN->lCustData);
    const std::string path = notice->lpOFN->lpstrFile;
    if (!request || !request->confirmCreate || GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return 0;
    const HWND dialog = GetParent(child);
    const std::string name = path.substr(path.find_last_of("\\/") + 1);
    const std::string question = name + " does not exist.\nDo you want to create it?";
    if (MessageBoxA(dialog, question.c_str(), request->title.c_str(), MB_YESNO | MB_ICONWARNING) == IDYES)
        return 0;
    SetWindowLongPtrA(child, DWLP_MSGRESULT, 1); // stay in the dialog
    return 1;
}

} // namespace

std::string AskForFile(HWND owner, const FileRequest& request) {
    // "Description\0pattern;pattern\0...\0\0"
    std::string filter;
    for (const FileFilter& f : request.filters) {
        std::string pattern = f.pattern;
        std::replace(pattern.begin(), pattern.end(), ' ', ';');
        filter += f.description;
        filter += '\0';
        filter += pattern;
        filter += '\0';
    }
    filter += '\0';
    char name[MAX_PATH] = {};
    request.initialName.copy(name, sizeof name - 1);
    const std::string folder = DialogStartFolder();
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name;
    dialog.nMaxFile = sizeof name;
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
    dialog.lpstrDefExt = request.defaultSuffix.empty() ? nullptr : request.defaultSuffix.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_LONGNAMES |
                   OFN_ENABLESIZING | OFN_ENABLEHOOK;
    dialog.lpfnHook = FileDialogHook;
    dialog.lCustData = reinterpret_cast<LPARAM>(&request);
    BOOL chosen = FALSE;
    if (request.mode == FileRequest::Open) {
        dialog.Flags |= OFN_FILEMUSTEXIST;
        chosen = GetOpenFileNameA(&dialog);
    } else {
        if (request.confirmOverwrite) dialog.Flags |= OFN_OVERWRITEPROMPT;
        chosen = GetSaveFileNameA(&dialog);
    }
    if (chosen) {
        RememberDialogChoice(name);
        return name;
    }
    // Cancel leaves no error; anything else is said, so that it is not taken for a cancel.
    if (const DWORD error = CommDlgExtendedError()) ShowSystemFailure(owner, "The file dialog failed", error);
    return {};
}

void ShowSystemFailure(HWND owner, const std::string& what, unsigned long error) {
    const std::string text = what + " (error " + std::to_string(error) + ").";
    MessageBoxA(owner, text.c_str(), "Error", MB_OK | MB_ICONERROR | (owner ? 0 : MB_TASKMODAL));
}

void CenterOnOwner(HWND window) {
    const HWND owner = GetWindow(window, GW_OWNER);
    const HMONITOR monitor =
        MonitorFromWindow(owner && IsWindowVisible(owner) ? owner : window, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(monitor, &info)) return;
    const RECT area = info.rcWork;
    RECT around = area;
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &around);
    RECT self;
    GetWindowRect(window, &self);
    const LONG width = self.right - self.left;
    const LONG height = self.bottom - self.top;
    LONG x = around.left + (around.right - around.left - width) / 2;
    LONG y = around.top + (around.bottom - around.top - height) / 2;
    // Whole on the work area where it fits; the caption in reach where it does not.
    x = std::max(area.left, std::min(x, area.right - width));
    y = std::max(area.top, std::min(y, area.bottom - height));
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// What a modal dialog is started with: its own procedure and what that procedure is given.
struct ModalStart {
    DLGPROC procedure;
    void* self;
};

constexpr char kProcedureProperty[] = "TarnwellDialogProcedure";

// Stands before every modal dialog's procedure: the dialog is centred on its owner once it is set
// up, unless it moved itself meanwhile.
INT_PTR CALLBACK CenteringProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* start = reinterpret_cast<const ModalStart*>(lParam);
        SetPropA(dialog, kProcedureProperty, reinterpret_cast<HANDLE>(start->procedure));
        RECT before;
        GetWindowRect(dialog, &before);
        const INT_PTR result =
            start->procedure(dialog, message, wParam, reinterpret_cast<LPARAM>(start->self));
        RECT after;
        if (IsWindow(dialog) && GetWindowRect(dialog, &after) && after.left == before.left &&
            after.top == before.top)
            CenterOnOwner(dialog);
        return result;
    }
    const auto procedure = reinterpret_cast<DLGPROC>(GetPropA(dialog, kProcedureProperty));
    if (!procedure) return FALSE;
    if (message == WM_NCDESTROY) RemovePropA(dialog, kProcedureProperty);
    return procedure(dialog, message, wParam, lParam);
}

} // namespace

INT_PTR RunModal(int templateId, HWND parent, DLGPROC procedure, void* self) {
    ModalStart start{procedure, self};
    const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), parent,
                                           CenteringProcedure, reinterpret_cast<LPARAM>(&start));
    if (result == -1)
        ShowSystemFailure(parent, "Window " + std::to_string(templateId) + " could not be created",
                          GetLastError());
    return result;
}

} // namespace tarnwell::win
