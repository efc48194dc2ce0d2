// Drives tarnwell.exe's dialogs from another process as a user would: windows found by caption,
// controls by their ids, clicks and selections sent as messages, texts and states read back.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarnwell::testing {

inline constexpr std::chrono::milliseconds kWindowWait{15000};
inline constexpr char kMainTitle[] = "QTX-K510/512 Tarnwell Manager";

// An environment variable the test script sets (the simulator's port, state, work folder); empty
// when unset.
std::string Env(const char* name);

// tarnwell.exe beside this test program, started with a command line; ended when it goes.
class Program {
  public:
    explicit Program(const std::string& arguments = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    DWORD id() const { return info_.dwProcessId; }
    // Waits for the program to end; its exit code, or STILL_ACTIVE after the wait.
    DWORD WaitForExit(std::chrono::milliseconds wait = kWindowWait);

  private:
    PROCESS_INFORMATION info_{};
};

// A top-level dialog of the process with the caption; nullptr when none came within the wait.
HWND WaitForDialog(DWORD process, const std::string& caption, std::chrono::milliseconds wait = kWindowWait);
// Whether no top-level dialog of the process has the caption.
bool NoDialog(DWORD process, const std::string& caption);
// Waits until a window is gone; false when it is still there after the wait.
bool WaitGone(HWND window, std::chrono::milliseconds wait = kWindowWait);

std::string Text(HWND window);
std::string ItemText(HWND dialog, int id);
bool Enabled(HWND dialog, int id);
bool Checked(HWND dialog, int id);

// A combo box's entries, its selection (-1: none) and the selected text.
std::vector<std::string> Entries(HWND dialog, int id);
int Selection(HWND dialog, int id);
std::string SelectedText(HWND dialog, int id);
// A list box's lines.
std::vector<std::string> ListBoxLines(HWND dialog, int id);

// A click whose handler ends before it returns (no message box, no modal window).
void Click(HWND dialog, int id);
// A click whose handler may open a modal window: queued, the caller waits for what it opens.
void PostClick(HWND dialog, int id);
// The user picking an entry: the selection, then the notification the list sends.
void Choose(HWND dialog, int id, int index);

// A message box: its text, and OK pressed.
struct Box {
    std::string caption;
    std::string text;
};
// Waits for a message box with the caption, reads it and presses OK; empty text when none came.
Box AnswerMessageBox(DWORD process, const std::string& caption);

// A TCP port on 127.0.0.1 that nothing listens on.
int RefusedPort();

// The program's main window after Check Communication with the simulated printer on 127.0.0.1 at
// TARNWELL_SIM_PORT; nullptr when the window did not come or the printer was not connected.
HWND ConnectedMainWindow(DWORD process);

} // namespace tarnwell::testing

namespace tarnwell::testing {

// The child dialog of `parent` that holds a control with the id (a page of a tab control).
HWND ChildDialogWith(HWND parent, int controlId);
// A top-level window of the process holding a static text; nullptr when none does.
HWND WindowWithText(DWORD process, const std::string& text);
// Waits until a control is enabled (true) or the wait is over (false).
bool WaitEnabled(HWND dialog, int id, std::chrono::milliseconds wait = kWindowWait);

} // namespace tarnwell::testing

namespace tarnwell::testing {

// Waits for the system's file dialog with the title, shows what its name field first held in
// `shownName`, types `path` into it and presses the dialog's OK button; every question that follows
// (create, replace) is answered Yes and its text is returned. Empty `shownName` when no dialog came.
std::vector<std::string> AnswerFileDialog(DWORD process, const std::string& title, const std::string& path,
                                          std::string* shownName = nullptr);

// The folder a file dialog of the process shows (read in the process's own memory); empty when it
// cannot be read.
std::string FileDialogFolder(DWORD process, HWND dialog);
// Whether two of the system's paths name the same folder (letter case and a last backslash aside).
bool SameFolder(std::string a, std::string b);
// The user's documents folder, as the system names it.
std::string DocumentsFolderHere();

} // namespace tarnwell::testing

namespace tarnwell::testing {

// What the simulated printer received so far, as its log (TARNWELL_SIM_LOG) spells it: " 1b 40" per
// byte, all reads joined.
std::string SimReceived();

} // namespace tarnwell::testing
