/*
 * Shows the connection settings and passes what the user does on to a ConnectionSession, which
 * works back on the window through the ConnectionView methods (fill a list, read the address,
 * enable a group of controls). The constructor fills in missing services, builds the controls and
 * then creates and starts the session, in that order. The window owns the link, and the status
 * window and the command editor opened from here work on that same link. Those windows run
 * modally, so each opening method returns when its window has closed.
 */
#include "ConnectionWindow.h"

#include "AboutBox.h"
#include "ConnectionWindowIds.h"
#include "IpAddressEdit.h"
#include "NetworkSearch.h"
#include "common/Controls.h"
#include "editor/CommandTestEditor.h"
#include "link/PortNames.h"
#include "link/UsbDiscovery.h"
#include "protocol/Conversations.h"
#include "status/StatusWindow.h"
#include "system/LaunchLink.h"
#include "system/PortTakeover.h"
#include "system/SystemPrinters.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarnwell::gui {

// The window makes its own message sink and pauser just when the services bring none; messages_
// and pauser_ point at whichever applies. Members are initialised in the order the class declares
// them, so services_ has to stay declared ahead of those that read it, and pauser_ ahead of link_.
ConnectionWindow::ConnectionWindow(QString launchText, ConnectionServices services, QWidget* parent)
    : Dialog(parent), services_(std::move(services)),
      ownMessages_(services_.messages ? nullptr : std::make_unique<MessageBoxSink>(this)),
      ownPauser_(services_.pauser ? nullptr : std::make_unique<EventLoopPauser>()),
      messages_(services_.messages ? services_.messages : ownMessages_.get()),
      pauser_(services_.pauser ? services_.pauser : ownPauser_.get()),
      link_(LinkContext{pauser_}, services_.transports) {
    // The defaults must be in place before the environment below copies these functions.
    if (!services_.discoverUsb) services_.discoverUsb = [] { return DiscoverUsbPrinters(stdout); };
    if (!services_.serialDevices) services_.serialDevices = PresentSerialDevices;
    if (!services_.files) services_.files = NativeFileChooser();

    setWindowTitle(QStringLiteral("QTX-K510/512 Tarnwell Manager"));
    BuildControls();

    ConnectionEnvironment environment;
    environment.messages = messages_;
    environment.pauser = pauser_;
    environment.serialDevices = services_.serialDevices;
    environment.discoverUsb = services_.discoverUsb;
    environment.takeover = services_.takeover;
    SystemPrinters* printers = services_.systemPrinters;
    // Captures the pointer by value, since the lambda outlives this constructor. Without a
    // SystemPrinters object the lookup of a queue answers nothing instead of dereferencing null.
    environment.launchLink = [printers](const std::string& text, std::string* problem) {
        return LinkForLaunch(
            text,
            [printers](const std::string& queue) {
                return printers ? printers->DeviceUriOf(queue) : std::nullopt;
            },
            problem);
    };
    ConnectionView& view = *this;
    // BuildControls() has to run before this: the view methods the session may call use the
    // controls without checking that they exist.
    session_ = std::make_unique<ConnectionSession>(view, link_, std::move(environment));
    session_->Start(launchText.toStdString());
    FixSize();
}

// Done in the destructor's body because the link, the services and the controls still exist here;
// they are destroyed after it.
ConnectionWindow::~ConnectionWindow() {
    session_->GiveEverythingBack();
}

// Empty when no takeover service was supplied.
std::map<std::string, std::string> ConnectionWindow::savedPorts() const {
    return services_.takeover ? services_.takeover->saved() : std::map<std::string, std::string>{};
}

