#include "Pages.h"
#include "StatusWindow.h"
#include "protocol/Commands.h"

#include "GuiFixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

using namespace tarnwell;
using namespace tarnwell::gui;
using namespace tarnwell::testing;

namespace {

constexpr std::array<int, 8> kButtons{1002, 1003, 1004, 1005, 1006, 1007, 1009, 1011};
constexpr std::array<int, 8> kPinLists{1017, 1026, 1027, 1028, 1029, 1030, 1031, 1032};

struct Status {
    explicit Status(InterfaceType type = InterfaceType::Usb, bool start = true) {
        link.Attach(std::make_unique<SimTransport>(printer.model, printer.wire), type);
        services.messages = &view;
        services.pauser = &pauser;
        services.files = [this](QWidget*, const FileRequest& r) {
            requests.push_back(r);
            return nextFile;
        };
        window = std::make_unique<StatusWindow>(link, type, services);
        window->show();
        if (start) Start();
    }
    void Start() { QTRY_VERIFY_WITH_TIMEOUT(!window->waitBox(), 3000); }
    // The window's own buttons (the memory switch page reuses some ids for its own).
    QPushButton* button(int id) {
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->property(gui::kControlId).toInt() == id && !window->settingsTab()->isAncestorOf(b)) return b;
        qFatal("no button %d", id);
    }
    void click(int id) { QTest::mouseClick(button(id), Qt::LeftButton); }
    QWidget* switchPage() { return window->memorySwitchPage(); }
    QWidget* settingPage() { return window->printerSettingPage(); }
    QComboBox* pin(int k) { return Control<QComboBox>(switchPage(), kPinLists[static_cast<size_t>(k - 1)]); }
    QComboBox* selector(int id) { return Control<QComboBox>(settingPage(), id); }
    std::vector<int> enabledButtons() {
        std::vector<int> on;
        for (int id : kButtons)
            if (button(id)->isEnabled()) on.push_back(id);
        return on;
    }

    InProcessPrinter printer;
    PrinterLink link;
    RecordingView view;
    RecordingPauser pauser;
    StatusServices services;
    QString nextFile;
    std::vector<FileRequest> requests;
    std::unique_ptr<StatusWindow> window;
};

const std::vector<int> kAll{1002, 1003, 1004, 1005, 1006, 1007, 1009, 1011};

} // namespace

class StatusWindowTest : public QObject {
    Q_OBJECT
private slots:
    void waitsOneSecondThenHandshakes() {
        Status s(InterfaceType::Usb, false);
        QCOMPARE(s.window->windowTitle(), QString("Printer Status of QTX-K510/K512"));
        QVERIFY(s.window->waitBox());
        QVERIFY(s.window->waitBox()->isVisible());
        QVERIFY(!s.window->waitBox()->findChildren<QLabel*>().isEmpty());
        QCOMPARE(s.window->waitBox()->findChildren<QLabel*>().front()->text(),
                 QString("Please wait...... During Initializing"));
        QVERIFY(s.enabledButtons().empty());
        QTest::qWait(700);
        QVERIFY(s.window->waitBox());
        QVERIFY(s.enabledButtons().empty());
        QVERIFY(s.printer.wire->writes.empty());
        s.Start();
        QCOMPARE(s.enabledButtons(), (std::vector<int>{1002, 1007}));
        QCOMPARE(Control<QLabel>(s.settingPage(), 1061)->text(), QString("QTX-K512"));
        QCOMPARE(Control<QLabel>(s.settingPage(), 1059)->text(), QString("V1.02 Rev.A"));
        QCOMPARE(Control<QLabel>(s.settingPage(), 1060)->text(), QString("ENGLISH"));
        QCOMPARE(Control<QProgressBar>(s.window.get(), 10)->value(), 0);
    }

