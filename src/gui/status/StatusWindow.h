#pragma once

#include "StatusWindowIds.h"
#include "common/Dialog.h"
#include "common/GuiSupport.h"
#include "status/StatusSession.h"

#include <QPointer>
#include <array>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace tarnwell::gui {

// The two raw pointers are borrowed: nothing in this struct frees them.
struct StatusServices {
    MessageSink* messages = nullptr; // null: message boxes over the window
    Pauser* pauser = nullptr;        // null: waits that keep the window painting
    FileChooser files;               // null: the desktop's file dialogs
};

class MemorySwitchPage;
class PrinterSettingPage;

// The notice shown while the status window starts.
class WaitBox final : public QWidget {
    Q_OBJECT
  public:
    WaitBox();
};

// "Printer Status of QTX-K510/K512": reads, changes, saves, loads and writes the printer's settings.
class StatusWindow final : public Dialog, private StatusView {
    Q_OBJECT
  public:
    explicit StatusWindow(PrinterLink& link, StatusServices services = {}, QWidget* parent = nullptr);
    ~StatusWindow() override;

    // Dereferences without a test, and the reference is good only while the window keeps its
    // session.
    StatusSession& session() { return *session_; }
    WaitBox* waitBox() const { return waitBox_; }
    QTabWidget* settingsTab() const { return tabs_; }
    MemorySwitchPage* memorySwitchPage() const { return switchPage_; }
    PrinterSettingPage* printerSettingPage() const { return settingPage_; }

    // The button handlers.
    void GetStatus();
    void SetStatus();
    void SaveStatus();
    void LoadStatus();
    void InitializeStatus();
    void PrintStatus();
    void PrintFullCodepage();
    void DownloadFont();

  protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // StatusView
    void ShowMessage(const Message& message) override;
    void ProgressSet(int position) override;
    void ProgressStepped(int position) override;
    void ButtonsChanged() override;
    void SettingsPageChanged() override;
    void SwitchPageChanged() override;
    void CloseWaitBox() override;
    void CloseWindow() override;
    void TakeKeyboard() override;
    std::optional<StatusButton> FocusedButton() const override;
    void FocusButton(StatusButton button) override;

    void StartupTimer();
    void RaiseWaitBox();
    void FontRound(StatusSession::FontTimer timer);

    StatusServices services_;
    std::unique_ptr<MessageBoxSink> ownMessages_;
    std::unique_ptr<Pauser> ownPauser_;
    // Neither pointer has an initializer here, so the constructor must set both.
    MessageSink* messages_;
    Pauser* pauser_;
    // Declared after the owned sink and pauser, so member destruction ends the session before
    // them.
    std::unique_ptr<StatusSession> session_;

    // Becomes null by itself when the box is deleted, so test it before use.
    QPointer<WaitBox> waitBox_;
    QTabWidget* tabs_ = nullptr;
    MemorySwitchPage* switchPage_ = nullptr;
    PrinterSettingPage* settingPage_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* startup_ = nullptr;
    // Sized from StatusWindowButtons, with each button pointer null at first.
    std::array<std::pair<StatusButton, QPushButton*>, StatusWindowButtons.size()> buttons_{};
};

} // namespace tarnwell::gui
