#include "ConnectionWindow.h"

#include "AboutBox.h"
#include "CommandTestEditor.h"
#include "NetworkSearch.h"
#include "StatusWindow.h"
#include "link/UsbDiscovery.h"
#include "protocol/Conversations.h"
#include "resource.h"
#include "system/PortTakeover.h"
#include "system/RegistrySettings.h"

#include <commctrl.h>

#include <array>
#include <vector>

namespace tarnwell::win {
namespace {

// The interface buttons' ids, in the order the session names the interfaces (kInterfaceButtons).
constexpr std::array<int, 4> kInterfaceIds{IDC_SERIAL, IDC_PARALLEL, IDC_USB, IDC_ETHERNET};

// The controls the session names, alone or in groups.
std::vector<int> IdsOf(ConnectionControl control) {
    switch (control) {
    case ConnectionControl::Port:
        return {IDC_PORT};
    case ConnectionControl::SerialLists:
        return {IDC_BAUDRATE, IDC_DATABITS, IDC_PARITY, IDC_STOPBITS, IDC_FLOWCONTROL};
    case ConnectionControl::Network:
        return {IDC_IPADDRESS, IDC_TCPPORT, IDC_SEARCHNETWORK};
    case ConnectionControl::Check:
        return {IDC_CHECK};
    case ConnectionControl::SelfTest:
        return {IDC_SELFTEST};
    case ConnectionControl::RunManager:
        return {IDC_RUNMANAGER};
    case ConnectionControl::Editor:
        return {IDC_EDITOR};
    }
    return {};
}

// The session names the lists by their control ids.
static_assert(static_cast<int>(ConnectionList::Port) == IDC_PORT &&
              static_cast<int>(ConnectionList::BaudRate) == IDC_BAUDRATE &&
              static_cast<int>(ConnectionList::DataBits) == IDC_DATABITS &&
              static_cast<int>(ConnectionList::Parity) == IDC_PARITY &&
              static_cast<int>(ConnectionList::StopBits) == IDC_STOPBITS &&
              static_cast<int>(ConnectionList::FlowControl) == IDC_FLOWCONTROL);

int ListId(ConnectionList list) {
    return static_cast<int>(list);
}

std::array<int, 4> AddressOf(HWND dialog) {
    DWORD address = 0;
    SendDlgItemMessageA(dialog, IDC_IPADDRESS, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    return {FIRST_IPADDRESS(address), SECOND_IPADDRESS(address), THIRD_IPADDRESS(address),
            FOURTH_IPADDRESS(address)};
}

// The masks keep a part within its own byte. 300 becomes 44; unmasked, its extra bit would be
// added to the part before it.
void SetAddress(HWND dialog, const std::array<int, 4>& a) {
    SendDlgItemMessageA(
        dialog, IDC_IPADDRESS, IPM_SETADDRESS, 0,
        static_cast<LPARAM>(MAKEIPADDRESS(a[0] & 0xFF, a[1] & 0xFF, a[2] & 0xFF, a[3] & 0xFF)));
}

} // namespace

ConnectionWindow::ConnectionWindow(std::string launchText, RegistryReader& registry, PortTakeover* takeover,
                                   std::function<std::vector<UsbLink>()> discoverUsb)
    : launchText_(std::move(launchText)), registry_(registry), takeover_(takeover),
      discoverUsb_(std::move(discoverUsb)), link_(LinkContext{&pauser_}), icon_(ProgramIcon(false)),
      smallIcon_(ProgramIcon(true)) {
    if (!discoverUsb_) discoverUsb_ = [] { return DiscoverUsbPrinters(stdout); };
}

ConnectionWindow::~ConnectionWindow() {
    GiveEverythingBack();
}

// Without a session, as when the dialog did not open, the takeover is undone directly. This can
// run at WM_ENDSESSION and again in the destructor, so both branches have to bear a second call.
void ConnectionWindow::GiveEverythingBack() {
    if (session_)
        session_->GiveEverythingBack();
    else if (takeover_)
        takeover_->RestoreAll();
}

void ConnectionWindow::Run() {
    RunModal(IDD_CONNECTION, nullptr, &ConnectionWindow::Procedure, this);
}

INT_PTR CALLBACK ConnectionWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<ConnectionWindow*>(lParam);
        // Stored before OnInitDialog runs, because setting up the controls can send messages back
        // to this procedure, which needs the pointer to handle them.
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
        // FALSE leaves the other system commands, such as moving or closing the window, to
        // Windows.
        return self->OnSysCommand(wParam) ? TRUE : FALSE;
    // Also sent with wParam 0 when the ending was called off; the program then goes on and keeps
    // what it holds.
    case WM_ENDSESSION:
        // The session ends and the process with it, without the destructor: the line and the
        // printers held off the port are given back now.
        if (wParam) self->GiveEverythingBack();
        return TRUE;
    case WM_PAINT:
        return self->OnPaint() ? TRUE : FALSE;
    // One of the few messages whose answer a dialog procedure returns directly.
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
    COMBOBOXINFO parity{};
    parity.cbSize = sizeof parity;
    if (GetComboBoxInfo(GetDlgItem(window_, IDC_PARITY), &parity) && parity.hwndItem &&
        GetDlgCtrlID(parity.hwndItem) == IDC_CHECK)
        SetWindowLongPtrA(parity.hwndItem, GWLP_ID, IDC_PARITYEDIT);
    if (HMENU menu = GetSystemMenu(window_, FALSE)) {
        char about[128] = {};
        if (LoadStringA(GetModuleHandleA(nullptr), IDS_ABOUT, about, sizeof about) > 0) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(menu, MF_STRING, IDM_ABOUT, about);
        }
    }
    SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    ConnectionEnvironment environment;
    environment.messages = &messages_;
    environment.pauser = &pauser_;
    environment.serialDevices = PresentSerialDevices;
    environment.discoverUsb = discoverUsb_;
    environment.takeover = takeover_;
    environment.launchLink = [this](const std::string& text, std::string* problem) {
        return LinkForRegistryLaunch(text, registry_, problem);
    };
    ConnectionView& view = *this;
    session_ = std::make_unique<ConnectionSession>(view, link_, std::move(environment));
    session_->Start(launchText_);
}

