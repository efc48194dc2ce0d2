#include "WinSupport.h"

#include "resource.h"

#include <commctrl.h>

namespace tarnwell::win {

void MessageBoxSink::ShowMessage(const Message& m) {
    UINT icon = MB_ICONINFORMATION;
    switch (m.icon) {
    case MessageIcon::Information: icon = MB_ICONINFORMATION; break;
    case MessageIcon::Warning: icon = MB_ICONWARNING; break;
    case MessageIcon::Error: icon = MB_ICONERROR; break;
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
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) DispatchMessageA(&msg);
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_PAINT | QS_SENDMESSAGE);
    }
}

void FillCombo(HWND dialog, int id, const std::vector<std::string>& entries) {
    SendDlgItemMessageA(dialog, id, CB_RESETCONTENT, 0, 0);
    for (const auto& e : entries) SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
}

void SelectCombo(HWND dialog, int id, int index) { SendDlgItemMessageA(dialog, id, CB_SETCURSEL, index, 0); }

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
    GetWindowTextA(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

void EnableControl(HWND dialog, int id, bool enable) { EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE); }

HICON ProgramIcon(bool small) {
    const int cx = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
    const int cy = GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON);
    return static_cast<HICON>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_PROGRAM), IMAGE_ICON, cx, cy, LR_SHARED));
}

INT_PTR RunModal(int templateId, HWND parent, DLGPROC procedure, void* self) {
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), parent, procedure,
                           reinterpret_cast<LPARAM>(self));
}

} // namespace tarnwell::win
