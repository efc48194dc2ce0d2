#include "ConnectionWindow.h"
#include "CommandTestEditor.h"
#include "IpAddressEdit.h"
#include "SimServer.h"
#include "system/PortTakeover.h"
#include "system/SystemPrinters.h"
#include "StatusWindow.h"

#include "GuiFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

using namespace tarnwell;
using namespace tarnwell::gui;
using namespace tarnwell::testing;

namespace {

struct Window {
    explicit Window(QString launch = {}, std::vector<std::string> usb = {}) {
        services.messages = &view;
        services.pauser = &pauser;
        services.transports = printer.Factory();
        services.discoverUsb = [usb] { return usb; };
        services.serialDevices = [] { return std::vector<std::string>{}; };
        window = std::make_unique<ConnectionWindow>(launch, services);
        window->show();
    }
    QComboBox* combo(int id) { return Control<QComboBox>(window.get(), id); }
    QAbstractButton* button(int id) { return Control<QAbstractButton>(window.get(), id); }
    bool enabled(int id) { return Control(window.get(), id)->isEnabled(); }
    // A click on the button's own text (a radio button takes clicks only there).
    void click(int id) {
        QAbstractButton* b = button(id);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(std::min(12, b->width() / 2), b->height() / 2));
    }
    int checkedInterface() {
        for (int i = 0; i < 4; ++i)
            if (button(1018 + i)->isChecked()) return i;
        return -1;
    }
    QStringList selections() {
        QStringList s;
        for (int id : {1022, 1024, 1025, 1026, 1027, 1031}) s << combo(id)->currentText();
        return s;
    }
    void expectConnected(bool connected) {
        QCOMPARE(enabled(1001), !connected);
        QCOMPARE(enabled(1023), connected);
        QCOMPARE(enabled(1030), connected);
        QCOMPARE(enabled(1033), connected);
        QCOMPARE(window->linkOpen(), connected);
    }

    InProcessPrinter printer;
    RecordingView view;
    RecordingPauser pauser;
    ConnectionServices services;
    std::unique_ptr<ConnectionWindow> window;
};

// A spooler with a few queues, recording what is done to them.
struct FakePrinters final : SystemPrinters {
    std::optional<std::string> DeviceUriOf(const std::string& queue) override {
        const auto it = uris.find(queue);
        return it == uris.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::vector<std::pair<std::string, std::string>> QueuesUsing(const std::string& port,
                                                                 const std::string& device) override {
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& [queue, uri] : uris)
            if (uri.find(device) != std::string::npos || uri.find(port) != std::string::npos)
                found.emplace_back(queue, "running");
        return found;
    }
    bool Hold(const std::string& queue) override {
        log.push_back("hold " + queue);
        return true;
    }
    bool Release(const std::string& queue, const std::string& saved) override {
        log.push_back("release " + queue + " " + saved);
        return true;
    }
    std::map<std::string, std::string> uris{{"receipt", "serial:/dev/ttyS1?baud=19200+bits=7+parity=even+stop=2"},
                                            {"kitchen", "serial:/dev/ttyS0?baud=9600"},
                                            {"other", "parallel:/dev/lp1"}};
    std::vector<std::string> log;
};

