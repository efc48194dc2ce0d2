/*
 * Runs the status window's operations on the printer and keeps the state its pages show. GetStatus
 * and SetStatus follow one path: shake hands through the conversation, take over the identity,
 * read or write the settings table, then refresh both pages and turn the buttons back on. Both
 * pages are drawn from that one table, and the view is told of changes by notices. Open comes
 * first, then FinishStartup. A font download runs by timer instead, one round per call of
 * FontTimerFired, and lasts as long as download_ is set.
 */
#include "status/StatusSession.h"

#include "link/PrinterLink.h"
#include "protocol/Commands.h"
#include "protocol/Conversations.h"
#include "protocol/FontStream.h"
#include "protocol/ReplyReader.h"
#include "protocol/VerifiedSet.h"
#include "settings/StatusFile.h"
#include "util/Pauser.h"

#include <algorithm>

namespace tarnwell {
namespace {

// DownloadFont is not in AllStatusButtons and would give 8, one past the end of enabled_, so it
// must not be passed here or in a list for Enable. IsEnabled answers for it through GetStatus.
size_t ButtonIndex(StatusButton b) {
    return static_cast<size_t>(std::find(AllStatusButtons.begin(), AllStatusButtons.end(), b) -
                               AllStatusButtons.begin());
}

constexpr std::initializer_list<StatusButton> kAllButtons{
    StatusButton::GetStatus,        StatusButton::PrintStatus, StatusButton::PrintFullCodepage,
    StatusButton::SetStatus,        StatusButton::SaveStatus,  StatusButton::LoadStatus,
    StatusButton::InitializeStatus, StatusButton::Exit};
// The buttons that need a table to work on.
constexpr std::initializer_list<StatusButton> kTableButtons{
    StatusButton::GetStatus, StatusButton::PrintStatus, StatusButton::PrintFullCodepage,
    StatusButton::SetStatus, StatusButton::SaveStatus};
// Every button but Exit.
constexpr std::initializer_list<StatusButton> kWorkButtons{
    StatusButton::GetStatus,       StatusButton::PrintStatus, StatusButton::PrintFullCodepage,
    StatusButton::SetStatus,       StatusButton::SaveStatus,  StatusButton::LoadStatus,
    StatusButton::InitializeStatus};

const FileFilter kStatusFilter{"Status Files (*.sts)", "*.sts"};

} // namespace

FileRequest SaveStatusRequest() {
    FileRequest r;
    r.mode = FileRequest::Save;
    r.title = "Save current status";
    // LoadStatus takes only names ending in "sts", so the suggested name already does.
    r.initialName = "Noname.sts";
    r.filters = {kStatusFilter};
    r.confirmOverwrite = true;
    r.confirmCreate = true;
    return r;
}

FileRequest LoadStatusRequest() {
    FileRequest r;
    r.mode = FileRequest::Open;
    r.title = "Load saved status";
    r.initialName = "*.sts";
    r.filters = {kStatusFilter};
    return r;
}

FileRequest FontStreamRequest() {
    FileRequest r;
    r.mode = FileRequest::Open;
    r.title = "Download Font";
    r.filters = {{"Font streams (*.bin *.fnt)", "*.bin *.fnt"}, {"All files (*.*)", "*.*"}};
    return r;
}

// The conversation is given *reader_ and bar_, so both must stay declared before conversation_ in
// the class.
StatusSession::StatusSession(PrinterLink& link, Pauser& pauser, StatusView& view)
    : link_(link), pauser_(pauser), view_(view), reader_(std::make_unique<ReplyReader>(link, pauser)),
      conversation_(link, *reader_, pauser, view, bar_) {}

// Defaulted here because the header only declares ReplyReader, and the unique_ptr needs the whole
// type to delete it.
StatusSession::~StatusSession() = default;

InterfaceType StatusSession::interfaceType() const {
    return link_.interfaceType();
}

bool StatusSession::IsEnabled(StatusButton button) const {
    if (button == StatusButton::DownloadFont) return IsEnabled(StatusButton::GetStatus);
    return enabled_[ButtonIndex(button)];
}

// The focus is looked up before the buttons change, since a window may move it once they are
// disabled. The remembered button outlasts further disabling calls in which no listed button has
// the focus, and waits for a call that enables it: after Get Status is pressed, SetButtons(true)
// gives it the focus back.
void StatusSession::Enable(std::initializer_list<StatusButton> buttons, bool enable) {
    auto among = [&buttons](StatusButton b) {
        return std::find(buttons.begin(), buttons.end(), b) != buttons.end();
    };
    if (!enable) {
        const std::optional<StatusButton> focused = view_.FocusedButton();
        // Download Font goes with Get Status.
        if (focused &&
            (among(*focused) || (*focused == StatusButton::DownloadFont && among(StatusButton::GetStatus))))
            focusToRestore_ = focused;
    }
    for (StatusButton b : buttons)
        enabled_[ButtonIndex(b)] = enable;
    view_.ButtonsChanged();
    if (enable && focusToRestore_ && IsEnabled(*focusToRestore_)) {
        const StatusButton button = *focusToRestore_;
        focusToRestore_.reset();
        view_.FocusButton(button);
    }
}

void StatusSession::SetProgress(int position) {
    progressPosition_ = position;
    view_.ProgressSet(position);
}

void StatusSession::SetStep(int step) {
    progressStep_ = step;
    view_.ProgressStepSet(step);
}

// 100 itself is still shown: with a step of 10, a bar at 90 goes to 100, and only the next step
// reaches 110 and so 0.
void StatusSession::Step() {
    // Like a native progress bar: past the end it starts over from the beginning.
    progressPosition_ += progressStep_;
    if (progressPosition_ > 100) progressPosition_ = 0;
    view_.ProgressStepped(progressPosition_);
}

void StatusSession::ShowSwitchPage(int page, bool enable) {
    if (switchPage_.Show(page, enable, table_)) view_.SwitchPageChanged();
}

void StatusSession::RefreshSettings(bool enable) {
    // When Refresh declines, nothing is announced and the identity is kept.
    if (!settings_.Refresh(enable, table_)) return;
    // Cleared, the identity is read again, and the model checked, by the next handshake.
    if (!enable) conversation_.ForgetIdentity();
    if (enable) settings_.selectorsEnabled = true;
    view_.SettingsPageChanged();
}

void StatusSession::SetButtons(bool enable) {
    Enable(kTableButtons, enable);
    RefreshSettings(enable);
    // While the switch page has no data, ShowSwitchPage does nothing, so the Next button is set
    // and announced here. With data, the call below also goes back to page 1.
    switchPage_.nextEnabled = enable;
    view_.SwitchPageChanged();
    ShowSwitchPage(1, enable);
}

void StatusSession::Open() {
    SetProgress(0);
    SetStep(0);
    Enable(kAllButtons, false);
    table_.Clear();
    settings_.hasData = false;
    // From here on Show ignores page requests until GetStatus sets this again.
    switchPage_.hasData = false;
    view_.SettingsPageChanged();
    view_.SwitchPageChanged();
}

void StatusSession::FinishStartup() {
    const bool ok = StartupHandshake();
    view_.CloseWaitBox();
    if (ok)
        view_.TakeKeyboard();
    else
        view_.CloseWindow();
}

void StatusSession::RequestClose() {
    if (!downloading()) view_.CloseWindow();
}

bool StatusSession::StartupHandshake() {
    SetProgress(0);
    if (!Handshake()) {
        SetProgress(100);
        return false;
    }
    SetProgress(100);
    view_.SettingsPageChanged();
    view_.SwitchPageChanged();
    // Download Font comes on together with Get Status. The other buttons wait for a later
    // operation such as GetStatus.
    Enable({StatusButton::GetStatus, StatusButton::Exit}, true);
    SetProgress(0);
    return true;
}

bool StatusSession::Handshake() {
    const bool answered = conversation_.Handshake();
    // Done after a failure too, so the page shows whatever identity the conversation then holds.
    TakeIdentity();
    return answered;
}

void StatusSession::ReadIdentity() {
    conversation_.ReadIdentity();
    TakeIdentity();
}

void StatusSession::TakeIdentity() {
    const PrinterIdentity& identity = conversation_.identity();
    // A repeated handshake that brings the same three texts causes no redraw.
    if (settings_.modelText == identity.model && settings_.firmwareText == identity.firmware &&
        settings_.languageText == identity.language)
        return;
    settings_.modelText = identity.model;
    settings_.firmwareText = identity.firmware;
    settings_.languageText = identity.language;
    view_.SettingsPageChanged();
}

bool StatusSession::GetStatus() {
    Enable(kWorkButtons, false);
    // On this path all the work buttons stay off. Exit is not touched, so the window can still be
    // closed with it.
    if (!Handshake()) {
        SetButtons(false);
        Enable({StatusButton::GetStatus, StatusButton::PrintFullCodepage, StatusButton::PrintStatus,
                StatusButton::LoadStatus, StatusButton::InitializeStatus},
               false);
        return false;
    }
    // Silent switches do not stop the operation: the table is shown all the same, the message is
    // made from their list, and the result is false.
    const std::vector<int> silent = conversation_.ReadSwitches(table_);
    view_.ShowMessage(SwitchesReadMessage(silent));
    settings_.hasData = true;
    SetButtons(true);
    Enable(kWorkButtons, true);
    // Set only after SetButtons, whose request for page 1 is therefore ignored on the first read;
    // the ShowSwitchPage call below draws the page then. On a later read SetButtons has already
    // gone back to page 1, so that page is shown.
    switchPage_.hasData = true;
    RefreshSettings(true);
    ShowSwitchPage(switchPage_.currentPage, true);
    SetProgress(0);
    return silent.empty();
}

bool StatusSession::SetStatus() {
    // This path leaves lastSet_ alone, so it still holds the outcome of the call before.
    if (!Handshake()) {
        SetButtons(false);
        Enable({StatusButton::LoadStatus, StatusButton::InitializeStatus}, false);
        return false;
    }
    Enable({StatusButton::GetStatus, StatusButton::PrintStatus, StatusButton::SetStatus,
            StatusButton::SaveStatus, StatusButton::LoadStatus, StatusButton::InitializeStatus,
            StatusButton::Exit},
           false);
    // Locks the selectors while the table goes out; RefreshSettings(true) below unlocks them.
    settings_.selectorsEnabled = false;
    view_.SettingsPageChanged();
    lastSet_ = SetAndVerify(conversation_, table_, checks_, [this] {
        ShowSwitchPage(switchPage_.currentPage, true);
        SetProgress(100);
    });
    // SetAndVerify works on the conversation directly, so an identity it has read anew reaches the
    // page only through this call.
    TakeIdentity();
    view_.SettingsPageChanged();
    RefreshSettings(true);
    view_.ShowMessage(SetOutcomeMessage(lastSet_));
    SetProgress(0);
    Enable(kAllButtons, true);
    view_.SettingsPageChanged();
    return lastSet_.held;
}

bool StatusSession::PrintStatus() {
    if (!Handshake()) return false;
    WriteCommand(link_, CmdPrintStatusPage);
    SetProgress(0);
    return true;
}

// Sends the command without a handshake, unlike PrintStatus.
void StatusSession::PrintFullCodepage() {
    WriteCommand(link_, CmdPrintFullCodepage);
}

bool StatusSession::SaveStatus(const std::string& path) {
    // Only slots 1, 2, 7 and 8 reach the file, so choices made on pages 3 to 6 are not kept in it.
    const StatusImage image = MakeStatusImage(table_, initializedFlag_);
    const FileResult result = WriteFileWhole(path, std::vector<uint8_t>(image.begin(), image.end()));
    if (!result.ok) view_.ShowMessage(MessageFor(MessageId::FileWriteFailed, result.reason));
    return result.ok;
}

bool StatusSession::LoadStatus(const std::string& path) {
    if (!HasStatusFileName(path)) {
        view_.ShowMessage(MessageFor(MessageId::WrongStatusFormat));
        return false;
    }
    std::vector<uint8_t> bytes;
    const FileResult result = ReadFileBytes(path, bytes, kStatusFileSize);
    if (!result.ok) {
        view_.ShowMessage(MessageFor(MessageId::FileReadFailed, result.reason));
        return false;
    }
    // Both failure returns come before this line, which is why a failed load leaves the table
    // alone. After a load, pages 3 to 6 still show the values from before.
    LoadStatusImage(bytes.data(), bytes.size(), table_, initializedFlag_);
    settings_.hasData = true;
    view_.SettingsPageChanged();
    Enable(kTableButtons, true);
    RefreshSettings(true);
    ShowSwitchPage(switchPage_.currentPage, true);
    return true;
}

// Changes only the table and the flag here; the printer gets nothing until SetStatus.
void StatusSession::InitializeStatus() {
    initializedFlag_ = 1;
    RefreshSettings(true);
    settings_.hasData = true;
    view_.SettingsPageChanged();
    Enable(kTableButtons, true);
    ShowSwitchPage(switchPage_.currentPage, true);
    switchPage_.InitializeAll(table_);
    view_.SwitchPageChanged();
    // The setting page would otherwise go on showing the settings from before the reset.
    RefreshSettings(true);
}

// StorePinChoice announces only the switch page and ChangeSetting only the settings page, so the
// tab that comes to the front is rebuilt from the table they share.
void StatusSession::SelectTab(int index) {
    if (index == 0)
        ShowSwitchPage(switchPage_.currentPage, true);
    else if (index == 1)
        RefreshSettings(true);
}

// Show does not check the page number, so NextPage and BackPage keep it within 1 to 7.
void StatusSession::NextPage() {
    if (switchPage_.currentPage < 7) ShowSwitchPage(switchPage_.currentPage + 1, true);
}

void StatusSession::BackPage() {
    if (switchPage_.currentPage > 1) ShowSwitchPage(switchPage_.currentPage - 1, true);
}

void StatusSession::StorePinChoice(int pin, int index) {
    switchPage_.StorePinChoice(pin, index, table_);
    view_.SwitchPageChanged();
}

void StatusSession::ChangeSetting(Selector selector, int index) {
    settings_.Selection(selector) = index;
    WriteSelection(selector, table_, index);
    view_.SettingsPageChanged();
}

StatusSession::FontTimer StatusSession::StartFontDownload(std::vector<uint8_t> stream) {
    // Refused before any state changes: the buttons stay as they are and no download begins.
    if (!IsFontStream(stream)) {
        view_.ShowMessage(MessageFor(MessageId::NotAFontStream));
        return NoTimer;
    }
    download_ = std::make_unique<FontDownload>(std::move(stream));
    Enable(kAllButtons, false);
    return SendTimer;
}

StatusSession::FontTimer StatusSession::StartFontDownloadFromFile(const std::string& path) {
    std::vector<uint8_t> stream;
    if (const FileResult result = ReadFileBytes(path, stream); !result.ok) {
        view_.ShowMessage(MessageFor(MessageId::FileReadFailed, result.reason));
        return NoTimer;
    }
    return StartFontDownload(std::move(stream));
}

StatusSession::FontTimer StatusSession::FontTimerFired(FontTimer timer) {
    if (!download_) return NoTimer;
    if (timer == SendTimer) {
        const auto piece = download_->NextPiece();
        // Must be asked before Sent moves the cursor. With 8192 bytes, the first round leaves
        // 4096, so asking afterwards would say "last" and finish with half the stream unsent.
        const bool last = download_->LastPiece();
        const uint32_t sent = link_.Write(piece.data(), static_cast<uint32_t>(piece.size()));
        download_->Sent(sent);
        if (last) {
            SetProgress(100);
            if (sent == 0) return FailTimer;
            // A last piece that went out only in part goes on from the first byte not sent.
            return sent < piece.size() ? SendTimer : FinishTimer;
        }
        // Four full rounds are 16384 bytes. The stream's length is not used, so the bar shows
        // activity rather than a share done.
        if (download_->rounds() % 4 == 0) Step();
        pauser_.Pause(kFontRoundGap);
        // A short write is no failure: if 1000 of 4096 bytes went out, the next piece starts at
        // byte 1000. Only a round that sends nothing ends the download.
        return sent == 0 ? FailTimer : SendTimer;
    }
    // Dropped first, so RequestClose can close the window again. From here FinishTimer means
    // success and any other value failure.
    download_.reset();
    if (timer == FinishTimer) {
        if (reader_->bytewise()) {
            // Ten reads with 50 ms before each take at least half a second and throw away leftover
            // bytes, which ReadIdentity could otherwise take for the start of its reply.
            for (int i = 0; i < kFontSettleReads; ++i) {
                pauser_.Pause(kFontSettleRead);
                uint8_t byte = 0;
                link_.Read(&byte, 1);
            }
        }
        ReadIdentity();
        view_.SettingsPageChanged();
        RefreshSettings(true);
        view_.ShowMessage(MessageFor(MessageId::FontDownloadSucceeded));
    } else {
        view_.ShowMessage(MessageFor(MessageId::FontDownloadFailed));
    }
    Enable(kAllButtons, true);
    SetProgress(0);
    return NoTimer;
}

} // namespace tarnwell
