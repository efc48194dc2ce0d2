#include "StatusWindow.h"

#include "resource.h"
#include "settings/PrinterSettings.h"

#include <commctrl.h>

#include <array>

namespace tarnwell::win {
namespace {

constexpr std::array<int, 8> kPinLabels{IDC_PINLABEL1, IDC_PINLABEL2, IDC_PINLABEL3, IDC_PINLABEL4,
                                        IDC_PINLABEL5, IDC_PINLABEL6, IDC_PINLABEL7, IDC_PINLABEL8};
// Entry k belongs to the label at k in kPinLabels and to entry k of the page model's arrays; the
// session counts the same pin as k + 1.
constexpr std::array<int, 8> kPinLists{IDC_PIN1, IDC_PIN2, IDC_PIN3, IDC_PIN4,
                                       IDC_PIN5, IDC_PIN6, IDC_PIN7, IDC_PIN8};
// In the order of AllSelectors.
constexpr std::array<int, 6> kSelectorLists{IDC_CODEPAGE,  IDC_PRINTSPEED,     IDC_PRINTDENSITY,
                                            IDC_EMULATION, IDC_DOUBLEBYTEFONT, IDC_SINGLEBYTEFONT};

// FALSE from WM_INITDIALOG keeps the dialog manager from moving the focus set here.
INT_PTR CALLBACK WaitBoxProcedure(HWND box, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    // Above every window that is not itself topmost, where it was put, with the keyboard.
    SetWindowPos(box, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(box);
    return FALSE;
}

// Stores the object at WM_INITDIALOG and finds it again for later messages. The result is null for
// messages sent before that, such as WM_SETFONT, so callers test it.
template <typename T> T* Self(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrA(window, DWLP_USER, lParam);
    return reinterpret_cast<T*>(GetWindowLongPtrA(window, DWLP_USER));
}

} // namespace

StatusWindow::StatusWindow(PrinterLink& link)
    : session_(std::make_unique<StatusSession>(link, pauser_, static_cast<StatusView&>(*this))) {}

StatusWindow::~StatusWindow() {
    if (waitBox_) DestroyWindow(waitBox_);
}

void StatusWindow::Run(HWND parent) {
    RunModal(IDD_STATUS, parent, &StatusWindow::Procedure, this);
}

INT_PTR CALLBACK StatusWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = Self<StatusWindow>(window, message, lParam);
    if (!self) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->window_ = window;
        self->OnInitDialog();
        return TRUE;
    case WM_COMMAND:
        self->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_TIMER:
        self->OnTimer(wParam);
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Notifications from other controls, and other events of the tab control, are left to the
        // default handling.
        if (header->idFrom != IDC_SETTINGSTAB || header->code != TCN_SELCHANGE) return FALSE;
        self->ShowSelectedPage();
        self->session_->SelectTab(TabCtrl_GetCurSel(GetDlgItem(window, IDC_SETTINGSTAB)));
        return TRUE;
    }
    case WM_CLOSE:
        self->Close();
        return TRUE;
    default:
        return FALSE;
    }
}

