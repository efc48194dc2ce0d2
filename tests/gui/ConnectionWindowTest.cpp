/*
 * Drives a ConnectionWindow the way a user would, with real widgets and simulated clicks and keys,
 * and checks the fields, the messages and what reaches the printer. A test usually builds a Window
 * helper, which wires the services to recorders and an in-process printer, then clicks controls by
 * id and reads back the recorded messages, pauses and printer events. Where real sockets matter,
 * helper servers run simulated, silent or foreign printers on loopback addresses, each with its
 * own thread or full listen queue. Services are put in place before the window that uses them is
 * constructed, so tests that change them destroy the window first and make a new one. Modal
 * dialogs are driven from timers, because the click that opens one does not return until it
 * closes.
 */
#include "ConnectionWindow.h"
#include "AboutBox.h"
#include "CommandTestEditor.h"
#include "ConnectionWindowIds.h"
#include "IpAddressEdit.h"
#include "NetworkSearch.h"
#include "SimServer.h"
#include "StatusWindow.h"
#include "link/DeviceUri.h"
#include "link/HostAddress.h"
#include "link/NetPort.h"
#include "system/PortTakeover.h"
#include "system/SystemPrinters.h"

#include "GuiFixture.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tarnwell;
using namespace tarnwell::gui;
using namespace tarnwell::testing;
using namespace tarnwell::gui::connection_ids;

namespace {

// The window under test together with what it depends on. The order of the members matters:
// `window` comes last and so is destroyed first, while the printer, the recorders and the services
// that point to them still exist.
struct Window {
    explicit Window(QString launch = {}, std::vector<std::string> usb = {}) {
        services.messages = &view;
        services.pauser = &pauser;
        services.transports = printer.Factory();
        // The printers attached, as the search finds them ("K512:/dev/usb/lp0", "K512:1-6?serial=0001").
        services.discoverUsb = [usb] {
            std::vector<UsbLink> found;
            // Both dereferences count on the entry being the part of a valid USB device URI after
            // "usb:". "K512:/dev/usb/lp0", for example, is parsed as "usb:K512:/dev/usb/lp0" and
            // must come back as a UsbLink.
            for (const std::string& entry : usb)
                found.push_back(*ParseDeviceUri("usb:" + entry)->link.as<UsbLink>());
            return found;
        };
        // No serial device is reported, yet the Port list still holds its 14 COM names: the tests
        // rely on that list not depending on what is attached.
        services.serialDevices = [] { return std::vector<std::string>{}; };
        window = std::make_unique<ConnectionWindow>(launch, services);
        window->show();
    }
    // The window made again, with the real links instead of the printer in process.
    void UseRealLinks() {
        // The old window goes before the services change. The new one starts without a launch text
        // and with fresh fields, so call this before setting an interface, address or port.
        window.reset();
        services.transports = {};
        window = std::make_unique<ConnectionWindow>(QString(), services);
        window->show();
    }
    QComboBox* combo(int id) { return Control<QComboBox>(window.get(), id); }
    QAbstractButton* button(int id) { return Control<QAbstractButton>(window.get(), id); }
    bool enabled(int id) { return Control(window.get(), id)->isEnabled(); }
    // A click on the button's own text (a radio button takes clicks only there).
    void click(int id) {
        // The point is 12 pixels from the left edge, or the middle of a button narrower than 24
        // pixels: width 100 gives x = 12, width 16 gives x = 8. The vertical position is half the
        // height.
        QAbstractButton* b = button(id);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(std::min(12, b->width() / 2), b->height() / 2));
    }
    // Gives the index into kIdInterface of the checked radio button: 0 serial, 1 parallel, 2 USB,
    // 3 Ethernet. The result is -1 when none is checked, which no expected value in these tests
    // equals.
    int checkedInterface() {
        for (int i = 0; i < 4; ++i)
            if (button(kIdInterface[i])->isChecked()) return i;
        return -1;
    }
    // The order is fixed as port, baud rate, data bits, parity, stop bits, flow control, and the
    // expected lists in the tests follow it. Disabled lists are read as well, since they keep
    // their selection.
    QStringList selections() {
        QStringList s;
        for (int id : {kIdPort, kIdBaudRate, kIdDataBits, kIdParity, kIdStopBits, kIdFlowControl})
            s << combo(id)->currentText();
        return s;
    }
    // Connected and not connected are exact opposites here: Check Communication is enabled just
    // while no link is open, and the three launch buttons just while one is. A failing QCOMPARE
    // returns from this helper only, so the calling test is marked as failed but runs on.
    void expectConnected(bool connected) {
        QCOMPARE(enabled(kIdCheckCommunication), !connected);
        QCOMPARE(enabled(kIdSelfTest), connected);
        QCOMPARE(enabled(kIdRunManager), connected);
        QCOMPARE(enabled(kIdCommandTestEditor), connected);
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
    // An unknown queue name gives nullopt, which is how a launch text such as "no-such-queue"
    // turns out to name no printer.
    std::optional<std::string> DeviceUriOf(const std::string& queue) override {
        const auto it = uris.find(queue);
        return it == uris.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // A queue counts as using the link when its URI contains the link's device text, so the line
    // settings after the path do not hinder the match: a check on COM1 finds "kitchen" at
    // /dev/ttyS0. The state "running" reported here is the text expected back in Release.
    std::vector<std::pair<std::string, std::string>> QueuesUsing(const LinkSettings& link) override {
        std::vector<std::pair<std::string, std::string>> found;
        const std::string device = LinkTargetText(link);
        for (const auto& [queue, uri] : uris)
            if (uri.find(device) != std::string::npos) found.emplace_back(queue, "running");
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
    // Tests may add or replace entries before the window is built. "receipt" has line settings
    // that differ from the window's defaults in baud rate, data bits, parity and stop bits, so a
    // preselection that ignored one of them shows.
    std::map<std::string, std::string> uris{
        {"receipt", "serial:/dev/ttyS1?baud=19200+bits=7+parity=even+stop=2"},
        {"kitchen", "serial:/dev/ttyS0?baud=9600"},
        {"other", "parallel:/dev/lp1"}};
    std::vector<std::string> log;
};

// Serves the simulated printer on a loopback TCP port.
class LoopbackPrinter {
  public:
    // The server is started on the calling thread, so the port is bound and known before the
    // constructor returns. Only then does the thread begin to serve it.
    LoopbackPrinter() : server_(model, options()) {
        std::string error;
        if (!server_.Start(error)) qFatal("%s", error.c_str());
        thread_ = std::thread([this] { server_.Run(stop_, 10); });
    }
    // The flag has to be set before the join, since Run is what ends the thread. Joining here also
    // keeps the thread from using the server and model after they are destroyed.
    ~LoopbackPrinter() {
        stop_ = true;
        thread_.join();
    }
    int port() const { return server_.tcpPort(); }
    qtxsim::PrinterModel model;

  private:
    static qtxsim::ServerOptions options() {
        qtxsim::ServerOptions o;
        // Port 0 lets the system pick a free port, so runs side by side do not collide. Tests read
        // the real number from port().
        o.tcpPort = 0;
        return o;
    }
    qtxsim::SimServer server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A simulated printer on a loopback address and port of its own choosing (0: any free port).
class PrinterAt {
  public:
    // Failure to start is left in `ok` instead of ending the program, because a port asked for by
    // number can already be taken. The caller has to check `ok` before relying on the printer.
    PrinterAt(const std::string& address, int port, const std::string& model = "QTX-K512")
        : server_(model_, Options(address, port)) {
        // The model name is set before Start and before the thread exists, so the serving thread
        // does not see it change.
        model_.identity.model = model;
        std::string error;
        ok = server_.Start(error);
        if (ok) thread_ = std::thread([this] { server_.Run(stop_, 10); });
    }
    ~PrinterAt() {
        stop_ = true;
        // The thread was started only if the server did, and joining a thread that never ran would
        // throw.
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return server_.tcpPort(); }
    bool ok = false;

  private:
    static qtxsim::ServerOptions Options(const std::string& address, int port) {
        qtxsim::ServerOptions o;
        o.tcpPort = port;
        o.bindAddress = address;
        return o;
    }
    // The model is declared before the server because the server's constructor takes it. Members
    // are destroyed in reverse, so the server also goes first.
    qtxsim::PrinterModel model_;
    qtxsim::SimServer server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// An address that takes no connection: its listen queue is full and nobody takes from it, so new
// connections wait as for a host that is switched off.
class SilentAddress {
  public:
    explicit SilentAddress(const char* address) {
        // The zeroed structure leaves the port at 0, so bind picks a free one. getsockname then
        // writes the chosen port back into the same structure, which is used again for the
        // filler's connect.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t len = sizeof a;
        ok = ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
             ::listen(listener_, 0) == 0 &&
             ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0;
        port = ntohs(a.sin_port);
        // On Linux a backlog of 0 still leaves room for one waiting connection. The filler takes
        // that place and stays open for the object's lifetime, so later attempts get neither an
        // acceptance nor a refusal.
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok = ok && ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~SilentAddress() {
        ::close(filler_);
        ::close(listener_);
    }
    bool ok = false;
    int port = 0;

  private:
    int listener_ = -1, filler_ = -1;
};

// A listener that is no printer (an office printer on the same port): it accepts connections one
// after another, keeps what came on each as hexadecimal, and never answers.
class OfficePrinter {
  public:
    // The port is given by the caller, normally that of a simulated printer on another loopback
    // address. The same number can be bound on both because the addresses differ. `ok` tells
    // whether that worked.
    OfficePrinter(const char* address, int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address, &a.sin_addr);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok = ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 8) == 0;
        if (ok) thread_ = std::thread([this] { Serve(); });
    }
    ~OfficePrinter() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    // Takes the lock because the serving thread may be adding bytes at the same time. The copy is
    // made while the lock is still held.
    std::string Received() {
        std::lock_guard guard(lock_);
        return received_;
    }
    bool ok = false;

  private:
    void Serve() {
        int client = -1;
        while (!stop_) {
            // One descriptor is watched at a time: the listener while no client is there,
            // otherwise the client. Further connections wait in the listen queue until the present
            // client closes.
            pollfd p{client >= 0 ? client : listener_, POLLIN, 0};
            // The wait ends after 20 ms at the latest, so the loop looks at `stop_` again even
            // when nobody connects, and the destructor's join is short.
            if (::poll(&p, 1, 20) <= 0) continue;
            if (client < 0) {
                client = ::accept(listener_, nullptr, nullptr);
                continue;
            }
            uint8_t buf[256];
            const ssize_t n = ::read(client, buf, sizeof buf);
            // 0 means the other side closed and a negative value an error. Both end this client,
            // and the next round goes back to the listener.
            if (n <= 0) {
                ::close(client);
                client = -1;
                continue;
            }
            std::lock_guard guard(lock_);
            for (ssize_t i = 0; i < n; ++i) {
                // Room for two digits and the terminating zero, with one to spare. Bytes 0x10 0x04
                // 0x01 become "10 04 01", with a space before each byte except the very first;
                // connections are not told apart.
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02x", buf[i]);
                received_ += (received_.empty() ? "" : " ") + std::string(hex);
            }
        }
        if (client >= 0) ::close(client);
    }
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::string received_;
};

// Calls `seen` for each search box and list of printers that comes up, while the window waits.
class SearchWatch {
  public:
    explicit SearchWatch(std::function<void(QWidget*)> seen) : seen_(std::move(seen)) {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || w->property("seenByTest").toBool()) return;
            if (!qobject_cast<SearchProgress*>(w) && !qobject_cast<PrinterChooser*>(w)) return;
            // The mark is set before the callback runs, since the callback may close the box or
            // process events, and the next tick would otherwise report the same box again. The
            // mark sits on the widget, so of two watches alive together only the first to see a
            // box gets it.
            w->setProperty("seenByTest", true);
            seen_(w);
        });
        timer_.start(5);
    }

  private:
    std::function<void(QWidget*)> seen_;
    QTimer timer_;
};

} // namespace

