#pragma once

#include "common/Dialog.h"
#include "common/GuiSupport.h"
#include "link/PrinterLink.h"
#include "session/ConnectionSession.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tarnwell {
class PortTakeover;
class SystemPrinters;
} // namespace tarnwell

namespace tarnwell::gui {

class IpAddressEdit;

// What the connection window uses from its surroundings; every member left empty gets the real one.
struct ConnectionServices {
    MessageSink* messages = nullptr;
    Pauser* pauser = nullptr;
    TransportFactory transports;
    std::function<std::vector<UsbLink>()> discoverUsb;
    std::function<std::vector<std::string>()> serialDevices;
    SystemPrinters* systemPrinters = nullptr; // the spooler's queues, or none
    PortTakeover* takeover = nullptr;         // holds the queues off the port we use, or none
    FileChooser files;
    // Told of every window a button launches, before it runs (tests close it from here).
    std::function<void(QDialog*)> launched;
};

// The main window: how the printer is attached, Check Communication, and the launch buttons. The
// flow is its session's; the window shows the controls and passes each event on.
class ConnectionWindow final : public Dialog, private ConnectionView {
    Q_OBJECT
  public:
    // `launchText` is the command line: empty, a device URI, or the name of a system printer.
    explicit ConnectionWindow(QString launchText = {}, ConnectionServices services = {},
                              QWidget* parent = nullptr);
    ~ConnectionWindow() override;

    // Operations named after the window's handlers.
    void ReadControls() { session_->ReadControls(); }
    void CheckCommunication() { session_->CheckCommunication(); }
    void SelfTest() { session_->SelfTest(); }
    void RunManager();
    void OpenCommandEditor();
    void ShowAbout();
    // Searches the /24 network of the address in the IP field for printers on the port in the
    // Port field, and fills in the one that answered (or the one chosen when several did).
    void SearchNetwork();

    bool linkOpen() const { return session_->linkOpen(); }
    const ConnectionFields& fields() const { return session_->fields(); }
    PrinterLink& link() { return link_; }
    // The queues held off the port, with what each is given back.
    std::map<std::string, std::string> savedPorts() const;

  private:
    void BuildControls();
    QComboBox* List(ConnectionList list) const;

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
    // The controls the session names, alone or in groups.
    std::vector<QWidget*> Widgets(ConnectionControl control) const;

    ConnectionServices services_;
    std::unique_ptr<MessageBoxSink> ownMessages_;
    std::unique_ptr<Pauser> ownPauser_;
    MessageSink* messages_ = nullptr;
    Pauser* pauser_ = nullptr;

    PrinterLink link_;
    std::unique_ptr<ConnectionSession> session_;

    QButtonGroup* interfaceGroup_ = nullptr;
    QComboBox* port_ = nullptr;
    QComboBox* baudRate_ = nullptr;
    QComboBox* dataBits_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* stopBits_ = nullptr;
    QComboBox* flowControl_ = nullptr;
    IpAddressEdit* ipAddress_ = nullptr;
    QLineEdit* tcpPortEdit_ = nullptr;
    QPushButton* search_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* selfTest_ = nullptr;
    QPushButton* runManager_ = nullptr;
    QPushButton* editor_ = nullptr;
    QPushButton* exit_ = nullptr;
};

} // namespace tarnwell::gui
