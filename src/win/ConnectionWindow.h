// The main window (template 102): how the printer is attached, Check Communication, and the
// launch buttons.
#pragma once

#include "WinSupport.h"
#include "link/PrinterLink.h"
#include "session/ConnectionSession.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwell {
class PortTakeover;
class RegistryReader;
} // namespace tarnwell

namespace tarnwell::win {

// The flow is its session's; the window shows the controls and passes each event on.
class ConnectionWindow : private ConnectionView {
  public:
    // `launchText` is the command line: empty, a device URI, or the name of an installed printer,
    // whose settings `registry` gives. `takeover` holds the spooler's printers off the port.
    // `discoverUsb` finds the USB printers attached; the system's search when left empty.
    ConnectionWindow(std::string launchText, RegistryReader& registry, PortTakeover* takeover,
                     std::function<std::vector<UsbLink>()> discoverUsb = {});
    ~ConnectionWindow() override;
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

    void RunManager();
    void OpenCommandEditor();
    // "Search...": the printers on the network of the address shown.
    void SearchNetwork();
    // Closes the link and gives back the printers held off the port; safe to call twice.
    void GiveEverythingBack();

    // The controls as the session sees them.
    void ShowInterface(std::optional<InterfaceType> choice) override;
    std::optional<InterfaceType> ReadInterface() const override;
    void FillList(ConnectionList list, const std::vector<std::string>& texts) override;
    void SelectEntry(ConnectionList list, int index) override;
    int SelectedEntry(ConnectionList list) const override;
    void ShowTcpPort(int32_t port) override;
    std::string ReadTcpPort() const override;
    void ShowAddress(const std::array<int, 4>& address) override;
    std::array<int, 4> ReadAddress() const override;
    void Enable(ConnectionControl control, bool enable) override;
    bool HasFocus(ConnectionControl control) const override;
    void Focus(ConnectionControl control) override;

    std::string launchText_;
    RegistryReader& registry_;
    PortTakeover* takeover_;
    std::function<std::vector<UsbLink>()> discoverUsb_;
    MessageBoxSink messages_;
    PaintingPauser pauser_;
    PrinterLink link_;
    std::unique_ptr<ConnectionSession> session_;
    HWND window_ = nullptr;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

} // namespace tarnwell::win