    void aFailedStartupRemovesTheWaitBoxAndCloses() {
        Status s(InterfaceType::Usb, false);
        std::string error;
        QVERIFY(qtxsim::ParseFault("version:silent", s.printer.model.faults, error));
        QSignalSpy rejected(s.window.get(), &QDialog::rejected);
        QTRY_COMPARE_WITH_TIMEOUT(rejected.count(), 1, 3000);
        QVERIFY(!s.window->waitBox());
        QCOMPARE(s.view.MessageTexts(), std::vector<std::string>{"Can't connect printer. Please restart printer."});
    }

    void switchingTabsBeforeGetStatusFillsNothing() {
        Status s;
        s.window->settingsTab()->setCurrentIndex(1);
        s.window->settingsTab()->setCurrentIndex(0);
        QCOMPARE(Control<QLabel>(s.switchPage(), 1063)->text(), QString("[PIN 1] Reserved"));
        QCOMPARE(s.pin(1)->count(), 0);
        QVERIFY(!s.pin(1)->isEnabled());
        QVERIFY(!s.selector(1018)->isEnabled());
        QCOMPARE(s.selector(1018)->currentIndex(), 0);
    }

    void getStatusFillsBothPages() {
        Status s;
        s.printer.model.SetSwitch(1, "00000010"); // 220 mm/s
        s.click(1002);
        QCOMPARE(s.view.MessageTexts(), std::vector<std::string>{"Success to get status of printer."});
        QCOMPARE(s.view.messages[0].caption, std::string("Information"));
        QCOMPARE(s.enabledButtons(), kAll);
        // Page 1: switch 1.
        QCOMPARE(Control<QLabel>(s.switchPage(), 1000)->text(), QString("1"));
        QCOMPARE(Control<QLabel>(s.switchPage(), 1063)->text(), QString("Print Speed (Set in Printer Setting Tab)"));
        QCOMPARE(Control<QLabel>(s.switchPage(), 1001)->text(), QString("* This functions operate only after cutting"));
        for (int k = 1; k <= 8; ++k) QCOMPARE(s.pin(k)->isEnabled(), k == 4 || k == 5);
        QCOMPARE(s.pin(2)->currentText(), QString("Enable"));
        QCOMPARE(s.pin(1)->currentText(), QString("Disable"));
        QVERIFY(!Control<QPushButton>(s.switchPage(), 1009)->isEnabled());
        QVERIFY(Control<QPushButton>(s.switchPage(), 1010)->isEnabled());
        // Page 7: switch 11.
        for (int i = 0; i < 6; ++i) QTest::mouseClick(Control<QPushButton>(s.switchPage(), 1010), Qt::LeftButton);
        QCOMPARE(Control<QLabel>(s.switchPage(), 1000)->text(), QString("11"));
        QVERIFY(!Control<QPushButton>(s.switchPage(), 1010)->isEnabled());
        QVERIFY(Control<QPushButton>(s.switchPage(), 1009)->isEnabled());
        for (int k = 1; k <= 8; ++k) {
            QVERIFY(s.pin(k)->isEnabled());
            QCOMPARE(Entries(s.pin(k)), QStringList({"No Change", "Enable", "Disable"}));
        }
        // The setting page.
        s.window->settingsTab()->setCurrentIndex(1);
        QCOMPARE(s.selector(1018)->currentText(), QString("220 mm/s"));
        QCOMPARE(s.selector(11)->currentText(), QString("PC437 (USA: Standard Europe)"));
        QCOMPARE(s.selector(1022)->currentText(), QString("[Single Byte Font]"));
        for (int id : {11, 1018, 1019, 1020, 1021, 1022}) QVERIFY(s.selector(id)->isEnabled());
        s.window->settingsTab()->setCurrentIndex(0);
    }