void ConnectionWindow::BuildControls() {
    using namespace connection_ids;
    auto* interfaceBox = new QGroupBox(QStringLiteral("Interface Type"), this);
    auto* interfaceRow = new QHBoxLayout(interfaceBox);
    interfaceGroup_ = new QButtonGroup(this);
    const QStringList names{"SERIAL", "PARALLEL", "USB", "Ethernet"};
    // The index ties four things together: the label, the control id, the button's id in the group
    // and the entry of kInterfaceButtons. A new interface type needs its place in each of them, at
    // the same position.
    for (int i = 0; i < static_cast<int>(kInterfaceButtons.size()); ++i) {
        auto* radio = new QRadioButton(names[i], interfaceBox);
        SetControlId(radio, kIdInterface[i]);
        interfaceGroup_->addButton(radio, i);
        interfaceRow->addWidget(radio);
        const InterfaceType type = kInterfaceButtons[static_cast<size_t>(i)];
        // clicked comes from the user alone; the setChecked() in ShowInterface() does not emit it,
        // so the session is not called back for its own choice. The session does not exist yet
        // here, but the lambda reads session_ only when it runs.
        connect(radio, &QRadioButton::clicked, this, [this, type] { session_->ChooseInterface(type); });
    }

    auto* settingsBox = new QGroupBox(QStringLiteral("Communication Setting"), this);
    auto* form = new QFormLayout(settingsBox);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    std::vector<QComboBox*> lists;
    // Makes one list, adds its labelled row and records it in `lists` for the common width below.
    // Qt sends activated even when the user picks the entry that is already current, so that
    // reaches ListChosen() too.
    auto combo = [&](int id, const QString& label, bool editable = false) {
        auto* c = new QComboBox(settingsBox);
        SetControlId(c, id);
        c->setEditable(editable);
        form->addRow(label, c);
        lists.push_back(c);
        // Only a selection the user makes drops the link; the program's own selections do not.
        connect(c, &QComboBox::activated, this, [this] { session_->ListChosen(); });
        return c;
    };
    port_ = combo(kIdPort, QStringLiteral("Port"));
    baudRate_ = combo(kIdBaudRate, QStringLiteral("Baud Rate"));
    dataBits_ = combo(kIdDataBits, QStringLiteral("Data Bits"));
    parity_ = combo(kIdParity, QStringLiteral("Parity"), true);
    stopBits_ = combo(kIdStopBits, QStringLiteral("Stop Bits"));
    flowControl_ = combo(kIdFlowControl, QStringLiteral("Flow Control"));
    // Typing into the Parity field is not a choice: only an entry taken from the list selects.
    // The list would otherwise select (and report) a matching entry when the typing ends.
    parity_->setInsertPolicy(QComboBox::NoInsert);
    parity_->setCompleter(nullptr);
    // These connections are the combo box's own, made when it became editable. Making the field
    // editable anew or giving it another line edit would bring them back.
    disconnect(parity_->lineEdit(), &QLineEdit::returnPressed, parity_, nullptr);
    disconnect(parity_->lineEdit(), &QLineEdit::editingFinished, parity_, nullptr);

    // Every list is as wide as the widest name it may show: the fixed entries, the serial port
    // names and a typical USB entry; longer device paths open a wider list.
    QStringList widest{Q(TextsOf(BaudRateEntries()))};
    widest << Q(SerialPortNames()) << Q(ParallelPortNames()) << QStringLiteral("K512:/dev/usb/lp0");
    widest << Q(TextsOf(DataBitsEntries())) << Q(TextsOf(ParityEntries())) << Q(TextsOf(StopBitsEntries()))
           << Q(TextsOf(FlowControlEntries()));
    int width = 0;
    // Two passes, because the common width is known only after the last list has been measured.
    for (QComboBox* c : lists)
        width = std::max(width, ComboWidthFor(c, widest));
    for (QComboBox* c : lists)
        c->setFixedWidth(width);

    ipAddress_ = new IpAddressEdit(settingsBox);
    SetControlId(ipAddress_, kIdIpAddress);
    search_ = AddButton(QStringLiteral("Search..."), kIdSearchNetwork, settingsBox);
    search_->setToolTip(QStringLiteral("Find the printers on the network of this address"));
    connect(search_, &QPushButton::clicked, this, &ConnectionWindow::SearchNetwork);
    auto* ipRow = new QHBoxLayout;
    ipRow->setSpacing(6);
    ipRow->addWidget(ipAddress_);
    ipRow->addWidget(search_);
    form->addRow(QStringLiteral("IP"), ipRow);
    tcpPortEdit_ = new QLineEdit(settingsBox);
    SetControlId(tcpPortEdit_, kIdTcpPort);
    // Room for seven digits and a margin of 16 pixels. This limits what is visible, not what can
    // be typed.
    tcpPortEdit_->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    form->addRow(QStringLiteral("Port "), tcpPortEdit_);

    check_ = AddButton(QStringLiteral("Check Communication"), kIdCheckCommunication);
    setDefaultButton(check_);
    selfTest_ = AddButton(QStringLiteral("Self Test"), kIdSelfTest);
    runManager_ = AddButton(QStringLiteral("Run Manager"), kIdRunManager);
    editor_ = AddButton(QStringLiteral("Command Test Editor"), kIdCommandTestEditor);
    exit_ = AddButton(QStringLiteral("Exit"), kIdExit);
    // These start disabled and stay so until Enable() turns them on.
    selfTest_->setEnabled(false);
    runManager_->setEnabled(false);
    editor_->setEnabled(false);
    connect(check_, &QPushButton::clicked, this, [this] { session_->CheckCommunication(); });
    connect(selfTest_, &QPushButton::clicked, this, [this] { session_->SelfTest(); });
    connect(runManager_, &QPushButton::clicked, this, &ConnectionWindow::RunManager);
    connect(editor_, &QPushButton::clicked, this, &ConnectionWindow::OpenCommandEditor);
    connect(exit_, &QPushButton::clicked, this, &ConnectionWindow::reject);

    // The desktop's window menu cannot be extended from here; the About entry sits with the buttons
    // instead, reachable by mouse, by Alt+A and by F1.
    auto* about = new QPushButton(QStringLiteral("&About Tarnwell..."), this);
    about->setObjectName(QStringLiteral("aboutButton"));
    // Buttons in a dialog are auto-default, so with the focus on it this one would otherwise take
    // the Enter key from Check Communication.
    about->setAutoDefault(false);
    connect(about, &QPushButton::clicked, this, &ConnectionWindow::ShowAbout);
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, &ConnectionWindow::ShowAbout);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {check_, selfTest_, runManager_, editor_})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(about);
    buttons->addWidget(exit_);

    auto* left = new QVBoxLayout;
    left->addWidget(interfaceBox);
    left->addWidget(settingsBox);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addSpacing(4);
    layout->addLayout(buttons);
}

