// The main window (template 102): how the printer is attached, Check Communication, and the
// launch buttons.
#pragma once

#include "WinSupport.h"
#include "link/ConnectionFields.h"
#include "link/PrinterLink.h"

#include <windows.h>

#include <string>

namespace tarnwell {
class PortTakeover;
class RegistryReader;
} // namespace tarnwell

namespace tarnwell::win {

class ConnectionWindow {
  public:
    // `launchText` is the command line: empty, a device URI, or the name of an installed printer,
    // whose settings `registry` gives. `takeover` holds the spooler's printers off the port.
    ConnectionWindow(std::string launchText, RegistryReader& registry, PortTakeover* takeover);
    ~ConnectionWindow();
    ConnectionWindow(const ConnectionWindow&) = delete;
    ConnectionWindow& operator=(const ConnectionWindow&) = delete;

    // Runs the window modally; returns when the user ends the program.
    void Run();

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnCommand(int id, int code);
    bool OnSysCommand(WPARAM command);
    bool OnPaint();

    void UpdateData(bool fromControls);
    void SetupInterface(int type);
    void ChooseInterface(int type);
    void EnableLaunchButtons(bool enable);
    void DropLink();
    void ReadControls();
    void CheckCommunication();
    void SelfTest();
    void RunManager();
    void OpenCommandEditor();
    void ApplySystemPrinter();
    void ShowPrinterSettings();
    // Closes the link and gives back the printers held off the port; safe to call twice.
    void GiveEverythingBack();
    void SelectDefaultLine();

    std::string launchText_;
    RegistryReader& registry_;
    PortTakeover* takeover_;
    MessageBoxSink messages_;
    PaintingPauser pauser_;
    PrinterLink link_;
    ConnectionFields fields_;
    bool linkOpen_ = false;
    bool usbFellBack_ = false;
    HWND window_ = nullptr;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

} // namespace tarnwell::win