void StatusWindow::OnInitDialog() {
    // Set before anything can report, so that message boxes are owned by this window and block it.
    messages_.SetOwner(window_);
    // Owned by the window, so that it stays above it while the window starts.
    waitBox_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_WAIT), window_,
                                  WaitBoxProcedure, 0);
    if (waitBox_) {
        ShowWindow(waitBox_, SW_SHOW);
        // Painted at once, because the dialog's message loop has not started yet.
        UpdateWindow(waitBox_);
    }
    SendDlgItemMessageA(window_, IDC_PROGRESS, PBM_SETRANGE32, 0, 100);
    // The pages are children of the window, not of the tab control, laid over its display area.
    switchPage_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SWITCH_PAGE), window_,
                                     &StatusWindow::SwitchPageProcedure, reinterpret_cast<LPARAM>(this));
    settingPage_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SETTING_PAGE), window_,
                                      &StatusWindow::SettingPageProcedure, reinterpret_cast<LPARAM>(this));
    if (!switchPage_ || !settingPage_) {
        // Without its pages the window could show nothing: said, and closed before it starts.
        ShowSystemFailure(window_, "The status window's pages could not be created", GetLastError());
        if (waitBox_) DestroyWindow(waitBox_);
        waitBox_ = nullptr;
        // Ending the dialog during WM_INITDIALOG destroys it before it is shown. The session is
        // not opened and no timer is started.
        EndDialog(window_, IDCANCEL);
        return;
    }
    const HWND tabs = GetDlgItem(window_, IDC_SETTINGSTAB);
    // TCITEMA takes a pointer to non-const text, hence the writable arrays. The positions 0 and 1
    // given below are the ones ShowSelectedPage compares with.
    char memorySwitch[] = "Memory switch";
    char printerSetting[] = "Printer Setting";
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = memorySwitch;
    SendMessageA(tabs, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    item.pszText = printerSetting;
    SendMessageA(tabs, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&item));
    // Opening: step 0, every button off, the table zero; then the pages as they start.
    session_->Open();
    ShowSelectedPage();
    SwitchPageChanged();
    SettingsPageChanged();
    // Timer messages are fetched only by the message loop, so FinishStartup runs after this
    // procedure has returned and the dialog is up.
    SetTimer(window_, kStartupTimer, static_cast<UINT>(StatusSession::kStartupDelay.count()), nullptr);
}

void StatusWindow::OnCommand(int id, int code) {
    // BN_CLICKED is 0, so the IDCANCEL that the dialog manager sends for Escape passes this test
    // too.
    if (code != BN_CLICKED) return;
    switch (id) {
    case IDC_GETSTATUS:
        session_->GetStatus();
        return;
    case IDC_SETSTATUS:
        session_->SetStatus();
        return;
    case IDC_SAVESTATUS:
        SaveStatus();
        return;
    case IDC_LOADSTATUS:
        LoadStatus();
        return;
    case IDC_INITSTATUS:
        session_->InitializeStatus();
        return;
    case IDC_PRINTCODEPAGE:
        session_->PrintFullCodepage();
        return;
    case IDC_PRINTSTATUS:
        session_->PrintStatus();
        return;
    case IDC_DOWNLOADFONT:
        DownloadFont();
        return;
    case IDC_STATUSEXIT:
    case IDCANCEL:
        Close();
        return;
    default:
        return;
    }
}

void StatusWindow::OnTimer(UINT_PTR timer) {
    if (timer == kStartupTimer) {
        StartupTimer();
        return;
    }
    // Windows timers repeat, but a font round is wanted once per timer. It is stopped before the
    // round runs: the round may ask for the same timer again, and stopping it afterwards would end
    // the new one.
    KillTimer(window_, timer);
    FontRound(session_->FontTimerFired(static_cast<StatusSession::FontTimer>(timer)));
}

void StatusWindow::StartupTimer() {
    // Stopped first, or the timer could fire again and start a second FinishStartup if the first
    // one handles messages, as a message box does.
    KillTimer(window_, kStartupTimer);
    session_->FinishStartup();
}

// Clearing the handle makes a second call do nothing and keeps the destructor from destroying the
// box again.
void StatusWindow::CloseWaitBox() {
    if (!waitBox_) return;
    DestroyWindow(waitBox_);
    waitBox_ = nullptr;
}

void StatusWindow::CloseWindow() {
    EndDialog(window_, IDCANCEL);
}

void StatusWindow::TakeKeyboard() {
    SetForegroundWindow(window_);
    SetFocus(window_);
}

void StatusWindow::Close() {
    session_->RequestClose();
}

