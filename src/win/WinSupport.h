// What the Windows dialogs share: message boxes, the pause that keeps a window painting, and
// small helpers for controls.
#pragma once

#include "util/FileRequest.h"
#include "util/Messages.h"
#include "util/Pauser.h"

#include <windows.h>

#include <string>
#include <vector>

namespace tarnwell::win {

// Shows each message as a modal message box owned by a window (or by none).
class MessageBoxSink final : public MessageSink {
  public:
    explicit MessageBoxSink(HWND owner = nullptr) : owner_(owner) {}
    void SetOwner(HWND owner) { owner_ = owner; }
    void ShowMessage(const Message& message) override;

  private:
    HWND owner_;
};

// Waits while the windows keep painting; keyboard and mouse input and posted commands wait until
// the conversation that paused is over, so no second operation starts in the middle of one.
class PaintingPauser final : public Pauser {
  public:
    void Pause(std::chrono::milliseconds duration) override;
};

// Combo boxes. Filling and selecting from the program raises no selection-change notification.
void FillCombo(HWND dialog, int id, const std::vector<std::string>& entries);
void SelectCombo(HWND dialog, int id, int index);
std::vector<std::string> ComboEntries(HWND dialog, int id);
// The selected entry and its text (index -1 and empty text when none is selected).
struct ComboReading {
    int index = -1;
    std::string text;
};
ComboReading ReadCombo(HWND dialog, int id);

std::string ControlText(HWND dialog, int id);
void EnableControl(HWND dialog, int id, bool enable);

// The program's icon at the system's large and small sizes.
HICON ProgramIcon(bool small);

// The system's file dialog for a request: its title, first name, filters and default extension;
// Save asks before replacing (and, when asked to, before creating) a file, Open takes only a file
// that exists. It opens where DialogStartFolder says. Empty when the user cancelled, or when the
// dialog failed (which is said first).
std::string AskForFile(HWND owner, const FileRequest& request);

// Says that a system facility failed: "WHAT (error N)." in an error box.
void ShowSystemFailure(HWND owner, const std::string& what, unsigned long error);

// Centres a top-level window on its owner, or on the work area when it has none (or the owner is
// hidden or minimised), and keeps it on the work area.
void CenterOnOwner(HWND window);

// Runs a modal dialog from a template with `self` passed to WM_INITDIALOG; a dialog that cannot be
// created is said and gives -1. Once set up the dialog is centred on its owner (on the work area
// when it has none), unless it placed itself.
INT_PTR RunModal(int templateId, HWND parent, DLGPROC procedure, void* self);

} // namespace tarnwell::win
