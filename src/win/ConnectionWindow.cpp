#include "ConnectionWindow.h"

#include "AboutBox.h"
#include "CommandTestEditor.h"
#include "StatusWindow.h"
#include "link/PortNames.h"
#include "link/UsbDiscovery.h"
#include "protocol/Conversations.h"
#include "resource.h"
#include "system/PortTakeover.h"
#include "system/Preselection.h"
#include "system/RegistrySettings.h"

#include <commctrl.h>

#include <array>
#include <initializer_list>

namespace tarnwell::win {
namespace {

constexpr std::array<int, 4> kInterfaceIds{IDC_SERIAL, IDC_PARALLEL, IDC_USB, IDC_ETHERNET};
constexpr std::initializer_list<int> kSerialLists{IDC_BAUDRATE, IDC_DATABITS, IDC_PARITY, IDC_STOPBITS,
                                                  IDC_FLOWCONTROL};

std::array<int, 4> AddressOf(HWND dialog) {
    DWORD address = 0;
    SendDlgItemMessageA(dialog, IDC_IPADDRESS, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    return {FIRST_IPADDRESS(address), SECOND_IPADDRESS(address), THIRD_IPADDRESS(address),
            FOURTH_IPADDRESS(address)};
}

void SetAddress(HWND dialog, const std::array<int, 4>& a) {
    SendDlgItemMessageA(
        dialog, IDC_IPADDRESS, IPM_SETADDRESS, 0,
        static_cast<LPARAM>(MAKEIPADDRESS(a[0] & 0xFF, a[1] & 0xFF, a[2] & 0xFF, a[3] & 0xFF)));
}

} // namespace

ConnectionWindow::ConnectionWindow(std::string launchText, RegistryReader& registry, PortTakeover* takeover)
    : launchText_(std::move(launchText)), registry_(registry), takeover_(takeover),
      link_(LinkContext{&pauser_}), icon_(ProgramIcon(false)), smallIcon_(ProgramIcon(true)) {}

ConnectionWindow::~ConnectionWindow() { GiveEverythingBack(); }

void ConnectionWindow::GiveEverythingBack() {
    if (linkOpen_) {
        link_.Close();
        linkOpen_ = false;
    }
    if (takeover_) takeover_->RestoreAll();
}

void ConnectionWindow::Run() {
    RunModal(IDD_CONNECTION, nullptr, &ConnectionWindow::Procedure, this);
}

INT_PTR CALLBACK ConnectionWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<ConnectionWindow*>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        self->window_ = window;
        self->OnInitDialog();
        return TRUE;
    }
    auto* self = reinterpret_cast<ConnectionWindow*>(GetWindowLongPtrA(window, DWLP_USER));
    if (!self) return FALSE;
    switch (message) {
    case WM_COMMAND:
        self->OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_SYSCOMMAND:
        return self->OnSysCommand(wParam) ? TRUE : FALSE;
    case WM_ENDSESSION:
        // The session ends and the process with it, without the destructor: the line and the
        // printers held off the port are given back now.
        if (wParam) self->GiveEverythingBack();
        return TRUE;
    case WM_PAINT:
        return self->OnPaint() ? TRUE : FALSE;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(self->icon_);
    case WM_CLOSE:
        EndDialog(window, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

void ConnectionWindow::OnInitDialog() {
    messages_.SetOwner(window_);
    UpdateData(false);
    if (HMENU menu = GetSystemMenu(window_, FALSE)) {
        char about[128] = {};
        if (LoadStringA(GetModuleHandleA(nullptr), IDS_ABOUT, about, sizeof about) > 0) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(menu, MF_STRING, IDM_ABOUT, about);
        }
    }
    SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    // The fixed lists come from the core's tables, the same the Linux window shows.
    FillCombo(window_, IDC_DATABITS, DataBitsEntries());
    FillCombo(window_, IDC_PARITY, ParityEntries());
    FillCombo(window_, IDC_STOPBITS, StopBitsEntries());
    FillCombo(window_, IDC_FLOWCONTROL, FlowControlEntries());
    SetupInterface(0);
    SelectCombo(window_, IDC_PORT, 0);
    SelectDefaultLine();
    if (!launchText_.empty()) ApplySystemPrinter();
}

void ConnectionWindow::OnCommand(int id, int code) {
    switch (id) {
    case IDC_CHECK:
        if (code == BN_CLICKED) CheckCommunication();
        return;
    case IDC_SELFTEST:
        if (code == BN_CLICKED) SelfTest();
        return;
    case IDC_RUNMANAGER:
        if (code == BN_CLICKED) RunManager();
        return;
    case IDC_EDITOR:
        if (code == BN_CLICKED) OpenCommandEditor();
        return;
    case IDC_SERIAL:
    case IDC_PARALLEL:
    case IDC_USB:
    case IDC_ETHERNET:
        if (code == BN_CLICKED) ChooseInterface(id - IDC_SERIAL);
        return;
    case IDC_PORT:
    case IDC_BAUDRATE:
    case IDC_DATABITS:
    case IDC_PARITY:
    case IDC_STOPBITS:
    case IDC_FLOWCONTROL:
        if (code == CBN_SELCHANGE) DropLink();
        return;
    case IDCANCEL:
        EndDialog(window_, IDCANCEL);
        return;
    default:
        return;
    }
}

bool ConnectionWindow::OnSysCommand(WPARAM command) {
    if ((command & 0xFFF0) != IDM_ABOUT) return false;
    AboutBox::Run(window_);
    return true;
}

bool ConnectionWindow::OnPaint() {
    if (!IsIconic(window_)) return false;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    SendMessageA(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(window_, &client);
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    EndPaint(window_, &paint);
    return true;
}

void ConnectionWindow::UpdateData(bool fromControls) {
    if (!fromControls) {
        const int choice = fields_.interfaceChoice;
        CheckRadioButton(window_, IDC_SERIAL, IDC_ETHERNET,
                         choice >= 0 && choice < 4 ? kInterfaceIds[static_cast<size_t>(choice)] : 0);
        SetDlgItemInt(window_, IDC_TCPPORT, static_cast<UINT>(fields_.tcpPort), TRUE);
        return;
    }
    fields_.interfaceChoice = -1;
    for (size_t i = 0; i < kInterfaceIds.size(); ++i)
        if (IsDlgButtonChecked(window_, kInterfaceIds[i]) == BST_CHECKED)
            fields_.interfaceChoice = static_cast<int32_t>(i);
    if (const auto port = IntegerFromText(ControlText(window_, IDC_TCPPORT)))
        fields_.tcpPort = *port;
    else
        messages_.ShowMessage(MessageFor(MessageId::NotAnInteger));
}

void ConnectionWindow::SetupInterface(int type) {
    const InterfaceSetup setup =
        SetupForInterface(type, PresentSerialDevices(), [] { return DiscoverUsbPrinters(stdout); });
    if (setup.usbFellBack) messages_.ShowMessage(MessageFor(MessageId::NoUsbPrinter));
    FillCombo(window_, IDC_PORT, setup.portEntries);
    if (setup.refillBaudRates) {
        FillCombo(window_, IDC_BAUDRATE, BaudRateEntries());
        SelectCombo(window_, IDC_BAUDRATE, kSerialBaudEntry);
    }
    EnableControl(window_, IDC_PORT, setup.portEnabled);
    for (int id : kSerialLists)
        EnableControl(window_, id, setup.serialListsEnabled);
    EnableControl(window_, IDC_IPADDRESS, setup.networkEnabled);
    EnableControl(window_, IDC_TCPPORT, setup.networkEnabled);
    usbFellBack_ = setup.usbFellBack;
    if (setup.usb) {
        if (setup.usbFellBack) {
            fields_.interfaceChoice = 0;
            if (!launchText_.empty()) ShowPrinterSettings();
            SelectDefaultLine();
        }
        SelectCombo(window_, IDC_PORT, 0);
        UpdateData(false);
        return;
    }
    if (!launchText_.empty()) ShowPrinterSettings();
}

void ConnectionWindow::ChooseInterface(int type) {
    DropLink();
    SetupInterface(type);
    if (type == 2) {
        if (!usbFellBack_) {
            fields_.interfaceChoice = 2;
            UpdateData(false);
        }
        return;
    }
    if (type == 0 || type == 1) SelectCombo(window_, IDC_PORT, 0);
}

// 9600 bits per second, 8 data bits, no parity, one stop bit, hardware flow control.
void ConnectionWindow::SelectDefaultLine() {
    SelectCombo(window_, IDC_BAUDRATE, kStartupBaudEntry);
    for (int id : {IDC_DATABITS, IDC_PARITY, IDC_STOPBITS, IDC_FLOWCONTROL})
        SelectCombo(window_, id, 0);
}

void ConnectionWindow::EnableLaunchButtons(bool enable) {
    for (int id : {IDC_SELFTEST, IDC_RUNMANAGER, IDC_EDITOR})
        EnableControl(window_, id, enable);
}

void ConnectionWindow::DropLink() {
    if (!linkOpen_) return;
    link_.Close();
    EnableLaunchButtons(false);
    EnableControl(window_, IDC_CHECK, true);
    linkOpen_ = false;
}

void ConnectionWindow::ReadControls() {
    UpdateData(true);
    auto reading = [this](int id) {
        const ComboReading r = ReadCombo(window_, id);
        return ListReading{r.index, r.text};
    };
    ReadSettingsLists({reading(IDC_PORT), reading(IDC_BAUDRATE), reading(IDC_DATABITS), reading(IDC_PARITY),
                       reading(IDC_STOPBITS), reading(IDC_FLOWCONTROL)},
                      fields_);
}

void ConnectionWindow::CheckCommunication() {
    if (linkOpen_) return;
    UpdateData(true);
    if (fields_.interfaceChoice != 3) ReadControls();
    const LinkSettings settings = LinkSettingsFromFields(fields_, FormatDottedAddress(AddressOf(window_)));
    if (HoldsSystemQueues(settings) && takeover_)
        takeover_->TakeOver(fields_.portName, DevicePathForPort(fields_.portName));
    const auto style = static_cast<InterfaceType>(fields_.interfaceChoice);
    if (!tarnwell::CheckCommunication(link_, settings, style, pauser_, messages_)) return;
    linkOpen_ = true;
    EnableLaunchButtons(true);
    EnableControl(window_, IDC_CHECK, false);
}

void ConnectionWindow::SelfTest() {
    tarnwell::SelfTest(link_, pauser_, [this](bool enable) {
        EnableControl(window_, IDC_RUNMANAGER, enable);
        EnableControl(window_, IDC_EDITOR, enable);
    });
}

void ConnectionWindow::RunManager() {
    StatusWindow status(link_, static_cast<InterfaceType>(fields_.interfaceChoice));
    status.Run(window_);
}

void ConnectionWindow::OpenCommandEditor() {
    CommandTestEditor editor(link_, fields_.interfaceChoice);
    editor.Run(window_);
}

void ConnectionWindow::ApplySystemPrinter() {
    std::string problem;
    fields_ = FieldsForRegistryLaunch(launchText_, registry_, &problem);
    SetupInterface(fields_.interfaceChoice);
    UpdateData(false);
    if (!problem.empty()) messages_.ShowMessage({problem, "Warning", MessageIcon::Warning, {}});
}

void ConnectionWindow::ShowPrinterSettings() {
    const Preselection p =
        PreselectionFor(fields_, ComboEntries(window_, IDC_PORT), ComboEntries(window_, IDC_BAUDRATE));
    if (p.setUpSerial) {
        SetupInterface(0);
        SelectCombo(window_, IDC_PORT, 0);
        SelectDefaultLine();
        return;
    }
    auto select = [this](int id, const std::optional<int>& index) {
        if (index) SelectCombo(window_, id, *index);
    };
    select(IDC_PORT, p.port);
    select(IDC_BAUDRATE, p.baudRate);
    select(IDC_DATABITS, p.dataBits);
    select(IDC_PARITY, p.parity);
    select(IDC_STOPBITS, p.stopBits);
    select(IDC_FLOWCONTROL, p.flowControl);
    if (p.address) SetAddress(window_, *p.address);
    if (p.tcpPort) fields_.tcpPort = *p.tcpPort;
}

} // namespace tarnwell::win
