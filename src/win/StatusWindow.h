// The status window (template 130) with its tab control, the memory switch page (105), the
// printer setting page (131), the wait box (101) and the progress bar; the work is the core's
// StatusSession, this window shows it.
#pragma once

#include "WinSupport.h"
#include "status/StatusSession.h"

#include <windows.h>

#include <memory>
#include <optional>

namespace tarnwell::win {

class StatusWindow final : public StatusView {
  public:
    explicit StatusWindow(PrinterLink& link);
    ~StatusWindow() override;
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;

    // Runs the window modally over `parent`; returns when it is closed.
    void Run(HWND parent);

    // StatusView.
    void ShowMessage(const Message& message) override;
    void ProgressSet(int position) override;
    void ProgressStepSet(int step) override;
    void ProgressStepped(int position) override;
    void ButtonsChanged() override;
    void SettingsPageChanged() override;
    void SwitchPageChanged() override;
    void CloseWaitBox() override;
    void CloseWindow() override;
    void TakeKeyboard() override;
    std::optional<StatusButton> FocusedButton() const override;
    void FocusButton(StatusButton button) override;

  private:
    static constexpr UINT_PTR kStartupTimer = 18;

    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK SwitchPageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK SettingPageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnCommand(int id, int code);
    void OnTimer(UINT_PTR timer);
    void StartupTimer();
    void ShowSelectedPage();
    void Close();
    void SaveStatus();
    void LoadStatus();
    void DownloadFont();
    void FontRound(StatusSession::FontTimer timer);

    MessageBoxSink messages_;
    PaintingPauser pauser_;
    std::unique_ptr<StatusSession> session_;
    HWND window_ = nullptr;
    HWND waitBox_ = nullptr;
    HWND switchPage_ = nullptr;
    HWND settingPage_ = nullptr;
};

} // namespace tarnwell::win
