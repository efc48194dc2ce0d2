#pragma once

#include "link/LinkSettings.h"
#include "protocol/SwitchConversation.h"
#include "protocol/VerifiedSet.h"
#include "settings/MemorySwitchTable.h"
#include "settings/PrinterSettings.h"
#include "settings/SwitchPage.h"
#include "status/FontDownload.h"
#include "util/FileIo.h"
#include "util/FileRequest.h"
#include "util/Messages.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarnwell {

class PrinterLink;
class Pauser;
class ReplyReader;

// The status window's buttons, by their control ids.
enum class StatusButton : int {
    GetStatus = 1002,
    SetStatus = 1003,
    SaveStatus = 1004,
    LoadStatus = 1005,
    InitializeStatus = 1006,
    Exit = 1007,
    PrintFullCodepage = 1009,
    PrintStatus = 1011,
    // This program's own addition: goes with Get Status (possible once the printer has answered,
    // not while an operation runs).
    DownloadFont = 1090,
};

inline constexpr std::array<StatusButton, 8> AllStatusButtons{
    StatusButton::GetStatus,         StatusButton::SetStatus,        StatusButton::SaveStatus,
    StatusButton::LoadStatus,        StatusButton::InitializeStatus, StatusButton::Exit,
    StatusButton::PrintFullCodepage, StatusButton::PrintStatus};

// Every button the status window shows.
inline constexpr std::array<StatusButton, 9> StatusWindowButtons{
    StatusButton::GetStatus,         StatusButton::SetStatus,        StatusButton::SaveStatus,
    StatusButton::LoadStatus,        StatusButton::InitializeStatus, StatusButton::Exit,
    StatusButton::PrintFullCodepage, StatusButton::PrintStatus,      StatusButton::DownloadFont};

// The status window's file dialogs: Save Status asks before it creates or replaces a file and
// adds no extension; Load Status takes a file that exists; Download Font takes a font stream.
FileRequest SaveStatusRequest();
FileRequest LoadStatusRequest();
FileRequest FontStreamRequest();

// What the status window shows. Every change of the session's state is announced here; a window
// re-reads the session, a test records the calls.
class StatusView : public MessageSink {
  public:
    virtual void ProgressSet(int position) { (void)position; }
    virtual void ProgressStepSet(int step) { (void)step; }
    virtual void ProgressStepped(int position) { (void)position; }
    virtual void ButtonsChanged() {}
    virtual void SettingsPageChanged() {}
    virtual void SwitchPageChanged() {}
    // The window's own comings and goings: the wait box of its start goes, the window closes, the
    // window takes the keyboard.
    virtual void CloseWaitBox() {}
    virtual void CloseWindow() {}
    virtual void TakeKeyboard() {}
    // The button that has the keyboard focus, if one has; giving it the focus.
    virtual std::optional<StatusButton> FocusedButton() const { return std::nullopt; }
    virtual void FocusButton(StatusButton button) { (void)button; }
};

// Everything the status window does with the printer and its settings table, without a window.
class StatusSession {
  public:
    static constexpr std::chrono::milliseconds kStartupDelay{1000};
    // The font sender's timer rounds, and the reads that empty the line after the last piece.
    static constexpr std::chrono::milliseconds kFontRoundGap{10};
    static constexpr std::chrono::milliseconds kFontSettleRead{50};
    static constexpr int kFontSettleReads = 10;
    enum FontTimer : int { NoTimer = 0, SendTimer = 1, FinishTimer = 2, FailTimer = 3 };

    StatusSession(PrinterLink& link, Pauser& pauser, StatusView& view);
    ~StatusSession();
    StatusSession(const StatusSession&) = delete;
    StatusSession& operator=(const StatusSession&) = delete;

