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
namespace {

std::vector<std::string> EntriesOf(const QComboBox* combo) {
    std::vector<std::string> entries;
    for (int i = 0; i < combo->count(); ++i) entries.push_back(combo->itemText(i).toStdString());
    return entries;
}

ListReading Reading(const QComboBox* combo) {
    return {combo->currentIndex(), combo->currentIndex() >= 0 ? combo->currentText().toStdString() : std::string{}};
}

} // namespace

ConnectionWindow::ConnectionWindow(QString launchText, ConnectionServices services, QWidget* parent)
    : Dialog(parent),
      services_(std::move(services)),
      ownMessages_(services_.messages ? nullptr : std::make_unique<MessageBoxSink>(this)),
      ownPauser_(services_.pauser ? nullptr : std::make_unique<EventLoopPauser>()),
      messages_(services_.messages ? services_.messages : ownMessages_.get()),
      pauser_(services_.pauser ? services_.pauser : ownPauser_.get()), launchText_(std::move(launchText)),
      link_(LinkContext{pauser_}, services_.transports) {
    if (!services_.discoverUsb) services_.discoverUsb = [] { return DiscoverUsbPrinters(stdout); };
    if (!services_.serialDevices) services_.serialDevices = PresentSerialDevices;
    if (!services_.files) services_.files = NativeFileChooser();

    setWindowTitle(QStringLiteral("QTX-K510/512 Tarnwell Manager"));
    BuildControls();

    // Start-up: serial at 9600, 8 bits, no parity, one stop bit, hardware flow control.
    UpdateData(false);
    SetupInterface(0);
    SelectQuietly(port_, 0);
    SelectDefaultLine();
    if (!launchText_.isEmpty()) ApplyLaunchText();
    FixSize();
}

ConnectionWindow::~ConnectionWindow() {
    if (linkOpen_) {
        link_.Close();
        linkOpen_ = false;
    }
    RestorePrinters();
}

std::map<std::string, std::string> ConnectionWindow::savedPorts() const {
    return services_.takeover ? services_.takeover->saved() : std::map<std::string, std::string>{};
}

void ConnectionWindow::BuildControls() {
    using namespace connection_ids;
    auto* interfaceBox = new QGroupBox(QStringLiteral("Interface Type"), this);
    auto* interfaceRow = new QHBoxLayout(interfaceBox);
    interfaceGroup_ = new QButtonGroup(this);
    const QStringList names{"SERIAL", "PARALLEL", "USB", "Ethernet"};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(names[i], interfaceBox);
        SetControlId(radio, kIdInterface[i]);
        interfaceGroup_->addButton(radio, i);
        interfaceRow->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, i] { ChooseInterface(i); });
    }

    auto* settingsBox = new QGroupBox(QStringLiteral("Communication Setting"), this);
    auto* form = new QFormLayout(settingsBox);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    std::vector<QComboBox*> lists;
    auto combo = [&](int id, const QString& label, const QStringList& entries, bool editable = false) {
        auto* c = new QComboBox(settingsBox);
        SetControlId(c, id);
        c->setEditable(editable);
        c->addItems(entries);
        form->addRow(label, c);
        lists.push_back(c);
        // Only a selection the user makes drops the link; the program's own selections do not.
        connect(c, &QComboBox::activated, this, [this] { DropLink(); });
        return c;
    };
    port_ = combo(kIdPort, QStringLiteral("Port"), {});
    baudRate_ = combo(kIdBaudRate, QStringLiteral("Baud Rate"), {});
    dataBits_ = combo(kIdDataBits, QStringLiteral("Data Bits"), Q(DataBitsEntries()));
    parity_ = combo(kIdParity, QStringLiteral("Parity"), Q(ParityEntries()), true);
    stopBits_ = combo(kIdStopBits, QStringLiteral("Stop Bits"), Q(StopBitsEntries()));
    flowControl_ = combo(kIdFlowControl, QStringLiteral("Flow Control"), Q(FlowControlEntries()));
    // Typing into the Parity field is not a choice: only an entry taken from the list selects.
    // The list would otherwise select (and report) a matching entry when the typing ends.
    parity_->setInsertPolicy(QComboBox::NoInsert);
    parity_->setCompleter(nullptr);
    disconnect(parity_->lineEdit(), &QLineEdit::returnPressed, parity_, nullptr);
    disconnect(parity_->lineEdit(), &QLineEdit::editingFinished, parity_, nullptr);

    // Every list is as wide as the widest name it may show: the fixed entries, the serial port
    // names and a typical USB entry; longer device paths open a wider list.
    QStringList widest{Q(BaudRateEntries())};
    widest << Q(SerialPortNames()) << Q(ParallelPortNames()) << QStringLiteral("K512:/dev/usb/lp0");
    for (QComboBox* c : lists)
        for (int i = 0; i < c->count(); ++i) widest << c->itemText(i);
    int width = 0;
    for (QComboBox* c : lists) width = std::max(width, ComboWidthFor(c, widest));
    for (QComboBox* c : lists) c->setFixedWidth(width);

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
    tcpPortEdit_->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    form->addRow(QStringLiteral("Port "), tcpPortEdit_);

    check_ = AddButton(QStringLiteral("Check Communication"), kIdCheckCommunication);
    setDefaultButton(check_);
    selfTest_ = AddButton(QStringLiteral("Self Test"), kIdSelfTest);
    runManager_ = AddButton(QStringLiteral("Run Manager"), kIdRunManager);
    editor_ = AddButton(QStringLiteral("Command Test Editor"), kIdCommandTestEditor);
    exit_ = AddButton(QStringLiteral("Exit"), kIdExit);
    selfTest_->setEnabled(false);
    runManager_->setEnabled(false);
    editor_->setEnabled(false);
    connect(check_, &QPushButton::clicked, this, &ConnectionWindow::CheckCommunication);
    connect(selfTest_, &QPushButton::clicked, this, &ConnectionWindow::SelfTest);
    connect(runManager_, &QPushButton::clicked, this, &ConnectionWindow::RunManager);
    connect(editor_, &QPushButton::clicked, this, &ConnectionWindow::OpenCommandEditor);
    connect(exit_, &QPushButton::clicked, this, &ConnectionWindow::reject);

    // The desktop's window menu cannot be extended from here; the About entry sits with the buttons
    // instead, reachable by mouse, by Alt+A and by F1.
    auto* about = new QPushButton(QStringLiteral("&About Tarnwell..."), this);
    about->setObjectName(QStringLiteral("aboutButton"));
    about->setAutoDefault(false);
    connect(about, &QPushButton::clicked, this, &ConnectionWindow::ShowAbout);
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, &ConnectionWindow::ShowAbout);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {check_, selfTest_, runManager_, editor_}) buttons->addWidget(b);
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

