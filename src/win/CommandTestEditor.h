// The Command Test Editor (template 147) and its three pickers (148, 149, 151): printer commands
// as hexadecimal text, sent, saved and loaded; the conversions and the tables are the core's.
#pragma once

#include "WinSupport.h"

#include <windows.h>

#include <string>

namespace tarnwell {
class PrinterLink;
}

namespace tarnwell::win {

class CommandTestEditor {
  public:
    // The interface type is handed over as to the Linux editor; neither uses it.
    explicit CommandTestEditor(PrinterLink& link);

    // Runs the editor modally over `parent`.
    void Run(HWND parent);

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int code);
    void ShowText();
    void Append(std::string_view text);
    void WriteCommand();
    void Save();
    void Load();

    PrinterLink& link_;
    std::string commandText_;
    MessageBoxSink messages_;
    HWND window_ = nullptr;
    bool showing_ = false;
};

} // namespace tarnwell::win