// Serves the simulated printer on a loopback TCP port.
class LoopbackPrinter {
public:
    LoopbackPrinter() : server_(model, options()) {
        std::string error;
        if (!server_.Start(error)) qFatal("%s", error.c_str());
        thread_ = std::thread([this] { server_.Run(stop_, 10); });
    }
    ~LoopbackPrinter() {
        stop_ = true;
        thread_.join();
    }
    int port() const { return server_.tcpPort(); }
    qtxsim::PrinterModel model;

private:
    static qtxsim::ServerOptions options() {
        qtxsim::ServerOptions o;
        o.tcpPort = 0;
        return o;
    }
    qtxsim::SimServer server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

class ConnectionWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startsOnTheSerialInterfaceAtNineThousandSixHundred() {
        Window w;
        QCOMPARE(w.window->windowTitle(), QString("QTX-K510/512 Tarnwell Manager"));
        QCOMPARE(w.checkedInterface(), 0);
        QCOMPARE(w.combo(1022)->count(), 14);
        QCOMPARE(w.combo(1022)->itemText(9), QString("\\\\.\\COM10"));
        QCOMPARE(Entries(w.combo(1024)), QStringList({"2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
        QCOMPARE(w.selections(), QStringList({"COM1", "9600", "8", "None", "1", "Hardware"}));
        QVERIFY(!w.enabled(1028));
        QVERIFY(!w.enabled(1029));
        QCOMPARE(Control<QLineEdit>(w.window.get(), 1029)->text(), QString("0"));
        w.expectConnected(false);
        QVERIFY(w.enabled(2));
        QVERIFY(w.button(1001)->property("default").toBool());
    }

    void serialAgainShows19200AndKeepsTheOtherSelections() {
        Window w;
        w.combo(1025)->setCurrentIndex(1);
        w.combo(1026)->setCurrentIndex(2);
        w.click(1018);
        QCOMPARE(w.selections(), QStringList({"COM1", "19200", "7", "Even", "1", "Hardware"}));
    }

    void parallelAndEthernetLists() {
        Window w;
        w.click(1019);
        QCOMPARE(Entries(w.combo(1022)), QStringList({"LPT1", "LPT2", "LPT3"}));
        QCOMPARE(w.combo(1022)->currentText(), QString("LPT1"));
        for (int id : {1024, 1025, 1026, 1027, 1031}) QVERIFY(!w.enabled(id));
        QCOMPARE(w.combo(1024)->currentText(), QString("9600")); // disabled lists keep their selections
        w.click(1021);
        QCOMPARE(w.combo(1022)->count(), 0);
        QVERIFY(!w.enabled(1022));
        QVERIFY(w.enabled(1028));
        QVERIFY(w.enabled(1029));
        w.click(1018);
        QVERIFY(w.enabled(1022));
        QVERIFY(!w.enabled(1028));
    }

    void usbWithoutAPrinterFallsBackToSerial() {
        Window w;
        w.combo(1024)->setCurrentIndex(5);
        w.click(1020);
        QCOMPARE(w.view.messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(w.view.messages[0].text),
                 QString("Printer is not connected by USB.\nPlease, turn on the printer!!"));
        QCOMPARE(QString::fromStdString(w.view.messages[0].caption), QString("Information"));
        QVERIFY(w.view.messages[0].icon == MessageIcon::Information);
        QCOMPARE(w.checkedInterface(), 0);
        QCOMPARE(w.selections(), QStringList({"COM1", "9600", "8", "None", "1", "Hardware"}));
    }

    void usbWithTwoPrinters() {
        Window w({}, {"K512:/dev/usb/lp0", "K510:/dev/usb/lp1"});
        w.click(1020);
        QVERIFY(w.view.messages.empty());
        QCOMPARE(w.checkedInterface(), 2);
        QCOMPARE(Entries(w.combo(1022)), QStringList({"K512:/dev/usb/lp0", "K510:/dev/usb/lp1"}));
        QCOMPARE(w.combo(1022)->currentIndex(), 0);
        QVERIFY(!w.enabled(1024));
    }

    void checkCommunicationOverLoopbackTcp() {
        LoopbackPrinter printer;
        Window w;
        w.window.reset();
        w.services.transports = {}; // the real network link
        w.window = std::make_unique<ConnectionWindow>(QString(), w.services);
        w.window->show();
        w.click(1021);
        Control<IpAddressEdit>(w.window.get(), 1028)->setAddress({127, 0, 0, 1});
        Control<QLineEdit>(w.window.get(), 1029)->setText(QString::number(printer.port()));
        w.click(1001);
        QCOMPARE(w.view.MessageTexts(), std::vector<std::string>{"Printer is connected."});
        w.expectConnected(true);
        QCOMPARE(w.window->fields().interfaceChoice, 3);
    }

    void eachFailureOfTheCheckShowsItsMessage() {
        struct Case {
            const char* fault;
            bool refuseOpen;
            const char* message;
        };
        const std::vector<Case> cases{
            {"version:silent", false, "This F/W version is not supported!!!\n Please update printer F/W!!"},
            {"maker:text=kestran", false, "This printer don't match our company name."},
            {"model:text=QTX-K510 ", false, "The connected printer has different Model name."},
            {nullptr, true, "Can't open port and Printer is disconnected"},
        };
        for (const auto& c : cases) {
            Window w;
            std::string error;
            if (c.fault) QVERIFY(qtxsim::ParseFault(c.fault, w.printer.model.faults, error));
            w.printer.refuseOpen = c.refuseOpen;
            w.click(1001);
            QCOMPARE(w.view.MessageTexts(), std::vector<std::string>{c.message});
            w.expectConnected(false);
        }
        Window ethernet;
        ethernet.click(1021);
        ethernet.click(1001); // port number 0 matches no interface
        QCOMPARE(ethernet.view.MessageTexts(), std::vector<std::string>{"Port Configuration Set Error!"});
        Window typo;
        typo.click(1021);
        Control<QLineEdit>(typo.window.get(), 1029)->setText("91x");
        typo.click(1001);
        QCOMPARE(typo.view.MessageTexts(),
                 (std::vector<std::string>{"Please enter an integer.", "Port Configuration Set Error!"}));
    }

    void aSettingChangedByTheUserDropsTheLinkButTheAddressDoesNot() {
        Window w;
        w.click(1001);
        w.expectConnected(true);
        Control<QLineEdit>(w.window.get(), 1029)->setText("9100");
        Control<IpAddressEdit>(w.window.get(), 1028)->setAddress({10, 0, 0, 1});
        w.expectConnected(true);
        emit w.combo(1024)->activated(4);
        w.expectConnected(false);
        QVERIFY(w.printer.wire->closed);
        w.click(1001);
        w.expectConnected(true);
        w.click(1021); // another interface drops it too
        w.expectConnected(false);
    }

    void selfTestSendsTheTestPrintAndHoldsTheLaunchButtons() {
        Window w;
        w.click(1001);
        w.printer.model.ClearLogs();
        w.pauser.waits.clear();
        bool heldDuringWait = false;
        w.pauser.onPause = [&](std::chrono::milliseconds d) {
            if (d.count() == 4300) heldDuringWait = !w.enabled(1030) && !w.enabled(1033) && w.enabled(1023);
        };
        w.click(1023);
        QVERIFY(heldDuringWait);
        QCOMPARE(w.pauser.waits, std::vector<int>{4300});
        QCOMPARE(w.printer.Events(), std::vector<std::string>{"test-print 1 2"});
        QVERIFY(w.enabled(1030));
        QVERIFY(w.enabled(1033));
        QVERIFY(!w.enabled(1001));
    }

    void enterChecksAndEscapeEnds() {
        Window w;
        QTest::keyClick(w.window.get(), Qt::Key_Return);
        QCOMPARE(w.view.MessageTexts(), std::vector<std::string>{"Printer is connected."});
        QSignalSpy rejected(w.window.get(), &QDialog::rejected);
        QTest::keyClick(w.window.get(), Qt::Key_Escape);
        QCOMPARE(rejected.count(), 1);
    }

    void everyPressLaunchesAFreshWindow() {
        Window w;
        std::vector<QString> editorTexts;
        std::vector<int> statusTypes;
        w.window.reset();
        w.services.launched = [&](QDialog* d) {
            if (auto* editor = qobject_cast<CommandTestEditor*>(d)) {
                editorTexts.push_back(editor->commandText());
                editor->edit()->setPlainText("1b 40");
            } else if (auto* status = qobject_cast<StatusWindow*>(d)) {
                statusTypes.push_back(static_cast<int>(status->session().interfaceType()));
                status->session().table().Pin(5, 1) = PinOn; // must not be there the next time
                QCOMPARE(status->session().table().Pin(5, 2), 0);
            }
            QTimer::singleShot(0, d, &QDialog::reject);
        };
        w.window = std::make_unique<ConnectionWindow>(QString(), w.services);
        w.window->show();
        w.click(1001);
        w.click(1033);
        w.click(1033);
        w.click(1030);
        w.click(1030);
        QCOMPARE(editorTexts, (std::vector<QString>{"", ""}));
        QCOMPARE(statusTypes, (std::vector<int>{0, 0}));
        w.expectConnected(true);
    }

    void aboutBoxFromTheWindow() {
        Window w;
        int shown = 0;
        w.window.reset();
        w.services.launched = [&](QDialog* d) {
            ++shown;
            QCOMPARE(d->windowTitle(), QString("About Tarnwell"));
            QVERIFY(!d->findChildren<QLabel*>().isEmpty());
            bool hasVersion = false;
            for (QLabel* l : d->findChildren<QLabel*>()) hasVersion |= l->text() == "Tarnwell Version 3.1.0d";
            QVERIFY(hasVersion);
            QTimer::singleShot(0, d, &QDialog::accept);
        };
        w.window = std::make_unique<ConnectionWindow>(QString(), w.services);
        w.window->show();
        QTest::mouseClick(w.window->findChild<QPushButton*>("aboutButton"), Qt::LeftButton);
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        QTest::keyClick(w.window.get(), Qt::Key_F1);
        QCOMPARE(shown, 2);
    }

    void aDeviceUriOnTheCommandLinePreselectsTheLink() {
        Window net("socket://127.0.0.1:9100");
        QCOMPARE(net.checkedInterface(), 3);
        QCOMPARE(Control<IpAddressEdit>(net.window.get(), 1028)->address(), (std::array<int, 4>{127, 0, 0, 1}));
        QCOMPARE(Control<QLineEdit>(net.window.get(), 1029)->text(), QString("9100"));
        Window serial("serial:/dev/ttyS1?baud=19200+bits=7+parity=even+stop=2");
        QCOMPARE(serial.checkedInterface(), 0);
        QCOMPARE(serial.selections(), QStringList({"COM2", "19200", "7", "Even", "2", "Hardware"}));
        Window parallel("parallel:/dev/lp0");
        QCOMPARE(parallel.checkedInterface(), 1);
        QCOMPARE(parallel.combo(1022)->currentText(), QString("LPT1"));
        Window com12("serial:/dev/ttyS11");
        QCOMPARE(com12.combo(1022)->currentText(), QString("\\\\.\\COM12"));
    }

    void aQueueNameOnTheCommandLinePreselectsItsLink() {
        FakePrinters printers;
        Window w;
        w.window.reset();
        w.services.systemPrinters = &printers;
        w.window = std::make_unique<ConnectionWindow>("receipt", w.services);
        QCOMPARE(w.checkedInterface(), 0);
        QCOMPARE(w.selections(), QStringList({"COM2", "19200", "7", "Even", "2", "Hardware"}));
        w.click(1018); // "SERIAL" again shows the printer's settings, then selects the first port
        QCOMPARE(w.selections(), QStringList({"COM1", "19200", "7", "Even", "2", "Hardware"}));
        w.window = std::make_unique<ConnectionWindow>("no-such-queue", w.services);
        QCOMPARE(w.selections(), QStringList({"COM1", "9600", "8", "None", "1", "Hardware"}));
        QVERIFY(w.view.messages.empty());
    }

    void theQueuesOnThePortAreHeldAndGivenBackAfterTheLinkCloses() {
        FakePrinters printers;
        QTemporaryDir records;
        PortTakeover takeover(printers, records.path().toStdString());
        Window w;
        w.window.reset();
        w.services.takeover = &takeover;
        w.window = std::make_unique<ConnectionWindow>(QString(), w.services);
        w.click(1001); // COM1
        QCOMPARE(printers.log, std::vector<std::string>{"hold kitchen"});
        QCOMPARE(w.window->savedPorts(), (std::map<std::string, std::string>{{"kitchen", "running"}}));
        w.click(1021); // Ethernet moves no queue
        Control<IpAddressEdit>(w.window.get(), 1028)->setAddress({127, 0, 0, 1});
        Control<QLineEdit>(w.window.get(), 1029)->setText("9100");
        w.click(1001);
        QCOMPARE(printers.log.size(), size_t(1));
        QVERIFY(!w.printer.wire->closed || w.window->linkOpen());
        w.window.reset();
        QCOMPARE(printers.log, (std::vector<std::string>{"hold kitchen", "release kitchen running"}));
        QVERIFY(w.printer.wire->closed); // the link was closed first

        Window untouched;
        untouched.window.reset(); // exit without a check changes nothing
        QCOMPARE(printers.log.size(), size_t(2));
    }
};

TARNWELL_GUI_TEST_MAIN(ConnectionWindowTest)
#include "ConnectionWindowTest.moc"