// 9600 bits per second, 8 data bits, no parity, one stop bit, hardware flow control.
void ConnectionWindow::SelectDefaultLine() {
    SelectQuietly(baudRate_, kStartupBaudEntry);
    SelectQuietly(dataBits_, 0);
    SelectQuietly(parity_, 0);
    SelectQuietly(stopBits_, 0);
    SelectQuietly(flowControl_, 0);
}

void ConnectionWindow::UpdateData(bool fromControls) {
    if (!fromControls) {
        if (QAbstractButton* b = interfaceGroup_->button(fields_.interfaceChoice)) b->setChecked(true);
        tcpPortEdit_->setText(QString::number(fields_.tcpPort));
        return;
    }
    fields_.interfaceChoice = interfaceGroup_->checkedId();
    if (const auto port = IntegerFromText(tcpPortEdit_->text().toStdString())) fields_.tcpPort = *port;
    else messages_->ShowMessage(MessageFor(MessageId::NotAnInteger));
}

void ConnectionWindow::SetupInterface(int type) {
    const InterfaceSetup setup = SetupForInterface(type, services_.serialDevices(), services_.discoverUsb);
    if (setup.usbFellBack) messages_->ShowMessage(MessageFor(MessageId::NoUsbPrinter));
    {
        const QSignalBlocker quiet(port_);
        port_->clear();
        port_->addItems(Q(setup.portEntries));
    }
    WidenPopupToEntries(port_);
    if (setup.refillBaudRates) {
        {
            const QSignalBlocker quiet(baudRate_);
            baudRate_->clear();
            baudRate_->addItems(Q(BaudRateEntries()));
        }
        SelectQuietly(baudRate_, kSerialBaudEntry);
    }
    port_->setEnabled(setup.portEnabled);
    for (QWidget* w : std::initializer_list<QWidget*>{baudRate_, dataBits_, parity_, stopBits_, flowControl_})
        w->setEnabled(setup.serialListsEnabled);
    for (QWidget* w : std::initializer_list<QWidget*>{ipAddress_, tcpPortEdit_, search_})
        w->setEnabled(setup.networkEnabled);
    usbFellBack_ = setup.usbFellBack;
    if (setup.usb) {
        if (setup.usbFellBack) {
            fields_.interfaceChoice = 0;
            if (!launchText_.isEmpty()) ShowPrinterSettings();
            SelectDefaultLine();
        }
        // The first printer, or the one a launch for a print queue names by its serial number.
        const bool launched = !launchText_.isEmpty() && !setup.usbFellBack;
        SelectQuietly(port_, launched ? UsbEntryFor(fields_.portName, setup.portEntries) : 0);
        UpdateData(false);
        return;
    }
    if (!launchText_.isEmpty()) ShowPrinterSettings();
}

void ConnectionWindow::EnableLaunchButtons(bool enable) {
    selfTest_->setEnabled(enable);
    runManager_->setEnabled(enable);
    editor_->setEnabled(enable);
}

void ConnectionWindow::DropLink() {
    if (!linkOpen_) return;
    link_.Close();
    EnableLaunchButtons(false);
    check_->setEnabled(true);
    linkOpen_ = false;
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
    if (type == 0 || type == 1) SelectQuietly(port_, 0);
}

void ConnectionWindow::ReadControls() {
    UpdateData(true);
    ReadSettingsLists({Reading(port_), Reading(baudRate_), Reading(dataBits_), Reading(parity_), Reading(stopBits_),
                       Reading(flowControl_)},
                      fields_);
}

