#pragma once

#include "fleet/NetworkDiscovery.h"
#include "link/PrinterLink.h"
#include "session/ConnectionForm.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell {

class MessageSink;
class Pauser;
class PortTakeover;

// The lists of the main window, in the order they stand, by their control ids.
enum class ConnectionList : int {
    Port = 1022,
    BaudRate = 1024,
    DataBits = 1025,
    Parity = 1026,
    StopBits = 1027,
    FlowControl = 1031,
};

// What the main window enables and disables, alone or in groups.
enum class ConnectionControl {
    Port,
    SerialLists, // Baud Rate, Data Bits, Parity, Stop Bits, Flow Control
    Network,     // the IP address and the TCP port (and the search beside them, where there is one)
    Check,       // Check Communication
    SelfTest,
    RunManager,
    Editor, // Command Test Editor
};

// The main window as its session sees it: the controls, shown and read. The lists show the texts
// of the form's entries and tell which one is selected; what an entry stands for is the form's.
// A selection made here is made quietly: it is not the user's, and drops no link.
class ConnectionView {
  public:
    virtual ~ConnectionView() = default;
    virtual void ShowInterface(std::optional<InterfaceType> choice) = 0; // nothing: no button is checked
    virtual std::optional<InterfaceType> ReadInterface() const = 0;
    virtual void FillList(ConnectionList list, const std::vector<std::string>& texts) = 0;
    virtual void SelectEntry(ConnectionList list, int index) = 0;
    // The selected entry's index; -1 when none is selected.
    virtual int SelectedEntry(ConnectionList list) const = 0;
    virtual void ShowTcpPort(int32_t port) = 0;
    virtual std::string ReadTcpPort() const = 0;
    virtual void ShowAddress(const std::array<int, 4>& address) = 0;
    virtual std::array<int, 4> ReadAddress() const = 0;
    virtual void Enable(ConnectionControl control, bool enable) = 0;
    // Whether the control has the keyboard focus; giving it the focus.
    virtual bool HasFocus(ConnectionControl control) const = 0;
    virtual void Focus(ConnectionControl control) = 0;
};

// What the session uses from its surroundings.
struct ConnectionEnvironment {
    MessageSink* messages = nullptr;
    Pauser* pauser = nullptr;
    std::function<std::vector<std::string>()> serialDevices;
    std::function<std::vector<UsbLink>()> discoverUsb;
    // The link the launch text names (a device URI, or the name of a system printer), its kind
    // set, and for the user why it could not be used.
    std::function<LinkSettings(const std::string& launchText, std::string* problem)> launchLink;
    PortTakeover* takeover = nullptr; // holds the system's queues off the port in use, or none
    // The numeric addresses of a host; the system's resolver when left empty.
    std::function<std::vector<NetworkHost>(const NetworkHost& host)> resolveHost;
};

// The main window's flow, for every window set, on its form (ConnectionForm): which interface is
// set up and what its lists show, the launch preselection, Check Communication and the buttons it
// opens, Self Test, and the link that a setting changed by the user drops. The window builds the
// controls, passes each event here, and opens the windows the launch buttons name.
class ConnectionSession {
  public:
    ConnectionSession(ConnectionView& view, PrinterLink& link, ConnectionEnvironment environment);
    ~ConnectionSession();
    ConnectionSession(const ConnectionSession&) = delete;
    ConnectionSession& operator=(const ConnectionSession&) = delete;

    // The window is up: the fixed lists, serial at the start-up line, then the launch text's
    // printer, if one was given.
    void Start(std::string launchText);
    // An interface button was clicked.
    void ChooseInterface(InterfaceType type);
    // The user chose an entry of a list.
    void ListChosen() { DropLink(); }
    // Closes the link and makes Check Communication the way on again.
    void DropLink();
    // Reads the controls into the fields (the interface, the port number, the lists).
    void ReadControls();
    // Check Communication; true when the printer answered as a supported one.
    bool CheckCommunication();
    void SelfTest();
    // The range a network search covers: the /24 network of the address shown, on the port shown;
    // nothing, after a message, when the port is no number or the range holds no printers.
    std::optional<NetworkRange> SearchRange();
    // A printer the search found (and the user chose) is shown in the address and port.
    void UseFoundPrinter(const FoundPrinter& printer);
    // Closes the link and gives the system's queues back.
    void GiveEverythingBack();

    bool linkOpen() const { return linkOpen_; }
    const ConnectionFields& fields() const { return fields_; }

  private:
    void SetupInterface(InterfaceType type);
    void SelectDefaultLine();
    void EnableLaunchButtons(bool enable);
    void ShowFields();
    void ReadFormFields();
    void ApplyLaunchText();
    void ShowPrinterSettings();
    // The host the link goes to: the launch's host while the field shows it, else the field's.
    NetworkHost LinkAddress() const;
    // What the address field shows for the form's host.
    std::array<int, 4> ShownAddress() const;

    ConnectionView& view_;
    PrinterLink& link_;
    ConnectionEnvironment env_;
    std::string launchText_;
    ConnectionFields fields_;
    FormList<LinkSettings> ports_; // the Port list as it is filled
    bool linkOpen_ = false;
    bool usbFellBack_ = false;
    // A launch for a printer named by a host name or an IPv6 address: the link keeps that name as
    // long as the address field shows what the launch put there (its IPv4 address, or nothing).
    std::string launchHost_;
    std::array<int, 4> launchShown_{};
};

} // namespace tarnwell