// The session names the lists by their control ids.
static_assert(static_cast<int>(ConnectionList::Port) == connection_ids::kIdPort &&
              static_cast<int>(ConnectionList::BaudRate) == connection_ids::kIdBaudRate &&
              static_cast<int>(ConnectionList::DataBits) == connection_ids::kIdDataBits &&
              static_cast<int>(ConnectionList::Parity) == connection_ids::kIdParity &&
              static_cast<int>(ConnectionList::StopBits) == connection_ids::kIdStopBits &&
              static_cast<int>(ConnectionList::FlowControl) == connection_ids::kIdFlowControl);

// Works because the enum's values are the control ids given in BuildControls(). The callers use
// the result unchecked, so each ConnectionList value needs a list with its id.
QComboBox* ConnectionWindow::List(ConnectionList list) const {
    return FindControl<QComboBox>(this, static_cast<int>(list));
}

// With no choice nothing matches, and the button checked before stays checked.
void ConnectionWindow::ShowInterface(std::optional<InterfaceType> choice) {
    for (size_t i = 0; i < kInterfaceButtons.size(); ++i)
        if (choice == kInterfaceButtons[i]) interfaceGroup_->button(static_cast<int>(i))->setChecked(true);
}

std::optional<InterfaceType> ConnectionWindow::ReadInterface() const {
    // Qt answers -1 when no button is checked, which becomes nullopt; button 2 gives
    // kInterfaceButtons[2].
    const int checked = interfaceGroup_->checkedId();
    if (checked < 0 || static_cast<size_t>(checked) >= kInterfaceButtons.size()) return std::nullopt;
    return kInterfaceButtons[static_cast<size_t>(checked)];
}