std::optional<StatusButton> StatusWindow::FocusedButton() const {
    const HWND focus = GetFocus();
    // Controls on the two pages have the page as their parent, not this window, so focus there
    // counts as no button.
    if (!window_ || !focus || GetParent(focus) != window_) return std::nullopt;
    const int id = GetDlgCtrlID(focus);
    for (StatusButton b : StatusWindowButtons)
        if (static_cast<int>(b) == id) return b;
    return std::nullopt;
}

void StatusWindow::FocusButton(StatusButton button) {
    // WM_NEXTDLGCTL moves the default button's border along with the focus, which SetFocus alone
    // does not. TRUE says that the first parameter is a window handle.
    if (const HWND control = GetDlgItem(window_, static_cast<int>(button)))
        SendMessageA(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void StatusWindow::ShowSelectedPage() {
    const HWND tabs = GetDlgItem(window_, IDC_SETTINGSTAB);
    RECT area;
    GetClientRect(tabs, &area);
    TabCtrl_AdjustRect(tabs, FALSE, &area);
    // The pages are placed in this window's coordinates, so the rectangle is moved over as two
    // points. With the tab control's client area at 10, 20 and its display area starting at 4, 24,
    // a page goes to 14, 44.
    MapWindowPoints(tabs, window_, reinterpret_cast<POINT*>(&area), 2);
    // Both pages are placed and hidden first, then one is shown. HWND_TOP puts them above the tab
    // control, a sibling that could otherwise paint over them. With no tab selected, both stay
    // hidden.
    for (HWND page : {switchPage_, settingPage_})
        SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_HIDEWINDOW);
    const int selected = TabCtrl_GetCurSel(tabs);
    if (selected == 0) ShowWindow(switchPage_, SW_SHOW);
    if (selected == 1) ShowWindow(settingPage_, SW_SHOW);
}

void StatusWindow::ShowMessage(const Message& message) {
    messages_.ShowMessage(message);
}

void StatusWindow::ProgressSet(int position) {
    SendDlgItemMessageA(window_, IDC_PROGRESS, PBM_SETPOS, position, 0);
}

void StatusWindow::ProgressStepSet(int step) {
    SendDlgItemMessageA(window_, IDC_PROGRESS, PBM_SETSTEP, step, 0);
}

void StatusWindow::ProgressStepped(int position) {
    // The call brings the new position, so the bar is set to it; letting the control add its own
    // step could drift away from the session.
    ProgressSet(position);
}

void StatusWindow::ButtonsChanged() {
    // Before the dialog exists there is nothing to update.
    if (!window_) return;
    for (StatusButton b : StatusWindowButtons)
        EnableControl(window_, static_cast<int>(b), session_->IsEnabled(b));
}

void StatusWindow::SwitchPageChanged() {
    // The session may report a change before the page exists; OnInitDialog calls this again once
    // it does.
    if (!switchPage_) return;
    const SwitchPageModel& m = session_->switchPage();
    for (size_t k = 0; k < 8; ++k) {
        SetDlgItemTextA(switchPage_, kPinLabels[k], m.labels[k].c_str());
        // Refilling empties the list and drops its selection, so it is done only when the entries
        // differ, and before the selection is set.
        if (ComboEntries(switchPage_, kPinLists[k]) != m.choices[k])
            FillCombo(switchPage_, kPinLists[k], m.choices[k]);
        // Setting the selection by message sends no CBN_SELCHANGE, so this does not come back
        // through StorePinChoice.
        SelectCombo(switchPage_, kPinLists[k], m.selections[k]);
        EnableControl(switchPage_, kPinLists[k], m.enabled[k]);
    }
    SetDlgItemTextA(switchPage_, IDC_STATUSLINE, m.statusLine.c_str());
    SetDlgItemTextA(switchPage_, IDC_SWITCHNUMBER, m.numberText.c_str());
    EnableControl(switchPage_, IDC_BACK, m.backEnabled);
    EnableControl(switchPage_, IDC_NEXT, m.nextEnabled);
}

void StatusWindow::SettingsPageChanged() {
    if (!settingPage_) return;
    const PrinterSettings& s = session_->settings();
    SetDlgItemTextA(settingPage_, IDC_MODELTEXT, s.modelText.c_str());
    SetDlgItemTextA(settingPage_, IDC_FIRMWARETEXT, s.firmwareText.c_str());
    SetDlgItemTextA(settingPage_, IDC_LANGUAGETEXT, s.languageText.c_str());
    // The loop runs over AllSelectors but also indexes kSelectorLists, so a selector added to one
    // needs its control at the same place in the other.
    for (size_t i = 0; i < AllSelectors.size(); ++i) {
        SelectCombo(settingPage_, kSelectorLists[i], s.Selection(AllSelectors[i]));
        EnableControl(settingPage_, kSelectorLists[i], s.selectorsEnabled);
    }
}

INT_PTR CALLBACK StatusWindow::SwitchPageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = Self<StatusWindow>(page, message, lParam);
    // FALSE for WM_INITDIALOG as well, so this page does not take the focus when it is created.
    if (!self || message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDC_BACK && code == BN_CLICKED) self->session_->BackPage();
    if (id == IDC_NEXT && code == BN_CLICKED) self->session_->NextPage();
    // Pins count from 1 in the session: a change in IDC_PIN3 is found at k = 2 and stored as pin
    // 3.
    for (size_t k = 0; k < kPinLists.size(); ++k)
        if (id == kPinLists[k] && code == CBN_SELCHANGE)
            self->session_->StorePinChoice(static_cast<int>(k) + 1, ReadCombo(page, id).index);
    return TRUE;
}