void ConnectionWindow::OnCommand(int id, int code) {
    switch (id) {
    case IDC_CHECK:
        if (code == BN_CLICKED) session_->CheckCommunication();
        return;
    case IDC_SELFTEST:
        if (code == BN_CLICKED) session_->SelfTest();
        return;
    case IDC_RUNMANAGER:
        if (code == BN_CLICKED) RunManager();
        return;
    case IDC_EDITOR:
        if (code == BN_CLICKED) OpenCommandEditor();
        return;
    case IDC_SEARCHNETWORK:
        if (code == BN_CLICKED) SearchNetwork();
        return;
    case IDC_SERIAL:
    case IDC_PARALLEL:
    case IDC_USB:
    case IDC_ETHERNET:
        if (code != BN_CLICKED) return;
        for (size_t i = 0; i < kInterfaceIds.size(); ++i)
            if (kInterfaceIds[i] == id) session_->ChooseInterface(kInterfaceButtons[i]);
        return;
    case IDC_PORT:
    case IDC_BAUDRATE:
    case IDC_DATABITS:
    case IDC_PARITY:
    case IDC_STOPBITS:
    case IDC_FLOWCONTROL:
        if (code == CBN_SELCHANGE) session_->ListChosen();
        return;
    case IDCANCEL:
        EndDialog(window_, IDCANCEL);
        return;
    default:
        return;
    }
}

bool ConnectionWindow::OnSysCommand(WPARAM command) {
    // Windows uses the low four bits of the command for itself, so they are masked off. IDM_ABOUT
    // must have them clear, or it would not match.
    if ((command & 0xFFF0) != IDM_ABOUT) return false;
    AboutBox::Run(window_);
    return true;
}

// Draws the icon while the window is minimized. Otherwise it returns before BeginPaint, leaving
// the update region for Windows to paint.
bool ConnectionWindow::OnPaint() {
    if (!IsIconic(window_)) return false;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    SendMessageA(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(window_, &client);
    // The 1 rounds an odd remainder up: a width of 35 with a 32-pixel icon gives (3 + 1) / 2 = 2.
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    EndPaint(window_, &paint);
    return true;
}

void ConnectionWindow::ShowInterface(std::optional<InterfaceType> choice) {
    int id = 0;
    for (size_t i = 0; i < kInterfaceIds.size(); ++i)
        if (choice == kInterfaceButtons[i]) id = kInterfaceIds[i];
    CheckRadioButton(window_, IDC_SERIAL, IDC_ETHERNET, id);
}

std::optional<InterfaceType> ConnectionWindow::ReadInterface() const {
    for (size_t i = 0; i < kInterfaceIds.size(); ++i)
        if (IsDlgButtonChecked(window_, kInterfaceIds[i]) == BST_CHECKED) return kInterfaceButtons[i];
    return std::nullopt;
}

void ConnectionWindow::FillList(ConnectionList list, const std::vector<std::string>& texts) {
    FillCombo(window_, ListId(list), texts);
}

void ConnectionWindow::SelectEntry(ConnectionList list, int index) {
    SelectCombo(window_, ListId(list), index);
}

int ConnectionWindow::SelectedEntry(ConnectionList list) const {
    return ReadCombo(window_, ListId(list)).index;
}

void ConnectionWindow::ShowTcpPort(int32_t port) {
    // TRUE makes the number signed again after the cast, so -1 is shown as -1 and not as
    // 4294967295.
    SetDlgItemInt(window_, IDC_TCPPORT, static_cast<UINT>(port), TRUE);
}

// Handed on as text, which leaves it to the caller to deal with an empty or malformed entry.
std::string ConnectionWindow::ReadTcpPort() const {
    return ControlText(window_, IDC_TCPPORT);
}

void ConnectionWindow::ShowAddress(const std::array<int, 4>& address) {
    SetAddress(window_, address);
}

std::array<int, 4> ConnectionWindow::ReadAddress() const {
    return AddressOf(window_);
}

void ConnectionWindow::Enable(ConnectionControl control, bool enable) {
    for (int id : IdsOf(control))
        EnableControl(window_, id, enable);
}

bool ConnectionWindow::HasFocus(ConnectionControl control) const {
    const HWND focus = GetFocus();
    if (!focus) return false;
    for (int id : IdsOf(control)) {
        const HWND item = GetDlgItem(window_, id);
        // The IP address control's focus is in one of its fields.
        if (focus == item || IsChild(item, focus)) return true;
    }
    return false;
}

void ConnectionWindow::Focus(ConnectionControl control) {
    const std::vector<int> ids = IdsOf(control);
    if (ids.empty()) return;
    // As the dialog manager moves it, so that the default-button frame goes along.
    SendMessageA(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window_, ids.front())), TRUE);
}

void ConnectionWindow::RunManager() {
    StatusWindow status(link_);
    status.Run(window_);
}

void ConnectionWindow::SearchNetwork() {
    SearchBoxes boxes(window_);
    // The namespace is needed, as the bare name would find this method itself.
    tarnwell::SearchNetwork(*session_, boxes, messages_);
}

// A new editor with a new session each time, working on the link the window already has.
void ConnectionWindow::OpenCommandEditor() {
    CommandTestEditor editor(link_);
    editor.Run(window_);
}

} // namespace tarnwell::win