    void aChangeOnEitherPageReachesTheTableAndTheOtherPage() {
        Status s;
        s.click(1002);
        // Setting page: "[Single Byte Font]" → "KS5601" turns switch 2 pin 1 on.
        s.window->settingsTab()->setCurrentIndex(1);
        emit s.selector(1022)->activated(1);
        QCOMPARE(s.window->session().table().Pin(2, 1), PinOn);
        s.window->settingsTab()->setCurrentIndex(0);
        QTest::mouseClick(Control<QPushButton>(s.switchPage(), 1010), Qt::LeftButton);
        QCOMPARE(s.pin(1)->currentText(), QString("Double byte Country"));
        // Switch page: switch 2 pin 1 back to "Single byte Country".
        s.pin(1)->setCurrentIndex(2);
        emit s.pin(1)->activated(2);
        QCOMPARE(s.window->session().table().Pin(2, 1), PinOff);
        s.window->settingsTab()->setCurrentIndex(1);
        QCOMPARE(s.selector(1022)->currentText(), QString("[Single Byte Font]"));
    }

    void setStatusWritesExactlyTheTable() {
        Status s;
        s.click(1002);
        s.window->settingsTab()->setCurrentIndex(1);
        emit s.selector(1018)->activated(2);     // 260 mm/s
        emit s.selector(1020)->activated(5);     // Emulation 5
        s.window->settingsTab()->setCurrentIndex(0);
        for (int i = 0; i < 4; ++i) QTest::mouseClick(Control<QPushButton>(s.switchPage(), 1010), Qt::LeftButton);
        emit s.pin(1)->activated(2); // switch 5 pin 1: Partial Cutting
        s.view.messages.clear();
        s.click(1003);
        QCOMPARE(s.view.MessageTexts(), std::vector<std::string>{"Success to set status of printer"});
        QCOMPARE(s.printer.model.Switch(1), std::string("00000001"));
        QCOMPARE(s.printer.model.Switch(3), std::string("00000100"));
        QCOMPARE(s.printer.model.Switch(5), std::string("00000000"));
        QCOMPARE(s.window->session().progressStep(), 10);
        QCOMPARE(s.enabledButtons(), kAll);
        QCOMPARE(Control<QLabel>(s.switchPage(), 1000)->text(), QString("5")); // still the page it showed
    }

    void saveThenLoadRestoresTheStoredSwitches() {
        QTemporaryDir dir;
        Status s;
        s.printer.model.SetSwitch(2, "11000011");
        s.printer.model.SetSwitch(11, "10101010");
        s.click(1002);
        const MemorySwitchTable read = s.window->session().table();
        s.nextFile = dir.filePath("mine.sts");
        s.click(1004);
        QCOMPARE(s.requests.back().title, QString("Save current status"));
        QCOMPARE(s.requests.back().initialName, QString("Noname.sts"));
        QCOMPARE(s.requests.back().filters, (std::vector<FileFilter>{{"Status Files (*.sts)", "*.sts"}}));
        QVERIFY(s.requests.back().defaultSuffix.isEmpty());
        QCOMPARE(QFileInfo(s.nextFile).size(), qint64(292));
        s.click(1006); // everything off
        s.click(1005);
        QCOMPARE(s.requests.back().title, QString("Load saved status"));
        QCOMPARE(s.requests.back().initialName, QString("*.sts"));
        for (int slot : {1, 2, 7, 8}) QCOMPARE(s.window->session().table().Slot(slot), read.Slot(slot));
        for (int k = 1; k <= 8; ++k) QCOMPARE(s.window->session().table().Slot(4)[k], int(PinOff));

        // Refused names, an unreadable file and a cancelled dialog change nothing.
        const MemorySwitchTable loaded = s.window->session().table();
        s.view.messages.clear();
        for (const char* name : {"mine.STS", "mine", "missing.sts"}) {
            s.nextFile = dir.filePath(name);
            if (QString(name) != "missing.sts") QFile::copy(dir.filePath("mine.sts"), s.nextFile);
            s.click(1005);
        }
        s.nextFile.clear();
        s.click(1005);
        QCOMPARE(s.view.messages.size(), size_t(3));
        for (size_t i = 0; i < 2; ++i) {
            QCOMPARE(s.view.messages[i].text, std::string("Wrong format files loaded."));
            QCOMPARE(s.view.messages[i].caption, std::string("Warning"));
            QVERIFY(s.view.messages[i].icon == MessageIcon::Warning);
        }
        QCOMPARE(s.view.messages[2].text, std::string("The file could not be read; nothing was changed."));
        QCOMPARE(s.window->session().table(), loaded);
    }