void ConnectionWindow::FillList(ConnectionList list, const std::vector<std::string>& texts) {
    QComboBox* combo = List(list);
    {
        // Clearing and refilling move the current index, to -1 and then to the first entry; the
        // blocker keeps those changes from being signalled. Its scope ends before the popup is
        // widened.
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItems(Q(texts));
    }
    if (list == ConnectionList::Port) WidenPopupToEntries(combo);
}

void ConnectionWindow::SelectEntry(ConnectionList list, int index) {
    SelectQuietly(List(list), index);
}

int ConnectionWindow::SelectedEntry(ConnectionList list) const {
    // -1 when nothing is selected. Text typed into the Parity field does not count, since typing
    // leaves the index alone.
    return List(list)->currentIndex();
}

void ConnectionWindow::ShowTcpPort(int32_t port) {
    tcpPortEdit_->setText(QString::number(port));
}

std::string ConnectionWindow::ReadTcpPort() const {
    // The text as typed, which may be empty or no number; the caller has to check it.
    return tcpPortEdit_->text().toStdString();
}

void ConnectionWindow::ShowAddress(const std::array<int, 4>& address) {
    ipAddress_->setAddress(address);
}

std::array<int, 4> ConnectionWindow::ReadAddress() const {
    return ipAddress_->address();
}

// The one place that says which widgets form a group; Enable(), HasFocus() and Focus() all go
// through it. The order matters, as Focus() takes the first: Network puts the focus on the
// address, SerialLists on the baud rate. A value outside the enum gives an empty group, on which
// the three do nothing or answer false.
std::vector<QWidget*> ConnectionWindow::Widgets(ConnectionControl control) const {
    switch (control) {
    case ConnectionControl::Port:
        return {port_};
    case ConnectionControl::SerialLists:
        return {baudRate_, dataBits_, parity_, stopBits_, flowControl_};
    case ConnectionControl::Network:
        return {ipAddress_, tcpPortEdit_, search_};
    case ConnectionControl::Check:
        return {check_};
    case ConnectionControl::SelfTest:
        return {selfTest_};
    case ConnectionControl::RunManager:
        return {runManager_};
    case ConnectionControl::Editor:
        return {editor_};
    }
    return {};
}

void ConnectionWindow::Enable(ConnectionControl control, bool enable) {
    for (QWidget* w : Widgets(control))
        w->setEnabled(enable);
}

bool ConnectionWindow::HasFocus(ConnectionControl control) const {
    const QWidget* focus = focusWidget();
    if (!focus) return false;
    // The focus may sit on a part inside a control, so descendants count as well as the widget
    // itself.
    for (const QWidget* w : Widgets(control))
        if (w == focus || w->isAncestorOf(focus)) return true;
    return false;
}

void ConnectionWindow::Focus(ConnectionControl control) {
    const std::vector<QWidget*> widgets = Widgets(control);
    if (!widgets.empty()) widgets.front()->setFocus(Qt::OtherFocusReason);
}

void ConnectionWindow::RunManager() {
    StatusServices s;
    // Handed on from services_ and not from messages_, so it is null when none was supplied. The
    // sink this window makes for itself is tied to this window as its parent.
    s.messages = services_.messages;
    s.pauser = services_.pauser;
    s.files = services_.files;
    StatusWindow window(link_, s, this);
    // Must come before exec(), which does not return until the window closes. The pointer is good
    // only until this method ends, since the window lives on the stack.
    if (services_.launched) services_.launched(&window);
    window.exec();
}

void ConnectionWindow::OpenCommandEditor() {
    EditorServices s;
    s.messages = services_.messages;
    s.files = services_.files;
    CommandTestEditor editor(link_, s, this);
    if (services_.launched) services_.launched(&editor);
    editor.exec();
}

void ConnectionWindow::ShowAbout() {
    AboutBox about(this);
    if (services_.launched) services_.launched(&about);
    about.exec();
}

void ConnectionWindow::SearchNetwork() {
    SearchBoxes boxes(this, services_.launched);
    // The qualification is needed: inside the class the plain name finds this method and not the
    // free function. The search gets messages_, which is set whether or not a sink was supplied.
    tarnwell::SearchNetwork(*session_, boxes, *messages_);
}

} // namespace tarnwell::gui