// Qt Test finds the private slots through the meta-object and runs each one as a test of its own,
// in the order declared. The tests build their windows and helpers as locals, so no state passes
// from one to the next.
class ConnectionWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void startsOnTheSerialInterfaceAtNineThousandSixHundred() {
        Window w;
        QCOMPARE(w.window->windowTitle(), QString("QTX-K510/512 Tarnwell Manager"));
        QCOMPARE(w.checkedInterface(), 0);
        QCOMPARE(w.combo(kIdPort)->count(), 14);
        QCOMPARE(w.combo(kIdPort)->itemText(9), QString("\\\\.\\COM10"));
        QCOMPARE(Entries(w.combo(kIdBaudRate)),
                 QStringList({"2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
        QCOMPARE(w.selections(), QStringList({"COM1", "9600", "8", "None", "1", "Hardware"}));
        QVERIFY(!w.enabled(kIdIpAddress));
        QVERIFY(!w.enabled(kIdTcpPort));
        QCOMPARE(Control<QLineEdit>(w.window.get(), kIdTcpPort)->text(), QString("0"));
        w.expectConnected(false);
        QVERIFY(w.enabled(kIdExit));
        QVERIFY(w.button(kIdCheckCommunication)->property("default").toBool());
    }

    // Index 1 of the data bits is "7" and index 2 of the parity is "Even". Clicking SERIAL when it
    // is already selected changes the baud rate from 9600 to 19200 and must leave those two as
    // they were set.
    void serialAgainShows19200AndKeepsTheOtherSelections() {
        Window w;
        w.combo(kIdDataBits)->setCurrentIndex(1);
        w.combo(kIdParity)->setCurrentIndex(2);
        w.click(kIdSerial);
        QCOMPARE(w.selections(), QStringList({"COM1", "19200", "7", "Even", "1", "Hardware"}));
    }

    void parallelAndEthernetLists() {
        Window w;
        w.click(kIdParallel);
        QCOMPARE(Entries(w.combo(kIdPort)), QStringList({"LPT1", "LPT2", "LPT3"}));
        QCOMPARE(w.combo(kIdPort)->currentText(), QString("LPT1"));
        for (int id : {kIdBaudRate, kIdDataBits, kIdParity, kIdStopBits, kIdFlowControl})
            QVERIFY(!w.enabled(id));
        QCOMPARE(w.combo(kIdBaudRate)->currentText(),
                 QString("9600")); // disabled lists keep their selections
        w.click(kIdEthernet);
        QCOMPARE(w.combo(kIdPort)->count(), 0);
        QVERIFY(!w.enabled(kIdPort));
        QVERIFY(w.enabled(kIdIpAddress));
        QVERIFY(w.enabled(kIdTcpPort));
        w.click(kIdSerial);
        QVERIFY(w.enabled(kIdPort));
        QVERIFY(!w.enabled(kIdIpAddress));
    }

    void usbWithoutAPrinterFallsBackToSerial() {
        Window w;
        // Index 5 is 57600. After the fallback the baud rate is 9600 again, neither this choice
        // nor the 19200 that a click on SERIAL gives, so the fallback goes back to the starting
        // selections.
        w.combo(kIdBaudRate)->setCurrentIndex(5);
        w.click(kIdUsb);
        QCOMPARE(w.view.messages.size(), size_t(1));
        QCOMPARE(QString::fromStdString(w.view.messages[0].text),
                 QString("Printer is not connected by USB.\nPlease, turn on the printer!!"));
        QCOMPARE(QString::fromStdString(w.view.messages[0].caption), QString("Information"));
        QVERIFY(w.view.messages[0].icon == MessageIcon::Information);
        QCOMPARE(w.checkedInterface(), 0);
        QCOMPARE(w.selections(), QStringList({"COM1", "9600", "8", "None", "1", "Hardware"}));
    }

    // USB with no printer found, from serial and from Ethernet: the message comes over the settings
    // already disabled (and an empty Port list), not over the interface before; then serial.
    void usbWithoutAPrinterDisablesTheSettingsBeforeTheMessage() {
        for (int before : {kIdSerial, kIdEthernet}) {
            Window w;
            // The starting values cannot pass: if the message never came, the list would still
            // hold "no message" and the count would be -1, and both comparisons below would fail.
            QStringList enabledMeanwhile{"no message"};
            int portsMeanwhile = -1;
            // Runs at the moment the window reports its message, so it sees the controls as they
            // stand behind the message and not as they are after the fallback to serial.
            w.view.onMessage = [&] {
                enabledMeanwhile.clear();
                for (int id : {kIdBaudRate, kIdDataBits, kIdParity, kIdStopBits, kIdFlowControl, kIdIpAddress,
                               kIdTcpPort, kIdSearchNetwork})
                    if (w.enabled(id)) enabledMeanwhile << QString::number(id);
                portsMeanwhile = w.combo(kIdPort)->count();
            };
            w.click(before);
            QVERIFY(w.view.messages.empty());
            w.click(kIdUsb);
            QCOMPARE(
                w.view.MessageTexts(),
                std::vector<std::string>{"Printer is not connected by USB.\nPlease, turn on the printer!!"});
            QCOMPARE(enabledMeanwhile, QStringList());
            QCOMPARE(portsMeanwhile, 0);
            QCOMPARE(w.checkedInterface(), 0);
            QVERIFY(w.enabled(kIdBaudRate));
            QVERIFY(!w.enabled(kIdIpAddress));
        }
    }

    void usbWithTwoPrinters() {
        Window w({}, {"K512:/dev/usb/lp0", "K510:/dev/usb/lp1"});
        w.click(kIdUsb);
        QVERIFY(w.view.messages.empty());
        QCOMPARE(w.checkedInterface(), 2);
        QCOMPARE(Entries(w.combo(kIdPort)), QStringList({"K512:/dev/usb/lp0", "K510:/dev/usb/lp1"}));
        QCOMPARE(w.combo(kIdPort)->currentIndex(), 0);
        QVERIFY(!w.enabled(kIdBaudRate));
    }

    void checkCommunicationOverLoopbackTcp() {
        // The printer is declared before the window, so the window and its open connection are
        // gone before the server's thread is stopped.
        LoopbackPrinter printer;
        Window w;
        w.UseRealLinks();
        w.click(kIdEthernet);
        Control<IpAddressEdit>(w.window.get(), kIdIpAddress)->setAddress({127, 0, 0, 1});
        Control<QLineEdit>(w.window.get(), kIdTcpPort)->setText(QString::number(printer.port()));
        w.click(kIdCheckCommunication);
        QCOMPARE(w.view.MessageTexts(), std::vector<std::string>{"Printer is connected."});
        w.expectConnected(true);
        QCOMPARE(w.window->fields().interface, std::optional<InterfaceType>(InterfaceType::Ethernet));
    }

    // "Search..." finds the printer on the network of the address typed and fills its address in;
    // the search box shows its progress while the window keeps handling events.
    void searchFillsTheAddressOfThePrinterFound() {
        PrinterAt printer("127.0.0.2", 0);
        QVERIFY(printer.ok);
        // Another printer on the same port is sent only the status query, which prints nothing.
        OfficePrinter office("127.0.0.7", printer.port());
        QVERIFY(office.ok);
        Window w;
        w.UseRealLinks();
        QVERIFY(!w.enabled(kIdSearchNetwork)); // serial: there is no network to search
        w.click(kIdEthernet);
        QVERIFY(w.enabled(kIdSearchNetwork));
        QCOMPARE(w.button(kIdSearchNetwork)->text(), QString("Search..."));
        auto* ip = Control<IpAddressEdit>(w.window.get(), kIdIpAddress);
        ip->setAddress({127, 0, 0, 77});
        Control<QLineEdit>(w.window.get(), kIdTcpPort)->setText(QString::number(printer.port()));
        int boxes = 0;
        SearchWatch watch([&](QWidget* box) {
            ++boxes;
            QVERIFY(qobject_cast<SearchProgress*>(box));
            QVERIFY(Control<QProgressBar>(box, search_ids::kIdProgress)->isVisible());
            QVERIFY(Control<QPushButton>(box, search_ids::kIdCancel)->isEnabled());
        });
        w.click(kIdSearchNetwork);
        QCOMPARE(boxes, 1); // one search box and no list: one printer answered
        QCOMPARE(ip->address(), (std::array<int, 4>{127, 0, 0, 2}));
        // Exactly these three bytes: a listener that does not answer the status query is asked
        // nothing more, so an ordinary printer on the same port gets no data that it could print.
        QCOMPARE(office.Received(), std::string("10 04 01"));
        QCOMPARE(Control<QLineEdit>(w.window.get(), kIdTcpPort)->text(), QString::number(printer.port()));
        QVERIFY(w.view.messages.empty());
        QVERIFY(!QApplication::activeModalWidget());
        // The address found is the printer's.
        w.click(kIdCheckCommunication);
        QCOMPARE(w.view.MessageTexts(), std::vector<std::string>{"Printer is connected."});
        w.expectConnected(true);
    }

    void severalPrintersAreOfferedToChooseFrom() {
        std::unique_ptr<PrinterAt> first, second;
        // The second printer needs the very port that the system gave the first, and some other
        // program may hold it at 127.0.0.4. Each round starts over with a new port, for at most
        // five rounds.
        for (int attempt = 0; attempt < 5 && !(second && second->ok); ++attempt) {
            first = std::make_unique<PrinterAt>("127.0.0.3", 0);
            second = std::make_unique<PrinterAt>("127.0.0.4", first->port(), "QTX-K510");
        }
        QVERIFY(first->ok && second->ok);
        const QString port = QString::number(first->port());
        // UseRealLinks is not called here, yet both printers are found: the search makes its own
        // network connections and does not go through the in-process printer's transport.
        Window w;
        w.click(kIdEthernet);
        auto* ip = Control<IpAddressEdit>(w.window.get(), kIdIpAddress);
        ip->setAddress({127, 0, 0, 200});
        Control<QLineEdit>(w.window.get(), kIdTcpPort)->setText(port);
        QStringList offered;
        {
            // The watch reports the search box as well, which is passed over here. The inner block
            // ends this watch before the second one starts, so that the two do not compete for the
            // same boxes.
            SearchWatch watch([&](QWidget* box) {
                auto* chooser = qobject_cast<PrinterChooser*>(box);
                if (!chooser) return;
                auto* list = Control<QListWidget>(chooser, search_ids::kIdFoundList);
                for (int i = 0; i < list->count(); ++i)
                    offered << list->item(i)->text();
                QVERIFY(FitsSmallScreen(chooser));
                // Row 1 is the second printer, 127.0.0.4. Taking the entry that is not first shows
                // that the selection is used and not simply the first printer found.
                list->setCurrentRow(1);
                Control<QPushButton>(chooser, search_ids::kIdOk)->click();
            });
            w.click(kIdSearchNetwork);
        }
        QCOMPARE(offered, (QStringList{"127.0.0.3:" + port + "   QTX-K512   V1.02 Rev.A",
                                       "127.0.0.4:" + port + "   QTX-K510   V1.02 Rev.A"}));
        QCOMPARE(ip->address(), (std::array<int, 4>{127, 0, 0, 4}));

        // Cancel in the list keeps the address as it was.
        ip->setAddress({127, 0, 0, 200});
        SearchWatch cancel([&](QWidget* box) {
            if (auto* chooser = qobject_cast<PrinterChooser*>(box))
                Control<QPushButton>(chooser, search_ids::kIdCancel)->click();
        });
        w.click(kIdSearchNetwork);
        QCOMPARE(ip->address(), (std::array<int, 4>{127, 0, 0, 200}));
    }

    // Cancel ends the search at once, though an address still has seconds to answer; nothing changes.
    void cancelStopsTheSearch() {
        // Of the addresses searched, this one neither accepts nor refuses, so it alone can keep
        // the search waiting until the connect limit.
        SilentAddress off("127.0.0.5");
        QVERIFY(off.ok);
        Window w;
        w.click(kIdEthernet);
        auto* ip = Control<IpAddressEdit>(w.window.get(), kIdIpAddress);
        ip->setAddress({127, 0, 0, 5});
        Control<QLineEdit>(w.window.get(), kIdTcpPort)->setText(QString::number(off.port));
        SearchWatch watch([&](QWidget* box) {
            if (qobject_cast<SearchProgress*>(box)) Control<QPushButton>(box, search_ids::kIdCancel)->click();
        });
        QElapsedTimer took;
        took.start();
        w.click(kIdSearchNetwork);
        QVERIFY2(took.elapsed() < NetPort::kConnectLimit.count() / 2,
                 qPrintable(QString::number(took.elapsed())));
        QCOMPARE(ip->address(), (std::array<int, 4>{127, 0, 0, 5}));
        QVERIFY(w.view.messages.empty());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void aSearchThatFindsNothingSaysSo() {
        // A port taken on one address and listened on nowhere: every address refuses at once.
        const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // 0x7F000006 is 127.0.0.6. The socket is bound but not put into listening, so the port
        // number is reserved there while a connection to it is refused.
        a.sin_addr.s_addr = htonl(0x7F000006);
        socklen_t len = sizeof a;
        QVERIFY(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
        QVERIFY(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        struct {
            int port;
        } portHolder{ntohs(a.sin_port)};
        Window w;
        w.click(kIdEthernet);
        Control<IpAddressEdit>(w.window.get(), kIdIpAddress)->setAddress({127, 0, 0, 9});
        Control<QLineEdit>(w.window.get(), kIdTcpPort)->setText(QString::number(portHolder.port));
        SearchWatch watch([](QWidget*) {});
        w.click(kIdSearchNetwork);
        QCOMPARE(w.view.MessageTexts(),
                 std::vector<std::string>{"No supported printer answered on 127.0.0.0/24:" +
                                          std::to_string(portHolder.port) + "."});
        QCOMPARE(w.view.messages[0].caption, std::string("Information"));
        // A port that is no number is refused before anything is tried.
        w.view.messages.clear();
        // The last two characters are capital letters O and not zeros. The single message expected
        // afterwards shows that no search was run, as that would have added a "No supported
        // printer" message.
        Control<QLineEdit>(w.window.get(), kIdTcpPort)->setText("91OO");
        w.click(kIdSearchNetwork);
        QCOMPARE(w.view.MessageTexts(), std::vector<std::string>{"Please enter an integer."});
        ::close(holder);
    }

    // "Search..." while connected: the link is closed and the launch buttons go grey before the
    // search starts (the printer serves one connection at a time), and the printer that was
    // connected is found again.
    void searchWhileConnectedDropsTheLinkFirst() {
        PrinterAt printer("127.0.0.2", 0);
        QVERIFY(printer.ok);
        Window w;
        w.UseRealLinks();
        w.click(kIdEthernet);
        auto* ip = Control<IpAddressEdit>(w.window.get(), kIdIpAddress);
        ip->setAddress({127, 0, 0, 2});
        Control<QLineEdit>(w.window.get(), kIdTcpPort)->setText(QString::number(printer.port()));
        w.click(kIdCheckCommunication);
        QCOMPARE(w.view.MessageTexts(), std::vector<std::string>{"Printer is connected."});
        w.expectConnected(true);
        w.view.messages.clear();
        ip->setAddress({127, 0, 0, 99});
        // Starts with an entry so that the final comparison fails if no search box appeared. Each
        // condition that does not hold during the search adds a text of its own, so a failure
        // names what was wrong.
        QStringList duringSearch{"no search box"};
        SearchWatch watch([&](QWidget* box) {
            if (!qobject_cast<SearchProgress*>(box)) return;
            duringSearch.clear();
            if (w.window->linkOpen()) duringSearch << "link open";
            // A modal box blocks input to the window behind it but does not change what isEnabled
            // reports, so these values are the states that the window itself has set.
            for (int id : {kIdSelfTest, kIdRunManager, kIdCommandTestEditor})
                if (w.enabled(id)) duringSearch << QString::number(id);
            if (!w.enabled(kIdCheckCommunication)) duringSearch << "Check Communication grey";
        });
        w.click(kIdSearchNetwork);
        QCOMPARE(duringSearch, QStringList());
        QCOMPARE(ip->address(), (std::array<int, 4>{127, 0, 0, 2}));
        QVERIFY(w.view.messages.empty());
        w.expectConnected(false);
        w.click(kIdCheckCommunication);
        w.expectConnected(true);
    }

    // Check Communication clicked: once it goes grey the focus is on Run Manager, not on Self Test,
    // so the next Enter opens the status window and prints nothing.
    void afterCheckCommunicationTheFocusIsOnRunManager() {
        Window w;
        std::vector<QString> launched;
        w.window.reset();
        // The hook is handed each dialog that a button launches. It is put in place while no
        // window exists, and the window made below is built with it.
        w.services.launched = [&](QDialog* d) {
            launched.push_back(d->windowTitle());
            // The rejection is queued, so it comes once the dialog's own event loop runs. The
            // dialog is also the timer's context, so nothing is called if it has already been
            // destroyed.
            QTimer::singleShot(0, d, &QDialog::reject);
        };
        w.window = std::make_unique<ConnectionWindow>(QString(), w.services);
        w.window->show();
        w.window->activateWindow();
        // QApplication::focusWidget is null while no window of the program is active, so the focus
        // can be judged only after the window has become active.
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        w.click(kIdCheckCommunication);
        w.expectConnected(true);
        QCOMPARE(QApplication::focusWidget(), Control(w.window.get(), kIdRunManager));
        // Clears what the check itself caused, so that events found after Enter come from the
        // launched window.
        w.printer.model.ClearLogs();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(launched, std::vector<QString>{"Printer Status of QTX-K510/K512"});
        for (const std::string& event : w.printer.Events())
            QVERIFY2(event.rfind("test-print", 0) != 0, event.c_str());
    }

    // Each case gets its own window and printer, because a fault set on the model stays there and
    // messages add up. The first three cases reach an open port and fail on the printer's answers,
    // while the last one does not get the port open.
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
            w.click(kIdCheckCommunication);
            QCOMPARE(w.view.MessageTexts(), std::vector<std::string>{c.message});
            w.expectConnected(false);
        }
        Window ethernet;
        ethernet.click(kIdEthernet);
        ethernet.click(kIdCheckCommunication); // port number 0 matches no interface
        QCOMPARE(ethernet.view.MessageTexts(), std::vector<std::string>{"Port Configuration Set Error!"});
        Window typo;
        typo.click(kIdEthernet);
        Control<QLineEdit>(typo.window.get(), kIdTcpPort)->setText("91x");
        typo.click(kIdCheckCommunication);
        // The order counts: first the complaint about the text, then the one about the
        // configuration, since the check carries on without a usable port number.
        QCOMPARE(typo.view.MessageTexts(),
                 (std::vector<std::string>{"Please enter an integer.", "Port Configuration Set Error!"}));
        // On a serial line the port number is read once as well, and the check goes on with the line.
        Window serialTypo;
        Control<QLineEdit>(serialTypo.window.get(), kIdTcpPort)->setText("91x");
        serialTypo.click(kIdCheckCommunication);
        const auto texts = serialTypo.view.MessageTexts();
        QCOMPARE(std::count(texts.begin(), texts.end(), std::string("Please enter an integer.")), 1);
        serialTypo.expectConnected(true);
    }

    void aSettingChangedByTheUserDropsTheLinkButTheAddressDoesNot() {
        Window w;
        w.click(kIdCheckCommunication);
        w.expectConnected(true);
        Control<QLineEdit>(w.window.get(), kIdTcpPort)->setText("9100");
        Control<IpAddressEdit>(w.window.get(), kIdIpAddress)->setAddress({10, 0, 0, 1});
        w.expectConnected(true);
        // Qt sends `activated` only when a user picks an entry, while setCurrentIndex does not
        // send it. The signal is therefore emitted by hand, and the index shown stays as it was.
        emit w.combo(kIdBaudRate)->activated(4);
        w.expectConnected(false);
        QVERIFY(w.printer.wire->closed);
        w.click(kIdCheckCommunication);
        w.expectConnected(true);
        w.click(kIdEthernet); // another interface drops it too
        w.expectConnected(false);
    }

    void selfTestSendsTheTestPrintAndHoldsTheLaunchButtons() {
        Window w;
        w.click(kIdCheckCommunication);
        w.printer.model.ClearLogs();
        // The check before may have paused too. Emptying the list lets the comparison below prove
        // that the self test pauses exactly once, for 4300 ms.
        w.pauser.waits.clear();
        bool heldDuringWait = false;
        // Called from inside the pause, the only time at which the held buttons can be seen. Run
        // Manager and the editor are disabled then, while Self Test itself stays enabled.
        w.pauser.onPause = [&](std::chrono::milliseconds d) {
            if (d.count() == 4300)
                heldDuringWait =
                    !w.enabled(kIdRunManager) && !w.enabled(kIdCommandTestEditor) && w.enabled(kIdSelfTest);
        };
        w.click(kIdSelfTest);
        QVERIFY(heldDuringWait);
        QCOMPARE(w.pauser.waits, std::vector<int>{4300});
        QCOMPARE(w.printer.Events(), std::vector<std::string>{"test-print 1 2"});
        QVERIFY(w.enabled(kIdRunManager));
        QVERIFY(w.enabled(kIdCommandTestEditor));
        QVERIFY(!w.enabled(kIdCheckCommunication));
    }

    void enterChecksAndEscapeEnds() {
        Window w;
        QTest::keyClick(w.window.get(), Qt::Key_Return);
        QCOMPARE(w.view.MessageTexts(), std::vector<std::string>{"Printer is connected."});
        // Escape in a QDialog ends in reject, so the signal is counted here. The spy is created
        // after the check and sees only what Escape causes.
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
                // Text left in the first editor. The second press must open an empty one, which is
                // why the texts collected are both empty.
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
        w.click(kIdCheckCommunication);
        w.click(kIdCommandTestEditor);
        w.click(kIdCommandTestEditor);
        w.click(kIdRunManager);
        w.click(kIdRunManager);
        QCOMPARE(editorTexts, (std::vector<QString>{"", ""}));
        // 0 is the serial interface, the one on which the check was made. Each status window works
        // with the link already open, and closing it leaves that link open.
        QCOMPARE(statusTypes, (std::vector<int>{0, 0}));
        w.expectConnected(true);
    }

    // The windows the buttons open stand centred on the main window, as its own dialogs do.
    void launchedWindowsOpenCentredOnTheMainWindow() {
        Window w;
        w.window.reset();
        QStringList off;
        int seen = 0;
        w.services.launched = [&](QDialog* d) {
            // Measured from the dialog's event loop, when it has been placed on the screen. `d` is
            // captured by value because the hook's parameter no longer exists when the timer
            // fires.
            QTimer::singleShot(0, d, [&, d] {
                ++seen;
                // Centred, then moved only as far as needed to stay whole on the work area.
                const QRect area = w.window->screen()->availableGeometry();
                const QRect frame = d->frameGeometry();
                const QPoint centre = w.window->frameGeometry().center();
                // QRect::right() is the last pixel inside, so right() + 1 - width is the furthest
                // left edge that still fits. On a work area from 0 to 1365, a frame 400 wide may
                // start at 0 to 966; with the main window centred at x = 150, -50 becomes 0. The
                // max keeps the upper limit from falling below the lower one when the dialog is
                // wider than the area, which std::clamp does not allow.
                const int x = std::clamp(centre.x() - frame.width() / 2, area.left(),
                                         std::max(area.left(), area.right() + 1 - frame.width()));
                const int y = std::clamp(centre.y() - frame.height() / 2, area.top(),
                                         std::max(area.top(), area.bottom() + 1 - frame.height()));
                // A few pixels are allowed for rounding and for window frames. The offset is the
                // sum of the horizontal and vertical differences.
                if ((frame.topLeft() - QPoint(x, y)).manhattanLength() > 4)
                    off << QString("%1 at %2,%3, centred it would be at %4,%5")
                               .arg(d->windowTitle())
                               .arg(frame.x())
                               .arg(frame.y())
                               .arg(x)
                               .arg(y);
                d->reject();
            });
        };
        w.window = std::make_unique<ConnectionWindow>(QString(), w.services);
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        // The main window on the screen's work area.
        const QRect area0 = w.window->screen()->availableGeometry();
        const QPoint middle = area0.center();
        QVERIFY2((w.window->frameGeometry().center() - middle).manhattanLength() <= 4,
                 qPrintable(QString("%1,%2")
                                .arg(w.window->frameGeometry().center().x())
                                .arg(w.window->frameGeometry().center().y())));
        // Moved off the middle, so that a window centred on the screen instead shows.
        w.window->move(area0.topLeft());
        w.click(kIdCheckCommunication);
        w.click(kIdCommandTestEditor);
        w.click(kIdRunManager);
        w.window->ShowAbout();
        // Editor, status window and about box, one each. Without this count an empty `off` could
        // also mean that no dialog was measured.
        QCOMPARE(seen, 3);
        QVERIFY2(off.isEmpty(), qPrintable(off.join("; ")));
    }

    void aboutBoxFromTheWindow() {
        Window w;
        int shown = 0;
        w.window.reset();
        w.services.launched = [&](QDialog* d) {
            ++shown;
            QCOMPARE(d->windowTitle(), QString("About Tarnwell"));
            QVERIFY(HasIcon(d));
            QTimer::singleShot(0, d, &QDialog::accept);
        };
        w.window = std::make_unique<ConnectionWindow>(QString(), w.services);
        w.window->show();
        QTest::mouseClick(w.window->findChild<QPushButton*>("aboutButton"), Qt::LeftButton);
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        QTest::keyClick(w.window.get(), Qt::Key_F1);
        // The dialog opens once from the button and once from F1, and the title and icon are
        // checked both times.
        QCOMPARE(shown, 2);
    }

    // The icon at the left, the two lines of text beside it, OK at the bottom right.
    void theAboutBoxIsASmallDialogWithTheIcon() {
        AboutBox about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        auto* icon = about.findChild<QLabel*>("aboutIcon");
        QVERIFY(icon);
        QVERIFY(!icon->pixmap().isNull());
        QCOMPARE(icon->pixmap().size(), QSize(AboutBox::kIconSize, AboutBox::kIconSize));
        QLabel* version = nullptr;
        QLabel* purpose = nullptr;
        // The two text labels are found by their exact text, so a changed version or wording
        // leaves a pointer null and fails the check that follows.
        for (QLabel* l : about.findChildren<QLabel*>()) {
            if (l->text() == "Tarnwell Version 3.1.0d") version = l;
            if (l->text() == "Configures KESTRAN QTX-K510 and QTX-K512 receipt printers") purpose = l;
        }
        QVERIFY(version && purpose);
        auto* ok = Control<QPushButton>(&about, about_ids::kIdOk);
        QCOMPARE(ok->text(), QString("OK"));
        QVERIFY(ok->isDefault());
        // The geometry checks compare edges and not fixed positions, so another font or style may
        // move things as long as the arrangement holds. OK has to end less than 20 pixels from the
        // right and bottom edges.
        QVERIFY(icon->geometry().right() < version->geometry().left());
        QVERIFY(version->geometry().bottom() <= purpose->geometry().top());
        QVERIFY(purpose->geometry().bottom() < ok->geometry().top());
        QVERIFY(ok->geometry().left() > version->geometry().left());
        QVERIFY(about.width() - ok->geometry().right() < 20);
        QVERIFY(about.height() - ok->geometry().bottom() < 20);
        QVERIFY(about.width() > about.height());
        QVERIFY(about.height() < 200);
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(about.minimumSize(), about.maximumSize());
        QSignalSpy accepted(&about, &QDialog::accepted);
        QTest::keyClick(&about, Qt::Key_Return);
        QCOMPARE(accepted.count(), 1);
    }

    void theWindowHasTheProgramIcon() {
        Window w;
        QVERIFY(HasIcon(w.window.get()));
    }

    // Every entry of every list, written out in full.
    void everyListInFull() {
        const QStringList serial{
            "COM1", "COM2", "COM3",         "COM4",         "COM5",         "COM6",         "COM7",
            "COM8", "COM9", "\\\\.\\COM10", "\\\\.\\COM11", "\\\\.\\COM12", "\\\\.\\COM13", "\\\\.\\COM14"};
        const QStringList parallel{"LPT1", "LPT2", "LPT3"};
        const QStringList baud{"2400", "4800", "9600", "19200", "38400", "57600", "115200"};
        const QStringList dataBits{"8", "7"};
        const QStringList parity{"None", "Odd", "Even"};
        const QStringList stopBits{"1", "1.5", "2"};
        const QStringList flow{"Hardware", "Xon/Xoff"};
        Window w;
        QCOMPARE(Entries(w.combo(kIdPort)), serial);
        QCOMPARE(Entries(w.combo(kIdBaudRate)), baud);
        QCOMPARE(Entries(w.combo(kIdDataBits)), dataBits);
        QCOMPARE(Entries(w.combo(kIdParity)), parity);
        QCOMPARE(Entries(w.combo(kIdStopBits)), stopBits);
        QCOMPARE(Entries(w.combo(kIdFlowControl)), flow);
        // Parity is the one list that accepts typed text, which gives it rules of its own for when
        // a change counts.
        QVERIFY(w.combo(kIdParity)->isEditable());
        for (int id : {kIdPort, kIdBaudRate, kIdDataBits, kIdStopBits, kIdFlowControl})
            QVERIFY(!w.combo(id)->isEditable());
        w.click(kIdParallel);
        QCOMPARE(Entries(w.combo(kIdPort)), parallel);
        w.click(kIdSerial);
        QCOMPARE(Entries(w.combo(kIdPort)), serial);
        QCOMPARE(Entries(w.combo(kIdBaudRate)), baud);
        const QStringList captions{"SERIAL", "PARALLEL", "USB", "Ethernet"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(w.button(kIdInterface[i])->text(), captions[i]);
        const std::vector<std::pair<int, QString>> buttons{{kIdCheckCommunication, "Check Communication"},
                                                           {kIdSelfTest, "Self Test"},
                                                           {kIdRunManager, "Run Manager"},
                                                           {kIdCommandTestEditor, "Command Test Editor"},
                                                           {kIdExit, "Exit"}};
        for (const auto& [id, text] : buttons)
            QCOMPARE(w.button(id)->text(), text);
    }

    // Laid out once for the widest entry, whatever the lists hold later; small enough for a
    // 1366 x 768 screen.
    void theWindowIsCompactAndKeepsItsSize() {
        // Two USB printers are attached so that choosing USB does not end in the fallback to
        // serial, and one of them has a path longer than the other port names.
        Window w({}, {"K512:/dev/usb/lp0", "K510:/dev/usb/lp123456789"});
        const QSize size = w.window->size();
        QVERIFY(FitsSmallScreen(w.window.get()));
        QVERIFY(size.width() < 600);
        QCOMPARE(w.window->minimumSize(), w.window->maximumSize());
        const QPoint exit = w.button(kIdExit)->mapTo(w.window.get(), QPoint(0, 0));
        // The window starts on serial, so in this order each click really changes the interface
        // and refills the Port list. The Exit button stands for the layout: it must stay at the
        // same point in the window.
        for (int id : {kIdParallel, kIdUsb, kIdEthernet, kIdSerial}) {
            w.click(id);
            QCOMPARE(w.window->size(), size);
            QCOMPARE(w.button(kIdExit)->mapTo(w.window.get(), QPoint(0, 0)), exit);
        }
        // A long device path still shows in full when the list is open.
        w.click(kIdUsb);
        // The closed box keeps its width, so the opened list is made wider than the box needs. Its
        // minimum width has to exceed the width of the text itself.
        QVERIFY(w.combo(kIdPort)->view()->minimumWidth() >
                w.combo(kIdPort)->fontMetrics().horizontalAdvance("K510:/dev/usb/lp123456789"));
    }

    void enterPressesTheFocusedButtonElseCheckCommunication() {
        Window w;
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        // On a list, Enter is Check Communication.
        w.combo(kIdBaudRate)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(w.view.MessageTexts(), std::vector<std::string>{"Printer is connected."});
        w.expectConnected(true);
        // On a focused launch button, Enter presses that button.
        int launched = 0;
        auto* editorButton = Control<QPushButton>(w.window.get(), kIdCommandTestEditor);
        // Looks for the editor from within its modal loop, as the key press does not return before
        // the dialog closes. Rejecting it ends that loop, so one opening is counted once.
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            if (auto* d = qobject_cast<CommandTestEditor*>(QApplication::activeModalWidget())) {
                ++launched;
                d->reject();
            }
        });
        poll.start(10);
        editorButton->setFocus();
        QTest::keyClick(editorButton, Qt::Key_Return);
        poll.stop();
        QCOMPARE(launched, 1);
        // On a focused Exit, Enter closes the window and checks nothing.
        w.view.messages.clear();
        // Clicking the interface already selected drops the link as well. With Check Communication
        // enabled again, an Enter that went to the default button instead of Exit would leave a
        // message and open a link.
        w.click(kIdSerial); // not connected: Check Communication is enabled again
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        auto* exit = Control<QPushButton>(w.window.get(), kIdExit);
        exit->setFocus();
        QVERIFY(exit->hasFocus());
        QSignalSpy rejected(w.window.get(), &QDialog::rejected);
        QTest::keyClick(exit, Qt::Key_Return);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(w.view.messages.empty());
        w.expectConnected(false);
    }

    void typingIntoParityKeepsTheLinkUntilAnEntryIsChosen() {
        Window w;
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        w.click(kIdCheckCommunication);
        w.expectConnected(true);
        QComboBox* parity = w.combo(kIdParity);
        parity->setFocus();
        parity->lineEdit()->selectAll();
        // The text typed is a valid entry, the hardest case: even then the current index stays at
        // "None" and the link stays open, because nothing was chosen from the list.
        QTest::keyClicks(parity->lineEdit(), "Odd");
        QCOMPARE(parity->lineEdit()->text(), QString("Odd"));
        QTest::keyClick(parity->lineEdit(), Qt::Key_Return); // Check Communication is disabled: nothing
        w.combo(kIdStopBits)->setFocus();                    // the typing ends
        // Focus changes can need a turn of the event loop, so the condition is tried repeatedly
        // until it holds or times out.
        QTRY_VERIFY(!parity->hasFocus());
        w.expectConnected(true);
        QCOMPARE(parity->currentIndex(), 0);
        QVERIFY(!w.printer.wire->closed);
        // Choosing an entry from the list is a change.
        parity->showPopup();
        // The popup opens on the current entry, index 0, so one step down is "Odd" at index 1.
        // Return chooses it as a user would, and that drops the link.
        QTest::keyClick(parity->view(), Qt::Key_Down);
        QTest::keyClick(parity->view(), Qt::Key_Return);
        QCOMPARE(parity->currentIndex(), 1);
        w.expectConnected(false);
        QVERIFY(w.printer.wire->closed);
        // The parity read for the next check is the entry chosen, not the text typed.
        parity->lineEdit()->setText("Even");
        // ReadControls is called directly to see what a check would use. The field now reads
        // "Even" while the index is still 1, and the index decides.
        w.window->ReadControls();
        QCOMPARE(w.window->fields().parity, Parity::Odd);
    }

    // COM and LPT names count from 1 and the device nodes from 0: /dev/ttyS1 is COM2, /dev/lp0 is
    // LPT1 and /dev/ttyS11 is COM12, shown in the long form.
    void aDeviceUriOnTheCommandLinePreselectsTheLink() {
        Window net("socket://127.0.0.1:9100");
        QCOMPARE(net.checkedInterface(), 3);
        QCOMPARE(Control<IpAddressEdit>(net.window.get(), kIdIpAddress)->address(),
                 (std::array<int, 4>{127, 0, 0, 1}));
        QCOMPARE(Control<QLineEdit>(net.window.get(), kIdTcpPort)->text(), QString("9100"));
        Window serial("serial:/dev/ttyS1?baud=19200+bits=7+parity=even+stop=2");
        QCOMPARE(serial.checkedInterface(), 0);
        QCOMPARE(serial.selections(), QStringList({"COM2", "19200", "7", "Even", "2", "Hardware"}));
        Window parallel("parallel:/dev/lp0");
        QCOMPARE(parallel.checkedInterface(), 1);
        QCOMPARE(parallel.combo(kIdPort)->currentText(), QString("LPT1"));
        Window com12("serial:/dev/ttyS11");
        QCOMPARE(com12.combo(kIdPort)->currentText(), QString("\\\\.\\COM12"));
    }

    // The launch selects the entries whose values are the launch's link, of every kind, and Check
    // Communication hands that link down as the entries stand for it: a serial line with its line
    // settings, a parallel port, a USB printer by its node and by model and serial number, a
    // network printer by its address.
    void theLaunchPreselectionOfEveryKindIsFoundByValue() {
        // Three printers of the same model, so the model name alone does not decide. A launch has
        // to match the node or the serial number to find its entry.
        const std::vector<std::string> attached{"K512:/dev/usb/lp0", "K512:/dev/usb/lp1",
                                                "K512:1-6?serial=0001"};
        // Expected links are written as URIs and parsed, so the comparison is between link values
        // and not between spellings.
        auto link = [](const std::string& uri) { return ParseDeviceUri(uri)->link; };
        struct Case {
            const char* launch;
            int interface;
            QStringList selections; // the Port list for all but serial, all six lists for serial
            std::string checked;    // the device URI of the link the transport is given
        };
        // A launch may leave settings out: "serial:COM4" gets the defaults and becomes /dev/ttyS3
        // at 9600. Address parts with leading zeros are read as decimal, so "050" is 50 and not
        // the octal 40.
        const std::vector<Case> cases{
            {"serial:/dev/ttyS12?baud=38400+bits=7+parity=odd+stop=1.5+flow=soft",
             0,
             {"\\\\.\\COM13", "38400", "7", "Odd", "1.5", "Xon/Xoff"},
             "serial:/dev/ttyS12?baud=38400+bits=7+parity=odd+stop=1.5+flow=soft"},
            {"serial:COM4",
             0,
             {"COM4", "9600", "8", "None", "1", "Hardware"},
             "serial:/dev/ttyS3?baud=9600+bits=8+parity=none+stop=1+flow=hard"},
            {"parallel:/dev/lp1", 1, {"LPT2"}, "parallel:/dev/lp1"},
            {"usb:K512:/dev/usb/lp1", 2, {"K512:/dev/usb/lp1"}, "usb:K512:/dev/usb/lp1"},
            {"usb://KESTRAN/QTX-K512?serial=0001", 2, {"K512:1-6?serial=0001"}, "usb:K512:1-6?serial=0001"},
            {"socket://192.168.001.050:9101", 3, {}, "socket://192.168.1.50:9101"},
        };
        for (const Case& c : cases) {
            Window w(c.launch, attached);
            QCOMPARE(w.checkedInterface(), c.interface);
            if (c.interface == 0) QCOMPARE(w.selections(), c.selections);
            if (c.interface == 1 || c.interface == 2)
                QCOMPARE(QStringList{w.combo(kIdPort)->currentText()}, c.selections);
            QVERIFY2(w.view.messages.empty(), c.launch);
            w.click(kIdCheckCommunication);
            w.expectConnected(true);
            // Checked first because calling back() on an empty vector is undefined. The last entry
            // is the link that the transport was given for this check.
            QVERIFY(!w.printer.wire->configured.empty());
            QCOMPARE(w.printer.wire->configured.back(), link(c.checked));
        }
        Window net("socket://192.168.001.050:9101");
        QCOMPARE(Control<IpAddressEdit>(net.window.get(), kIdIpAddress)->address(),
                 (std::array<int, 4>{192, 168, 1, 50}));
        QCOMPARE(Control<QLineEdit>(net.window.get(), kIdTcpPort)->text(), QString("9101"));
    }

    // A printer named by host name shows its IPv4 address and is reached by the name; an IPv6
    // address is said plainly, as the address field cannot show it. Neither becomes 0.0.0.0.
    void aLaunchForAHostNameOrAnIpv6AddressIsKeptForTheLink() {
        struct Case {
            const char* launch;
            std::string host;
            std::array<int, 4> shown;
            bool said;
        };
        const std::vector<Case> cases{
            {"socket://localhost:9100", "localhost", {127, 0, 0, 1}, false},
            {"socket://[::1]:9100", "::1", {0, 0, 0, 0}, true},
        };
        for (const Case& c : cases) {
            Window w(c.launch);
            QCOMPARE(w.checkedInterface(), 3);
            QCOMPARE(Control<IpAddressEdit>(w.window.get(), kIdIpAddress)->address(), c.shown);
            // Taken before the check is clicked, since that adds a message of its own and the
            // count would no longer be one.
            const auto texts = w.view.MessageTexts();
            QCOMPARE(texts.size() == 1 &&
                         texts[0].find(" cannot be shown in the IP field") != std::string::npos,
                     c.said);
            w.click(kIdCheckCommunication);
            w.expectConnected(true);
            QVERIFY(!w.printer.wire->configured.empty());
            const NetworkLink* net = w.printer.wire->configured.back().as<NetworkLink>();
            QVERIFY(net);
            QCOMPARE(HostText(net->host), c.host);
            QCOMPARE(net->tcpPort, 9100u);
        }
    }

    void aQueueNameOnTheCommandLinePreselectsItsLink() {
        // Declared before the window, which gets a pointer to it through the services, so it has
        // to live longer than the window.
        FakePrinters printers;
        Window w;
        w.window.reset();
        w.services.systemPrinters = &printers;
        w.window = std::make_unique<ConnectionWindow>("receipt", w.services);
        // Checked straight after construction and without showing the window, so the launch text
        // has to be resolved by the constructor.
        QCOMPARE(w.checkedInterface(), 0);
        QCOMPARE(w.selections(), QStringList({"COM2", "19200", "7", "Even", "2", "Hardware"}));
        w.click(kIdSerial); // "SERIAL" again shows the printer's settings, then selects the first port
        QCOMPARE(w.selections(), QStringList({"COM1", "19200", "7", "Even", "2", "Hardware"}));
        QVERIFY(w.view.messages.empty());
    }

    // Each launch text shows the fields a user would expect; SERIAL clicked afterwards still offers
    // a usable line.
    // A queue of the print system's own USB form names its printer by serial number: the launch
    // selects that printer among those attached, or the only one of the model when it gives none.
    void launchForAUsbQueueSelectsItsPrinter() {
        FakePrinters printers;
        // Replaces the serial URI that "receipt" has by default, for this test's own copy of the
        // queues.
        printers.uris["receipt"] = "usb://KESTRAN/QTX-K512?serial=0001";
        printers.uris["any-k510"] = "usb://KESTRAN/QTX-K510";
        const std::vector<std::string> attached{"K512:/dev/usb/lp0", "K510:1-4", "K512:1-6?serial=0001"};
        // Index 2 is the K512 with the matching serial number, though another K512 stands first at
        // index 0. Index 1 is the only K510, which is enough for a URI without a serial number.
        for (const auto& [queue, selected] : {std::pair{"receipt", 2}, std::pair{"any-k510", 1}}) {
            Window w({}, attached);
            w.window.reset();
            w.services.systemPrinters = &printers;
            w.window = std::make_unique<ConnectionWindow>(queue, w.services);
            QCOMPARE(w.checkedInterface(), 2);
            QCOMPARE(w.combo(kIdPort)->currentIndex(), selected);
            QVERIFY(w.view.messages.empty());
        }
    }

    void launchTextsShowTheFieldsAUserExpects() {
        FakePrinters printers;
        printers.uris["plain"] = "serial:/dev/ttyS1";
        printers.uris["fast"] = "serial:/dev/ttyS1?baud=19200";
        // "none" is not an entry of the flow control list, so that list stays at "Hardware", while
        // the baud rate and data bits given beside it still apply and no message comes.
        printers.uris["unknown-flow"] = "serial:/dev/ttyS1?baud=19200+flow=none+bits=7";
        // The port is above 65535, the highest a TCP port can be, so the URI names no usable link
        // even though the queue exists.
        printers.uris["broken"] = "socket://printer:99999";
        struct Case {
            const char* launch;
            int interface;
            QStringList selections; // serial: the six lists
            bool warned;
        };
        const std::vector<Case> cases{
            {"plain", 0, {"COM2", "9600", "8", "None", "1", "Hardware"}, false},
            {"fast", 0, {"COM2", "19200", "8", "None", "1", "Hardware"}, false},
            {"unknown-flow", 0, {"COM2", "19200", "7", "None", "1", "Hardware"}, false},
            {"no-such-queue", 3, {}, true},
            {"broken", 3, {}, true},
            {"serial:", 3, {}, true},
        };
        for (const Case& c : cases) {
            Window w;
            w.window.reset();
            w.services.systemPrinters = &printers;
            w.window = std::make_unique<ConnectionWindow>(c.launch, w.services);
            QCOMPARE(w.checkedInterface(), c.interface);
            if (c.interface == 0) QCOMPARE(w.selections(), c.selections);
            if (c.interface == 3) {
                QCOMPARE(Control<IpAddressEdit>(w.window.get(), kIdIpAddress)->address(),
                         (std::array<int, 4>{0, 0, 0, 0}));
                QCOMPARE(Control<QLineEdit>(w.window.get(), kIdTcpPort)->text(), QString("0"));
            }
            QCOMPARE(w.view.messages.size(), size_t(c.warned ? 1 : 0));
            // Whatever the launch did, SERIAL must lead to COM1 with an entry in each of the six
            // lists, so that no line setting is left blank.
            w.click(kIdSerial);
            const QStringList serial = w.selections();
            QCOMPARE(serial.size(), 6);
            QCOMPARE(serial[0], QString("COM1"));
            for (const QString& entry : serial)
                QVERIFY2(!entry.isEmpty(), c.launch);
        }
    }

    void theQueuesOnThePortAreHeldAndGivenBackAfterTheLinkCloses() {
        FakePrinters printers;
        QTemporaryDir records;
        // Built from the fake queues and a temporary directory for its records, which is removed
        // with the test. All three are declared before the window and therefore outlive it.
        PortTakeover takeover(printers, records.path().toStdString());
        Window w;
        w.window.reset();
        w.services.takeover = &takeover;
        w.window = std::make_unique<ConnectionWindow>(QString(), w.services);
        w.click(kIdCheckCommunication); // COM1
        QCOMPARE(printers.log, std::vector<std::string>{"hold kitchen"});
        // The state found before the hold is kept per queue. It is what Release must be given
        // later, so a queue gets back the state it had.
        QCOMPARE(w.window->savedPorts(), (std::map<std::string, std::string>{{"kitchen", "running"}}));
        w.click(kIdEthernet); // Ethernet moves no queue
        Control<IpAddressEdit>(w.window.get(), kIdIpAddress)->setAddress({127, 0, 0, 1});
        Control<QLineEdit>(w.window.get(), kIdTcpPort)->setText("9100");
        w.click(kIdCheckCommunication);
        // The log has not grown: the Ethernet check holds nothing, and leaving COM1 has not
        // released "kitchen" either. The queue stays held until the window is destroyed.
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

// The test class is declared in this source file, so the moc output has to be included here as
// well; the members that Q_OBJECT declares would otherwise have no definition at link time.
TARNWELL_GUI_TEST_MAIN(ConnectionWindowTest)
#include "ConnectionWindowTest.moc"
