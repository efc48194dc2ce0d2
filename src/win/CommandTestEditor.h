// The Command Test Editor (template 147) and its three pickers (148, 149, 151): printer commands
// as hexadecimal text, sent, saved and loaded; the conversions and the tables are the core's.
#pragma once

#include "WinSupport.h"
#include "editor/EditorSession.h"

#include <windows.h>

#include <string>

namespace tarnwell {
class PrinterLink;
}

namespace tarnwell::win {

class CommandTestEditor final : private EditorView {
  public:
    explicit CommandTestEditor(PrinterLink& link);

    // Runs the editor modally over `parent`.
    void Run(HWND parent);

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int code);

    // The editor as its session sees it.
    void ShowCommandText(const std::string& text) override;
    std::string ReadCommandText() const override;
    std::string AskForFile(const FileRequest& request) override;
    std::optional<LineSpacingChoice> PickLineSpacing() override;
    std::optional<int> PickCodepage() override;
    std::optional<std::string> PickImageAddress() override;

    MessageBoxSink messages_;
    EditorSession session_;
    HWND window_ = nullptr;
    bool showing_ = false;
};

} // namespace tarnwell::win
