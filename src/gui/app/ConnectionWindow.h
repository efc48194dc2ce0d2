#pragma once

#include "common/Dialog.h"
#include "common/GuiSupport.h"
#include "link/PrinterLink.h"
#include "system/Preselection.h"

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
}

namespace tarnwell::gui {

class IpAddressEdit;

// What the connection window uses from its surroundings; every member left empty gets the real one.
struct ConnectionServices {
    MessageSink* messages = nullptr;
    Pauser* pauser = nullptr;
    TransportFactory transports;
    std::function<std::vector<std::string>()> discoverUsb;
    std::function<std::vector<std::string>()> serialDevices;
    SystemPrinters* systemPrinters = nullptr; // the spooler's queues, or none
    PortTakeover* takeover = nullptr;         // holds the queues off the port we use, or none
    FileChooser files;
    // Told of every window a button launches, before it runs (tests close it from here).
    std::function<void(QDialog*)> launched;
};

// The main window: how the printer is attached, Check Communication, and the launch buttons.
class ConnectionWindow final : public Dialog {
    Q_OBJECT
public:
    // `launchText` is the command line: empty, a device URI, or the name of a system printer.
    explicit ConnectionWindow(QString launchText = {}, ConnectionServices services = {}, QWidget* parent = nullptr);
    ~ConnectionWindow() override;

    // Operations named after the window's handlers.
    void SetupInterface(int type);
    void EnableLaunchButtons(bool enable);
    void DropLink();
    void ReadControls();
    void CheckCommunication();
    void SelfTest();
    void RunManager();
    void OpenCommandEditor();
    void ShowAbout();
    // Searches the /24 network of the address in the IP field for printers on the port in the
    // Port field, and fills in the one that answered (or the one chosen when several did).
    void SearchNetwork();

    bool linkOpen() const { return linkOpen_; }
    const ConnectionFields& fields() const { return fields_; }
    PrinterLink& link() { return link_; }
    // The queues held off the port, with what each is given back.
    std::map<std::string, std::string> savedPorts() const;

private:
    void BuildControls();
    void UpdateData(bool fromControls);
    void ChooseInterface(int type);
    void ApplyLaunchText();
    void ShowPrinterSettings();
    void TakeOverPrinters();
    void RestorePrinters();
    void SelectDefaultLine();

    ConnectionServices services_;
    std::unique_ptr<MessageBoxSink> ownMessages_;
    std::unique_ptr<Pauser> ownPauser_;
    MessageSink* messages_ = nullptr;
    Pauser* pauser_ = nullptr;

    QString launchText_;
    PrinterLink link_;
    ConnectionFields fields_;
    bool linkOpen_ = false;
    bool usbFellBack_ = false;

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