    void initializeStatusShowsEverySecondChoice() {
        Status s;
        s.click(1002);
        for (int i = 0; i < 5; ++i) QTest::mouseClick(Control<QPushButton>(s.switchPage(), 1010), Qt::LeftButton);
        s.click(1006);
        QCOMPARE(Control<QLabel>(s.switchPage(), 1000)->text(), QString("6"));
        QCOMPARE(s.pin(1)->currentText(), QString("Disable"));
        QCOMPARE(s.pin(2)->currentText(), QString("Enable")); // switch 6 pin 2 lists "Disable" first
        QCOMPARE(s.pin(5)->currentText(), QString("Step Mode"));
        QTest::mouseClick(Control<QPushButton>(s.switchPage(), 1009), Qt::LeftButton);
        QCOMPARE(s.pin(1)->currentText(), QString("Partial Cutting"));
        s.window->settingsTab()->setCurrentIndex(1);
        QCOMPARE(s.selector(1018)->currentText(), QString("300 mm/s [Default]"));
        QCOMPARE(s.selector(1022)->currentText(), QString("[Single Byte Font]"));
    }

    void aFailedHandshakeLeavesOnlyExit() {
        Status s;
        s.click(1002);
        s.printer.model.faults.silent = true;
        s.view.messages.clear();
        s.click(1002);
        QCOMPARE(s.view.MessageTexts(), std::vector<std::string>{"Can't connect printer. Please restart printer."});
        QCOMPARE(s.view.messages[0].caption, std::string("Information"));
        QCOMPARE(s.enabledButtons(), std::vector<int>{1007});
        QCOMPARE(Control<QLabel>(s.switchPage(), 1063)->text(), QString("[PIN 1] Reserved"));
        QVERIFY(!s.pin(4)->isEnabled());
        QCOMPARE(Control<QLabel>(s.settingPage(), 1059)->text(), QString(""));
    }

    void aFontStreamIsSentInRoundsWhileTheWindowRuns() {
        QTemporaryDir dir;
        Status s;
        s.click(1002);
        std::string stream(4097, '\0');
        stream.replace(0, 6, "\x1c\x6c\x64\x73\x58\x06", 6);
        std::ofstream(dir.filePath("font.bin").toStdString(), std::ios::binary) << stream;
        s.nextFile = dir.filePath("font.bin");
        s.printer.wire->writes.clear();
        s.view.messages.clear();
        s.click(status_ids::kIdDownloadFont);
        QVERIFY(s.enabledButtons().empty());
        QTRY_COMPARE_WITH_TIMEOUT(s.view.messages.size(), size_t(1), 5000);
        QCOMPARE(s.view.messages[0].text, std::string("Success to Download Font!, And Reboot Printer"));
        QCOMPARE(s.printer.wire->writes[0].size(), size_t(4096));
        QCOMPARE(s.printer.wire->writes[1].size(), size_t(1));
        QCOMPARE(s.enabledButtons(), kAll);

        std::ofstream(dir.filePath("text.bin").toStdString()) << "not a font";
        s.nextFile = dir.filePath("text.bin");
        s.view.messages.clear();
        s.click(status_ids::kIdDownloadFont);
        QCOMPARE(s.view.MessageTexts(), std::vector<std::string>{"This file is not a font stream for this printer."});
    }

    void exitClosesTheWindow() {
        Status s;
        QSignalSpy rejected(s.window.get(), &QDialog::rejected);
        s.click(1007);
        QCOMPARE(rejected.count(), 1);
    }
};

TARNWELL_GUI_TEST_MAIN(StatusWindowTest)
#include "StatusWindowTest.moc"