    // Opening the window: progress 0..100 with step 0, every button off, the table zero.
    void Open();
    // The first handshake, one second after opening. False: the window must close.
    bool StartupHandshake();
    // The start as the window runs it, kStartupDelay after Open: the handshake; the wait box goes
    // in every case; then the window closes after a failure, or takes the keyboard.
    void FinishStartup();
    // Exit, Escape or the close box: the window closes, except while a font goes out (the sender
    // ends by itself and enables Exit again).
    void RequestClose();

    bool Handshake();
    void ReadIdentity();
    // Each returns whether the printer did all that was asked; what went wrong has been shown.
    bool GetStatus();
    // Writes the table; true when the printer holds it as the checks can tell (see SetAndVerify).
    bool SetStatus();
    // What Set Status makes sure of: the window reads back nothing (its user does so with Get
    // Status), the command line reads back and recovers.
    void UseChecks(const SetChecks& checks) { checks_ = checks; }
    const SetOutcome& lastSet() const { return lastSet_; }
    // Where the printer's setting mode stands, for a termination handler on another thread.
    SwitchConversation::ModeState settingMode() const { return conversation_.modeState(); }
    bool PrintStatus();
    void PrintFullCodepage();

    // Files. Save and load report their own failures; the table is left as it was on failure.
    bool SaveStatus(const std::string& path);
    bool LoadStatus(const std::string& path);
    void InitializeStatus();

    // Page interaction.
    void SelectTab(int index);
    void NextPage();
    void BackPage();
    void StorePinChoice(int pin, int index);
    void ChangeSetting(Selector selector, int index);

    // Font download driven by a 10 ms timer of the front end: start it, then call FontTimerFired
    // with each timer that comes due; it returns the timer to start next (NoTimer: done).
    // A stream that does not begin like a font stream is refused with a message.
    FontTimer StartFontDownload(std::vector<uint8_t> stream);
    // The same for a font stream file; a file that cannot be read is reported.
    FontTimer StartFontDownloadFromFile(const std::string& path);
    FontTimer FontTimerFired(FontTimer timer);
    bool downloading() const { return download_ != nullptr; }

    // State for the front ends.
    bool IsEnabled(StatusButton button) const;
    int progressPosition() const { return progressPosition_; }
    int progressStep() const { return progressStep_; }
    const MemorySwitchTable& table() const { return table_; }
    MemorySwitchTable& table() { return table_; }
    const PrinterSettings& settings() const { return settings_; }
    const SwitchPageModel& switchPage() const { return switchPage_; }
    int32_t initializedFlag() const { return initializedFlag_; }
    // How the printer is reached: the kind of the link it was given.
    InterfaceType interfaceType() const;

  private:
    // The conversation's progress, shown as the window's.
    class Bar final : public ConversationProgress {
      public:
        explicit Bar(StatusSession& session) : session_(session) {}
        void Set(int position) override { session_.SetProgress(position); }
        void SetStep(int step) override { session_.SetStep(step); }
        void Step() override { session_.Step(); }

      private:
        StatusSession& session_;
    };

    void TakeIdentity();
    void SetButtons(bool enable);
    void Enable(std::initializer_list<StatusButton> buttons, bool enable);
    void SetProgress(int position);
    void SetStep(int step);
    void Step();
    void ShowSwitchPage(int page, bool enable);
    void RefreshSettings(bool enable);

    PrinterLink& link_;
    Pauser& pauser_;
    StatusView& view_;
    std::unique_ptr<ReplyReader> reader_;
    Bar bar_{*this};
    SwitchConversation conversation_;

    SetChecks checks_{false, false};
    SetOutcome lastSet_;
    MemorySwitchTable table_;
    PrinterSettings settings_;
    SwitchPageModel switchPage_;
    int32_t initializedFlag_ = 0;
    std::array<bool, 8> enabled_{};
    // The button that had the focus when an operation disabled it; it gets the focus back when it
    // is enabled again, so that a second Enter or Space repeats the operation instead of closing
    // the window.
    std::optional<StatusButton> focusToRestore_;
    int progressPosition_ = 0;
    int progressStep_ = 10;

    std::unique_ptr<FontDownload> download_;
};

} // namespace tarnwell