INT_PTR CALLBACK StatusWindow::SettingPageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = Self<StatusWindow>(page, message, lParam);
    if (!self) return FALSE;
    if (message == WM_INITDIALOG) {
        // The lists are the core's, filled once; they never change.
        for (size_t i = 0; i < AllSelectors.size(); ++i) {
            FillCombo(page, kSelectorLists[i], SelectorEntries(AllSelectors[i]));
            // A first value only; OnInitDialog ends by calling SettingsPageChanged, which selects
            // what the session holds.
            SelectCombo(page, kSelectorLists[i], 0);
        }
        return FALSE; // the page takes no focus of its own
    }
    if (message != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE) return FALSE;
    for (size_t i = 0; i < kSelectorLists.size(); ++i)
        if (LOWORD(wParam) == kSelectorLists[i])
            self->session_->ChangeSetting(AllSelectors[i], ReadCombo(page, kSelectorLists[i]).index);
    return TRUE;
}

void StatusWindow::SaveStatus() {
    const std::string path = AskForFile(window_, SaveStatusRequest());
    // The path is empty after a cancel and after a failed dialog, which AskForFile has already
    // reported; the session is then not called.
    if (!path.empty()) session_->SaveStatus(path);
}

void StatusWindow::LoadStatus() {
    const std::string path = AskForFile(window_, LoadStatusRequest());
    if (!path.empty()) session_->LoadStatus(path);
}

void StatusWindow::DownloadFont() {
    const std::string path = AskForFile(window_, FontStreamRequest());
    // Starting the download yields the timer for its first round, or NoTimer when none is to
    // follow.
    if (!path.empty()) FontRound(session_->StartFontDownloadFromFile(path));
}

// Arms the timer for the next round; NoTimer ends the chain. The enum value serves as the timer
// id, so it must differ from kStartupTimer, 18, or OnTimer would take the round for the startup.
void StatusWindow::FontRound(StatusSession::FontTimer timer) {
    if (timer == StatusSession::NoTimer) return;
    // Each round runs from the message loop, so the window paints and the bar moves between rounds.
    SetTimer(window_, static_cast<UINT_PTR>(timer), static_cast<UINT>(StatusSession::kFontRoundGap.count()),
             nullptr);
}

} // namespace tarnwell::win