void ConnectionWindow::CheckCommunication() {
    if (linkOpen_) return;
    UpdateData(true);
    if (fields_.interfaceChoice != 3) ReadControls();
    const LinkSettings settings = LinkSettingsFromFields(fields_, FormatDottedAddress(ipAddress_->address()));
    if (HoldsSystemQueues(settings)) TakeOverPrinters();
    const auto style = static_cast<InterfaceType>(fields_.interfaceChoice);
    if (!tarnwell::CheckCommunication(link_, settings, style, *pauser_, *messages_)) return;
    linkOpen_ = true;
    EnableLaunchButtons(true);
    check_->setEnabled(false);
}

void ConnectionWindow::SelfTest() {
    tarnwell::SelfTest(link_, *pauser_, [this](bool enable) {
        runManager_->setEnabled(enable);
        editor_->setEnabled(enable);
    });
}

void ConnectionWindow::RunManager() {
    StatusServices s;
    s.messages = services_.messages;
    s.pauser = services_.pauser;
    s.files = services_.files;
    StatusWindow window(link_, static_cast<InterfaceType>(fields_.interfaceChoice), s);
    if (services_.launched) services_.launched(&window);
    window.exec();
}

void ConnectionWindow::OpenCommandEditor() {
    EditorServices s;
    s.messages = services_.messages;
    s.files = services_.files;
    CommandTestEditor editor(link_, fields_.interfaceChoice, s);
    if (services_.launched) services_.launched(&editor);
    editor.exec();
}

void ConnectionWindow::ShowAbout() {
    AboutBox about(this);
    if (services_.launched) services_.launched(&about);
    about.exec();
}

void ConnectionWindow::SearchNetwork() {
    bool ok = false;
    const int port = tcpPortEdit_->text().trimmed().toInt(&ok);
    if (!ok) {
        messages_->ShowMessage(MessageFor(MessageId::NotAnInteger));
        return;
    }
    const std::string address = FormatDottedAddress(ipAddress_->address());
    std::string why;
    const auto range = ParseNetworkRange(address + "/24:" + std::to_string(port), &why);
    if (!range) {
        messages_->ShowMessage({why, "Warning", MessageIcon::Warning, {}});
        return;
    }
    // A printer serves one connection at a time: ours would keep it from answering the search.
    DropLink();
    SearchProgress progress(Q(range->Text()), this);
    progress.show();
    if (services_.launched) services_.launched(&progress);
    const DiscoveryResult found = DiscoverNetworkPrinters(*range, &progress);
    progress.done(QDialog::Accepted);
    if (found.cancelled) return;
    if (found.printers.empty()) {
        messages_->ShowMessage(MessageWith(MessageId::NoNetworkPrinter, range->Text()));
        return;
    }
    size_t chosen = 0;
    if (found.printers.size() > 1) {
        PrinterChooser chooser(found.printers, this);
        if (services_.launched) services_.launched(&chooser);
        if (chooser.exec() != QDialog::Accepted || chooser.chosen() < 0) return;
        chosen = static_cast<size_t>(chooser.chosen());
    }
    const FoundPrinter& printer = found.printers[chosen];
    ipAddress_->setAddress(SplitDottedAddress(AddressText(printer.address)));
    fields_.tcpPort = static_cast<int>(printer.tcpPort);
    tcpPortEdit_->setText(QString::number(printer.tcpPort));
}

void ConnectionWindow::ApplyLaunchText() {
    std::string problem;
    fields_ = FieldsForLaunch(
        launchText_.toStdString(),
        [this](const std::string& queue) {
            return services_.systemPrinters ? services_.systemPrinters->DeviceUriOf(queue) : std::nullopt;
        },
        &problem);
    SetupInterface(fields_.interfaceChoice);
    UpdateData(false);
    if (!problem.empty()) messages_->ShowMessage({problem, "Warning", MessageIcon::Warning, {}});
}

void ConnectionWindow::ShowPrinterSettings() {
    const Preselection p = PreselectionFor(fields_, EntriesOf(port_), EntriesOf(baudRate_));
    if (p.setUpSerial) {
        SetupInterface(0);
        SelectQuietly(port_, 0);
        SelectDefaultLine();
        return;
    }
    auto select = [](QComboBox* combo, const std::optional<int>& index) {
        if (index) SelectQuietly(combo, *index);
    };
    select(port_, p.port);
    select(baudRate_, p.baudRate);
    select(dataBits_, p.dataBits);
    select(parity_, p.parity);
    select(stopBits_, p.stopBits);
    select(flowControl_, p.flowControl);
    if (p.address) ipAddress_->setAddress(*p.address);
    if (p.tcpPort) fields_.tcpPort = *p.tcpPort;
}

void ConnectionWindow::TakeOverPrinters() {
    if (services_.takeover) services_.takeover->TakeOver(fields_.portName, DevicePathForPort(fields_.portName));
}

void ConnectionWindow::RestorePrinters() {
    if (services_.takeover) services_.takeover->RestoreAll();
}

} // namespace tarnwell::gui
