/*
 * Runs a StatusWindow against a simulated printer in the same process, works its buttons and
 * lists, and checks what the window shows, what its session's table holds and what the printer
 * ends up storing. Each test builds its own fixture with its own printer, link, recorders and
 * window, so no test depends on what another left behind. The usual path is to build the fixture,
 * let the wait box go, click Get Status and then act, because the pages hold no printer data
 * before that. Messages land in a recorder and file choices come from a variable, except in the
 * test that puts the desktop's dialogs back and answers them from a timer.
 */
#include "StatusWindow.h"
#include "Pages.h"
#include "StatusWindowIds.h"
#include "protocol/Commands.h"

#include "GuiFixture.h"
#include "OtherUser.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

using namespace tarnwell;
using namespace tarnwell::gui;
using namespace tarnwell::testing;
using namespace tarnwell::gui::status_ids;

namespace {

// The order here is the order enabledButtons reports in, so expected lists in the tests must
// follow it, as in Get Status before Exit. Only the ids listed are looked at; a button left out is
// not checked by those comparisons.
constexpr std::array<int, 8> kButtons{kIdGetStatus,         kIdSetStatus,        kIdSaveStatus,
                                      kIdLoadStatus,        kIdInitializeStatus, kIdExit,
                                      kIdPrintFullCodepage, kIdPrintStatus};

// Everything one test needs, wired together. The window is given the link and the recorders that
// live beside it, so a test can prepare the printer before an action and read the recorders after
// it.
struct Status {
    // Passing false for start leaves the wait box up, for tests that look at the startup itself or
    // must change the printer before the first handshake.
    explicit Status(InterfaceType type = InterfaceType::Usb, bool start = true) {
        link.Attach(std::make_unique<SimTransport>(printer.model, printer.wire), type);
        services.messages = &view;
        services.pauser = &pauser;
        // Stands in for the file dialog: it notes what was asked and answers with nextFile as it
        // is at that moment, so a test sets nextFile before it clicks. An empty name acts as a
        // cancelled dialog. The callback keeps a pointer to this fixture, which therefore must not
        // be moved.
        services.files = [this](QWidget*, const gui::FileRequest& r) {
            requests.push_back(r);
            return nextFile;
        };
        window = std::make_unique<StatusWindow>(link, services);
        window->show();
        if (start) Start();
    }
    // Runs the event loop until the startup is over, or fails after three seconds. The macro
    // leaves only this function when it fails, so by default the calling test goes on with the
    // failure already recorded.
    void Start() { QTRY_VERIFY_WITH_TIMEOUT(!window->waitBox(), 3000); }
    // The window's own buttons (the memory switch page reuses some ids for its own).
    QPushButton* button(int id) {
        // Leaves out whatever lies inside the tabs, since an id alone can match a button on a page
        // as well. A button without the id property reads as 0.
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->property(gui::kControlId).toInt() == id && !window->settingsTab()->isAncestorOf(b))
                return b;
        // Ends the whole test program, so a wrong id is reported by its number and callers need no
        // null check.
        qFatal("no button %d", id);
    }
    // Sends mouse events through the widget, so a disabled button stays unpressed. The click is
    // handled before this returns, and results can be checked at once unless the window carries on
    // from its event loop.
    void click(int id) { QTest::mouseClick(button(id), Qt::LeftButton); }
    QWidget* switchPage() { return window->memorySwitchPage(); }
    QWidget* settingPage() { return window->printerSettingPage(); }
    // Pins are counted from 1 and the id array from 0: pin(8) uses entry 7. k must be 1 to 8,
    // since 0 would wrap round to a huge index.
    QComboBox* pin(int k) {
        return Control<QComboBox>(switchPage(), switch_page_ids::kIdPinLists[static_cast<size_t>(k - 1)]);
    }
    QComboBox* selector(int id) { return Control<QComboBox>(settingPage(), id); }
    // Gives the ids in the order of kButtons, so one comparison shows both a button that is
    // wrongly on and one that is wrongly off.
    std::vector<int> enabledButtons() {
        std::vector<int> on;
        for (int id : kButtons)
            if (button(id)->isEnabled()) on.push_back(id);
        return on;
    }

    // Members are destroyed from the last to the first. The window must stay last so that it goes
    // while the link, the recorders and the printer it works with still exist.
    InProcessPrinter printer;
    PrinterLink link;
    RecordingView view;
    RecordingPauser pauser;
    StatusServices services;
    QString nextFile;
    std::vector<gui::FileRequest> requests;
    std::unique_ptr<StatusWindow> window;
};

// The same ids as a vector, because QCOMPARE wants both sides to be of one type and enabledButtons
// returns a vector.
const std::vector<int> kAll(kButtons.begin(), kButtons.end());

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared. A helper added among
// them would be run as a test too, which is why the helpers live in the fixture.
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
        // Stays below the one second of waiting, so the box must still be there and nothing may
        // have gone out on the wire. A longer pause here would race with the handshake.
        QTest::qWait(700);
        QVERIFY(s.window->waitBox());
        QVERIFY(s.enabledButtons().empty());
        QVERIFY(s.printer.wire->writes.empty());
        s.Start();
        // The handshake alone gives no switch values, so the actions that need them stay off until
        // Get Status has succeeded.
        QCOMPARE(s.enabledButtons(), (std::vector<int>{kIdGetStatus, kIdExit}));
        QCOMPARE(Control<QLabel>(s.settingPage(), setting_page_ids::kIdModelText)->text(),
                 QString("QTX-K512"));
        QCOMPARE(Control<QLabel>(s.settingPage(), setting_page_ids::kIdFirmwareText)->text(),
                 QString("V1.02 Rev.A"));
        QCOMPARE(Control<QLabel>(s.settingPage(), setting_page_ids::kIdLanguageText)->text(),
                 QString("ENGLISH"));
        // The startup handshake leaves the progress bar at 0.
        QCOMPARE(Control<QProgressBar>(s.window.get(), 10)->value(), 0);
    }

    void aFailedStartupRemovesTheWaitBoxAndCloses() {
        Status s(InterfaceType::Usb, false);
        std::string error;
        // The fault has to be in place before the wait is over, which is why this fixture is built
        // without starting. Set any later, it could miss the handshake it is meant to break.
        QVERIFY(qtxsim::ParseFault("version:silent", s.printer.model.faults, error));
        // Connected before the event loop runs again, or the window's rejection could go by
        // uncounted.
        QSignalSpy rejected(s.window.get(), &QDialog::rejected);
        QTRY_COMPARE_WITH_TIMEOUT(rejected.count(), 1, 3000);
        // The window object can still be asked after it has closed, because the fixture owns it.
        QVERIFY(!s.window->waitBox());
        QCOMPARE(s.view.MessageTexts(),
                 std::vector<std::string>{"Can't connect printer. Please restart printer."});
    }

    // Changing tabs makes the pages exchange their values. With no status read yet there is
    // nothing to exchange, and the empty state must survive the round trip.
    void switchingTabsBeforeGetStatusFillsNothing() {
        Status s;
        s.window->settingsTab()->setCurrentIndex(1);
        s.window->settingsTab()->setCurrentIndex(0);
        QCOMPARE(Control<QLabel>(s.switchPage(), switch_page_ids::kIdPinLabels[0])->text(),
                 QString("[PIN 1] Reserved"));
        // The pin lists have no entries at all before Get Status, unlike the lists of the setting
        // page, which are filled from the start and merely disabled.
        QCOMPARE(s.pin(1)->count(), 0);
        QVERIFY(!s.pin(1)->isEnabled());
        QVERIFY(!s.selector(setting_page_ids::kIdPrintSpeed)->isEnabled());
        // Index 0 is "No Change".
        QCOMPARE(s.selector(setting_page_ids::kIdPrintSpeed)->currentIndex(), 0);
    }

    void getStatusFillsBothPages() {
        Status s;
        // The string is written with pin 8 first and pin 1 last, so this turns on pin 2 alone. The
        // speed list follows its index less one in binary: 220 mm/s is index 3, which gives 2, or
        // 010.
        s.printer.model.SetSwitch(1, "00000010"); // 220 mm/s
        s.click(kIdGetStatus);
        QCOMPARE(s.view.MessageTexts(), std::vector<std::string>{"Success to get status of printer."});
        QCOMPARE(s.view.messages[0].caption, std::string("Information"));
        QCOMPARE(s.enabledButtons(), kAll);
        // Page 1: switch 1.
        QCOMPARE(Control<QLabel>(s.switchPage(), switch_page_ids::kIdSwitchNumber)->text(), QString("1"));
        QCOMPARE(Control<QLabel>(s.switchPage(), switch_page_ids::kIdPinLabels[0])->text(),
                 QString("Print Speed (Set in Printer Setting Tab)"));
        QCOMPARE(Control<QLabel>(s.switchPage(), switch_page_ids::kIdStatusLine)->text(),
                 QString("* This functions operate only after cutting"));
        // The other six pins belong to speed and density and are set on the other tab. Here they
        // are shown but locked, so that only one place edits them.
        for (int k = 1; k <= 8; ++k)
            QCOMPARE(s.pin(k)->isEnabled(), k == 4 || k == 5);
        // A locked pin still shows its value: pin 2 is the one bit set above, and pin 1 next to it
        // is off.
        QCOMPARE(s.pin(2)->currentText(), QString("Enable"));
        QCOMPARE(s.pin(1)->currentText(), QString("Disable"));
        QVERIFY(!Control<QPushButton>(s.switchPage(), switch_page_ids::kIdBack)->isEnabled());
        QVERIFY(Control<QPushButton>(s.switchPage(), switch_page_ids::kIdNext)->isEnabled());
        // Page 7: switch 11.
        for (int i = 0; i < 6; ++i)
            QTest::mouseClick(Control<QPushButton>(s.switchPage(), switch_page_ids::kIdNext), Qt::LeftButton);
        // Six clicks lead from page 1 to page 7. Page and switch numbers agree up to 6, but the
        // seventh page shows switch 11.
        QCOMPARE(Control<QLabel>(s.switchPage(), switch_page_ids::kIdSwitchNumber)->text(), QString("11"));
        // This is the last page, although Set Status also writes switch 12, which has no page
        // here.
        QVERIFY(!Control<QPushButton>(s.switchPage(), switch_page_ids::kIdNext)->isEnabled());
        QVERIFY(Control<QPushButton>(s.switchPage(), switch_page_ids::kIdBack)->isEnabled());
        for (int k = 1; k <= 8; ++k) {
            QVERIFY(s.pin(k)->isEnabled());
            QCOMPARE(Entries(s.pin(k)), QStringList({"No Change", "Enable", "Disable"}));
        }
        // The setting page.
        s.window->settingsTab()->setCurrentIndex(1);
        // The same bits of switch 1 that the first tab showed pin by pin are read here as one
        // speed.
        QCOMPARE(s.selector(setting_page_ids::kIdPrintSpeed)->currentText(), QString("220 mm/s"));
        QCOMPARE(s.selector(setting_page_ids::kIdCodePage)->currentText(),
                 QString("PC437 (USA: Standard Europe)"));
        QCOMPARE(s.selector(setting_page_ids::kIdDoubleByteFont)->currentText(),
                 QString("[Single Byte Font]"));
        for (int id : setting_page_ids::kIdSelectors)
            QVERIFY(s.selector(id)->isEnabled());
        s.window->settingsTab()->setCurrentIndex(0);
    }

    void aChangeOnEitherPageReachesTheTableAndTheOtherPage() {
        Status s;
        s.click(kIdGetStatus);
        // Setting page: "[Single Byte Font]" → "KS5601" turns switch 2 pin 1 on.
        s.window->settingsTab()->setCurrentIndex(1);
        // Qt emits activated only when the user picks an entry, not when code sets the index, so
        // the test emits it itself. Index 1 is "KS5601".
        emit s.selector(setting_page_ids::kIdDoubleByteFont)->activated(1);
        // The change is in the table at once, before the tab is switched and without a Set Status.
        QCOMPARE(s.window->session().table().Pin(2, 1), PinOn);
        s.window->settingsTab()->setCurrentIndex(0);
        QTest::mouseClick(Control<QPushButton>(s.switchPage(), switch_page_ids::kIdNext), Qt::LeftButton);
        QCOMPARE(s.pin(1)->currentText(), QString("Double byte Country"));
        // Switch page: switch 2 pin 1 back to "Single byte Country".
        s.pin(1)->setCurrentIndex(2);
        emit s.pin(1)->activated(2);
        QCOMPARE(s.window->session().table().Pin(2, 1), PinOff);
        s.window->settingsTab()->setCurrentIndex(1);
        // Only pin 1 of switch 2 has changed since "KS5601" was picked, so turning that pin off is
        // enough to bring the font list back to single byte.
        QCOMPARE(s.selector(setting_page_ids::kIdDoubleByteFont)->currentText(),
                 QString("[Single Byte Font]"));
    }

    void setStatusWritesExactlyTheTable() {
        Status s;
        s.click(kIdGetStatus);
        s.window->settingsTab()->setCurrentIndex(1);
        // Index 2 less one is 1, or 001 in binary: pin 1 on and pins 2 and 3 off, which the
        // printer later reports as 00000001.
        emit s.selector(setting_page_ids::kIdPrintSpeed)->activated(2); // 260 mm/s
        // Index 5 less one is 4, or 100 in binary, so pin 3 of switch 3 goes on and the stored
        // string is 00000100.
        emit s.selector(setting_page_ids::kIdEmulation)->activated(5);  // Emulation 5
        s.window->settingsTab()->setCurrentIndex(0);
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(Control<QPushButton>(s.switchPage(), switch_page_ids::kIdNext), Qt::LeftButton);
        // Entry 2 of a pin list is the "off" choice whatever its wording, so switch 5 ends as all
        // zeros.
        emit s.pin(1)->activated(2); // switch 5 pin 1: Partial Cutting
        // Drops the message of Get Status, so that the next check sees only what Set Status
        // reports.
        s.view.messages.clear();
        s.click(kIdSetStatus);
        QCOMPARE(s.view.MessageTexts(), std::vector<std::string>{"Success to set status of printer"});
        // Asks the simulated printer and not the window's table, so the check covers the whole way
        // over the link.
        QCOMPARE(s.printer.model.Switch(1), std::string("00000001"));
        QCOMPARE(s.printer.model.Switch(3), std::string("00000100"));
        QCOMPARE(s.printer.model.Switch(5), std::string("00000000"));
        QCOMPARE(s.window->session().progressStep(), 10);
        QCOMPARE(s.enabledButtons(), kAll);
        QCOMPARE(Control<QLabel>(s.switchPage(), switch_page_ids::kIdSwitchNumber)->text(),
                 QString("5")); // still the page it showed
    }

    // The link breaks inside the setting mode: the window shows the failure, how far it came and
    // that the printer may still be in its setting mode, never the success.
    void setStatusOverACutLinkShowsTheFailure() {
        Status s;
        s.click(kIdGetStatus);
        s.view.messages.clear();
        // The limit is compared with everything the printer has received so far, so the bytes of
        // the startup and of Get Status are counted in first. The 49 further bytes let switches 1
        // and 2 through and cut the link inside switch 3. The number depends on the length of what
        // Set Status sends and must move with it.
        s.printer.model.faults.dropAfterBytes = static_cast<long>(s.printer.model.bytesReceived()) + 49;
        s.click(kIdSetStatus);
        QCOMPARE(s.view.MessageTexts(),
                 std::vector<std::string>{
                     "Failed to set status of printer: the link broke while switch 3 was being written."});
        const std::string detail = s.view.messages.front().detail;
        // The detail must name what went out and what did not. The numbers jump from 6 to 11
        // because the table covers eight switches: 1 to 6, 11 and 12.
        QVERIFY2(detail.find("Switches 1 and 2 had gone out; 3, 4, 5, 6, 11 and 12 had not.") !=
                     std::string::npos,
                 detail.c_str());
        QVERIFY2(detail.find("may still be in its setting mode") != std::string::npos, detail.c_str());
        // Confirms on the printer's side that the warning in the message is true.
        QVERIFY(s.printer.model.inUserMode());
        // A broken write gives the buttons back, unlike a failed handshake, after which only Exit
        // is left.
        QCOMPARE(s.enabledButtons(), kAll);
    }

    void saveThenLoadRestoresTheStoredSwitches() {
        QTemporaryDir dir;
        Status s;
        // The patterns go into the printer before Get Status, so the table that is saved holds
        // something other than zeros for the load to bring back.
        s.printer.model.SetSwitch(2, "11000011");
        s.printer.model.SetSwitch(11, "10101010");
        s.click(kIdGetStatus);
        // A copy, so it keeps the values as read while the window's own table is cleared and
        // loaded again.
        const MemorySwitchTable read = s.window->session().table();
        s.nextFile = dir.filePath("mine.sts");
        s.click(kIdSaveStatus);
        QCOMPARE(s.requests.back().title, QString("Save current status"));
        QCOMPARE(s.requests.back().initialName, QString("Noname.sts"));
        QCOMPARE(s.requests.back().filters,
                 (std::vector<gui::FileFilter>{{"Status Files (*.sts)", "*.sts"}}));
        QVERIFY(s.requests.back().defaultSuffix.isEmpty());
        // A status file has a fixed length, whatever the switches hold.
        QCOMPARE(QFileInfo(s.nextFile).size(), qint64(292));
        // Without this step the table would still equal the saved one, and a load that did nothing
        // would pass.
        s.click(kIdInitializeStatus); // everything off
        s.click(kIdLoadStatus);
        QCOMPARE(s.requests.back().title, QString("Load saved status"));
        QCOMPARE(s.requests.back().initialName, QString("*.sts"));
        // Slots count places in the table, not switch numbers: slots 7 and 8 stand for switches 11
        // and 12.
        for (int slot : {1, 2, 7, 8})
            QCOMPARE(s.window->session().table().Slot(slot), read.Slot(slot));
        // Slot 4 is not compared with what was read; each of its pins must simply be off after the
        // load. Pins within a slot are indexed from 1.
        for (int k = 1; k <= 8; ++k)
            QCOMPARE(s.window->session().table().Slot(4)[k], int(PinOff));

        // Refused names, an unreadable file and a cancelled dialog change nothing.
        const MemorySwitchTable loaded = s.window->session().table();
        s.view.messages.clear();
        for (const char* name : {"mine.STS", "mine", "missing.sts"}) {
            s.nextFile = dir.filePath(name);
            // The first two names get a copy of a good file, so the name alone can be the reason
            // for refusing them. The third has the right ending but no file behind it, which leads
            // to the other message.
            if (QString(name) != "missing.sts") QFile::copy(dir.filePath("mine.sts"), s.nextFile);
            s.click(kIdLoadStatus);
        }
        // An empty answer is the cancelled dialog. It must add no message, so the count below
        // stays at three for four attempts.
        s.nextFile.clear();
        s.click(kIdLoadStatus);
        QCOMPARE(s.view.messages.size(), size_t(3));
        for (size_t i = 0; i < 2; ++i) {
            QCOMPARE(s.view.messages[i].text, std::string("Wrong format files loaded."));
            QCOMPARE(s.view.messages[i].caption, std::string("Warning"));
            QVERIFY(s.view.messages[i].icon == MessageIcon::Warning);
        }
        QCOMPARE(s.view.messages[2].text, std::string("The file could not be read; nothing was changed."));
        QCOMPARE(s.window->session().table(), loaded);
    }

    // Save Status follows no other account's link to a folder in a shared folder, nor one further
    // up the path; nothing is written where the link points.
    void saveFollowsNoOtherUsersFolderLink() {
        // The test needs something owned by a second account. Where that cannot be set up, the
        // reason is printed and the test counts as skipped, not as passed.
        if (const std::string why = WhyNoOtherUser(); !why.empty()) QSKIP(why.c_str());
        QTemporaryDir dir;
        const PlantedFolderLink planted(dir.path().toStdString());
        QVERIFY(planted.planted);
        Status s;
        s.click(kIdGetStatus);
        // Tried in turn: a file directly behind the link, one in a folder below it, and one
        // reached through the planted path called mine. Each must be refused with the same
        // message.
        for (const auto& path :
             {planted.link / "x.sts", planted.link / "sub" / "x.sts", planted.mine / "x.sts"}) {
            s.view.messages.clear();
            s.nextFile = QString::fromStdString(path.string());
            s.click(kIdSaveStatus);
            QCOMPARE(s.view.MessageTexts(),
                     std::vector<std::string>{"The file could not be written; nothing was changed."});
            QCOMPARE(s.view.messages[0].detail, planted.Refusal() + "nothing was written.");
        }
        QVERIFY(std::filesystem::is_empty(planted.roots / "sub"));
        // One entry is the folder "sub" itself, checked as empty just above. A stray or temporary
        // file left by a refused save would make it two.
        QCOMPARE(std::distance(std::filesystem::directory_iterator(planted.roots), {}), std::ptrdiff_t(1));
        QCOMPARE(std::distance(std::filesystem::directory_iterator(planted.shared), {}), std::ptrdiff_t(1));
    }

    void initializeStatusShowsEverySecondChoice() {
        Status s;
        s.click(kIdGetStatus);
        // Five clicks lead to switch 6, the page with a pin whose two choices are listed the other
        // way round.
        for (int i = 0; i < 5; ++i)
            QTest::mouseClick(Control<QPushButton>(s.switchPage(), switch_page_ids::kIdNext), Qt::LeftButton);
        s.click(kIdInitializeStatus);
        // Initialize Status changes the values but not the page the user is on.
        QCOMPARE(Control<QLabel>(s.switchPage(), switch_page_ids::kIdSwitchNumber)->text(), QString("6"));
        // Initialize turns every pin off, and off is always the second choice. For pin 2 of this
        // switch that choice reads "Enable", so the wording must not be taken for the state.
        QCOMPARE(s.pin(1)->currentText(), QString("Disable"));
        QCOMPARE(s.pin(2)->currentText(), QString("Enable")); // switch 6 pin 2 lists "Disable" first
        QCOMPARE(s.pin(5)->currentText(), QString("Step Mode"));
        QTest::mouseClick(Control<QPushButton>(s.switchPage(), switch_page_ids::kIdBack), Qt::LeftButton);
        QCOMPARE(s.pin(1)->currentText(), QString("Partial Cutting"));
        s.window->settingsTab()->setCurrentIndex(1);
        // With all speed pins off the value is 0, which is index 1 of the list.
        QCOMPARE(s.selector(setting_page_ids::kIdPrintSpeed)->currentText(), QString("300 mm/s [Default]"));
        // This entry is the last of its list, not the first after "No Change": it is chosen by pin
        // 1 of switch 2 being off.
        QCOMPARE(s.selector(setting_page_ids::kIdDoubleByteFont)->currentText(),
                 QString("[Single Byte Font]"));
    }

    void aFailedHandshakeLeavesOnlyExit() {
        Status s;
        // A successful read comes first, so the checks below prove that filled pages are emptied
        // again and not just that they were never filled.
        s.click(kIdGetStatus);
        s.printer.model.faults.silent = true;
        s.view.messages.clear();
        s.click(kIdGetStatus);
        QCOMPARE(s.view.MessageTexts(),
                 std::vector<std::string>{"Can't connect printer. Please restart printer."});
        QCOMPARE(s.view.messages[0].caption, std::string("Information"));
        // Even Get Status is off now, so from here the user can only close the window.
        QCOMPARE(s.enabledButtons(), std::vector<int>{kIdExit});
        QCOMPARE(Control<QLabel>(s.switchPage(), switch_page_ids::kIdPinLabels[0])->text(),
                 QString("[PIN 1] Reserved"));
        QVERIFY(!s.pin(4)->isEnabled());
        // The identity texts go too, so nothing on the page still speaks for a printer that no
        // longer answers.
        QCOMPARE(Control<QLabel>(s.settingPage(), setting_page_ids::kIdFirmwareText)->text(), QString(""));
    }

    void aFontStreamIsSentInRoundsWhileTheWindowRuns() {
        QTemporaryDir dir;
        Status s;
        s.click(kIdGetStatus);
        // One byte more than a round of 4096, so the stream must go out as two writes, 4096 bytes
        // and then 1. A stream of 4096 or less would never show the split.
        std::string stream(4097, '\0');
        // Overwrites the first six bytes in place, so the length stays 4097. The explicit 6 keeps
        // the count independent of the text's own end.
        stream.replace(0, 6, "\x1c\x6c\x64\x73\x58\x06", 6);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the window opens it.
        std::ofstream(dir.filePath("font.bin").toStdString(), std::ios::binary) << stream;
        s.nextFile = dir.filePath("font.bin");
        // Forgets the traffic of the startup and Get Status, so that entry 0 below is the first
        // round of the font.
        s.printer.wire->writes.clear();
        s.view.messages.clear();
        s.click(kIdDownloadFont);
        // The click has already returned while the sending goes on from the event loop. The
        // buttons are off meanwhile, so no other action can mix its bytes into the stream.
        QVERIFY(s.enabledButtons().empty());
        QTRY_COMPARE_WITH_TIMEOUT(s.view.messages.size(), size_t(1), 5000);
        QCOMPARE(s.view.messages[0].text, std::string("Success to Download Font!, And Reboot Printer"));
        QCOMPARE(s.printer.wire->writes[0].size(), size_t(4096));
        QCOMPARE(s.printer.wire->writes[1].size(), size_t(1));
        QCOMPARE(s.enabledButtons(), kAll);

        std::ofstream(dir.filePath("text.bin").toStdString()) << "not a font";
        s.nextFile = dir.filePath("text.bin");
        s.view.messages.clear();
        s.click(kIdDownloadFont);
        // No waiting is needed here: the refusal comes within the click itself.
        QCOMPARE(s.view.MessageTexts(),
                 std::vector<std::string>{"This file is not a font stream for this printer."});
    }

    // Every cell of the catalogue as the page shows it: number text, label, the two choices after
    // "No Change", and whether the pin can be changed here.
    void everyPinOfTheCatalogueInFull() {
        // The number text is what finds the page; the page field serves only to name the cell in a
        // failure.
        struct Cell {
            int page;
            const char* number;
            int pin;
            const char* label;
            const char* first;
            const char* second;
            bool enabled;
        };
        const std::vector<Cell> cells{
            {1, "1", 1, "Print Speed (Set in Printer Setting Tab)", "Enable", "Disable", false},
            {1, "1", 2, "Print Speed (Set in Printer Setting Tab)", "Enable", "Disable", false},
            {1, "1", 3, "Print Speed (Set in Printer Setting Tab)", "Enable", "Disable", false},
            {1, "1", 4, "[PIN 4] Reserved", "Enable", "Disable", true},
            {1, "1", 5, "[PIN 5] Reserved", "Enable", "Disable", true},
            {1, "1", 6, "Print Density (Set in Printer Setting Tab)", "Enable", "Disable", false},
            {1, "1", 7, "Print Density (Set in Printer Setting Tab)", "Enable", "Disable", false},
            {1, "1", 8, "Print Density (Set in Printer Setting Tab)", "Enable", "Disable", false},
            {2, "2", 1, "[PIN 1] Specification for Destination", "Double byte Country", "Single byte Country",
             true},
            {2, "2", 2, "[PIN 2] Reserved", "Enable", "Disable", true},
            {2, "2", 3, "Codepage(Set in Printer Setting Tab)", "Enable", "Disable", false},
            {2, "2", 4, "Codepage(Set in Printer Setting Tab)", "Enable", "Disable", false},
            {2, "2", 5, "Codepage(Set in Printer Setting Tab)", "Enable", "Disable", false},
            {2, "2", 6, "Codepage(Set in Printer Setting Tab)", "Enable", "Disable", false},
            {2, "2", 7, "Codepage(Set in Printer Setting Tab)", "Enable", "Disable", false},
            {2, "2", 8, "Codepage(Set in Printer Setting Tab)", "Enable", "Disable", false},
            {3, "3", 1, "Select Emulation (Set in Printer Setting Tab)", "Enable", "Disable", false},
            {3, "3", 2, "Select Emulation (Set in Printer Setting Tab)", "Enable", "Disable", false},
            {3, "3", 3, "Select Emulation (Set in Printer Setting Tab)", "Enable", "Disable", false},
            {3, "3", 4, "[PIN 4] Reserved", "Enable", "Disable", true},
            {3, "3", 5, "[PIN 5] Reserved", "Enable", "Disable", true},
            {3, "3", 6, "[PIN 6] Reserved", "Enable", "Disable", true},
            {3, "3", 7, "[PIN 7] Reserved", "Enable", "Disable", true},
            {3, "3", 8, "[PIN 8] Reserved", "Enable", "Disable", true},
            {4, "4", 1, "[PIN 1]ASCII font selection", "Customized font", "Resident font", true},
            {4, "4", 2, "[PIN 2]Extended font selection", "Customized font", "Resident font", true},
            {4, "4", 3, "B font Size Selection(Set in Printer Setting Tab)", "Enable", "Disable", false},
            {4, "4", 4, "B font Size Selection(Set in Printer Setting Tab)", "Enable", "Disable", false},
            {4, "4", 5, "Double byte Font selection(Set in Printer Setting Tab)", "Enable", "Disable", false},
            {4, "4", 6, "Double byte Font selection(Set in Printer Setting Tab)", "Enable", "Disable", false},
            {4, "4", 7, "Double byte Font selection(Set in Printer Setting Tab)", "Enable", "Disable", false},
            {4, "4", 8, "[PIN 8] Reserved", "Enable", "Disable", true},
            {5, "5", 1, "[PIN 1] Auto Cutter Function", "Full Cutting", "Partial Cutting", true},
            {5, "5", 2, "[PIN 2] Reserved", "Enable", "Disable", true},
            {5, "5", 3, "[PIN 3] Two-Color Support", "Enable", "Disable", true},
            {5, "5", 4, "[PIN 4] Auto Line Feed", "Enable", "Disable", true},
            {5, "5", 5, "[PIN 5] Near End Sensor Disable", "Enable", "Disable", true},
            {5, "5", 6, "[PIN 6] Reserved", "Enable", "Disable", true},
            {5, "5", 7, "[PIN 7] Reserved", "Enable", "Disable", true},
            {5, "5", 8, "[PIN 8] Reserved", "Enable", "Disable", true},
            {6, "6", 1, "[PIN 1] Auto generate pulse to internal Buzzer", "Enable", "Disable", true},
            {6, "6", 2, "[PIN 2] Internal buzzer control", "Disable", "Enable", true},
            {6, "6", 3, "[PIN 3] Internal buzzer with cash drawer pulse", "Enable", "Disable", true},
            {6, "6", 4, "[PIN 4] Reserved", "Enable", "Disable", true},
            {6, "6", 5, "[PIN 5] Offline Status Condition", "Pulse Mode", "Step Mode", true},
            {6, "6", 6, "[PIN 6] Reserved", "Enable", "Disable", true},
            {6, "6", 7, "[PIN 7] Reserved", "Enable", "Disable", true},
            {6, "6", 8, "[PIN 8] Reserved", "Enable", "Disable", true},
            {7, "11", 1, "[PIN 1] Reserved", "Enable", "Disable", true},
            {7, "11", 2, "[PIN 2] Reserved", "Enable", "Disable", true},
            {7, "11", 3, "[PIN 3] Reserved", "Enable", "Disable", true},
            {7, "11", 4, "[PIN 4] Reserved", "Enable", "Disable", true},
            {7, "11", 5, "[PIN 5] Reserved", "Enable", "Disable", true},
            {7, "11", 6, "[PIN 6] Reserved", "Enable", "Disable", true},
            {7, "11", 7, "[PIN 7] Reserved", "Enable", "Disable", true},
            {7, "11", 8, "[PIN 8] Reserved", "Enable", "Disable", true},
        };
        // Seven pages of eight pins each. A row lost while editing the table fails here and not
        // silently.
        QCOMPARE(cells.size(), size_t(56));
        Status s;
        s.click(kIdGetStatus);
        for (const Cell& c : cells) {
            // Moves only forward, so the cells must stay in page order. A number that is behind
            // the current page, or unknown, runs on to the last page, where the disabled Next
            // button fails the test and ends the loop.
            while (Control<QLabel>(s.switchPage(), switch_page_ids::kIdSwitchNumber)->text() != c.number) {
                auto* next = Control<QPushButton>(s.switchPage(), switch_page_ids::kIdNext);
                QVERIFY2(next->isEnabled(), c.number);
                QTest::mouseClick(next, Qt::LeftButton);
            }
            const auto k = static_cast<size_t>(c.pin - 1);
            const QString where = QString("page %1 pin %2").arg(c.page).arg(c.pin);
            auto* label = Control<QLabel>(s.switchPage(), switch_page_ids::kIdPinLabels[k]);
            QVERIFY2(label->text() == c.label, qPrintable(where));
            // A label narrower than its size hint would show its text cut off, so every text is
            // also checked for room.
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(where + " is cut off"));
            QVERIFY2(Entries(s.pin(c.pin)) == QStringList({"No Change", c.first, c.second}),
                     qPrintable(where));
            QVERIFY2(s.pin(c.pin)->isEnabled() == c.enabled, qPrintable(where));
        }
        // The table has to end on the last page; a page added to the window without rows here
        // would leave Next enabled.
        QVERIFY(!Control<QPushButton>(s.switchPage(), switch_page_ids::kIdNext)->isEnabled());
    }

    // Every entry of the six lists of the printer setting page, in order.
    void everySettingListInFull() {
        const QStringList codePage{"No Change",
                                   "PC437 (USA: Standard Europe)",
                                   "Katakana",
                                   "PC850 (Multilingual)",
                                   "PC860 (Portugues)",
                                   "PC863 (Canadian-French)",
                                   "PC865 (Nordic)",
                                   "WPC1252 (Lantin 1)",
                                   "PC866 (Cyrillic #2)",
                                   "PC852 (Latin 2)",
                                   "PC858 (Euro)",
                                   "PC862 (Hebrew DOS code)",
                                   "PC864 (Arabic)",
                                   "Thai character code 42",
                                   "WPC1253 (Greek)",
                                   "WPC1254 (Turkish)",
                                   "WPC1257 (Baltic)",
                                   "Farsi",
                                   "WPC1251 (Cyrillic)",
                                   "PC737 (Greek)",
                                   "PC775 (Baltic)",
                                   "Thai character code 14",
                                   "Hebrew Old code",
                                   "WPC1255 (Hebrew)",
                                   "Thai character code 11",
                                   "Thai character code 18",
                                   "PC855 (Cyrillic)",
                                   "PC857 (Turkish)",
                                   "PC928 (Greek)",
                                   "Thai character code 16",
                                   "WPC1256 (ARB)",
                                   "WPC1258 (Vietnam)",
                                   "Khmer (Cambodia)",
                                   "PC852 (MSAN)",
                                   "PC864 (CASIO)",
                                   "PC865/PC1252 (ADC)",
                                   "PC866 (DTK)",
                                   "WPC1250 (Czech)"};
        const QStringList speed{"No Change", "300 mm/s [Default]", "260 mm/s", "220 mm/s", "180 mm/s"};
        const QStringList density{"No Change", "Density Level 4", "Density Level 3", "Density Level 2",
                                  "Density Level 1"};
        const QStringList emulation{"No Change",   "Emulation 1 [Default]", "Emulation 2",
                                    "Emulation 3", "Emulation 4",           "Emulation 5"};
        const QStringList doubleByte{"No Change", "KS5601",  "SHIFT-JIS",         "BIG5",
                                     "GB2312",    "GB18030", "[Single Byte Font]"};
        const QStringList singleByte{"No Chnage", "Font A (12x24)", "Font B (9x17)", "Font C (9x24)"};
        // 38 code pages, 5 speeds, 5 densities, 6 emulations, 7 double byte and 4 single byte
        // fonts, each with its first "no change" entry counted in.
        QCOMPARE(codePage.size() + speed.size() + density.size() + emulation.size() + doubleByte.size() +
                     singleByte.size(),
                 65);
        // No Get Status is clicked: these lists have their full contents as soon as the window has
        // started.
        Status s;
        using namespace setting_page_ids;
        QCOMPARE(Entries(s.selector(kIdCodePage)), codePage);
        QCOMPARE(Entries(s.selector(kIdPrintSpeed)), speed);
        QCOMPARE(Entries(s.selector(kIdPrintDensity)), density);
        QCOMPARE(Entries(s.selector(kIdEmulation)), emulation);
        QCOMPARE(Entries(s.selector(kIdDoubleByteFont)), doubleByte);
        QCOMPARE(Entries(s.selector(kIdSingleByteFont)), singleByte);
        // Each list sits in its captioned group.
        const std::vector<std::pair<int, QString>> groups{{kIdCodePage, "Default Code Page"},
                                                          {kIdPrintSpeed, "Print Speed"},
                                                          {kIdPrintDensity, "Print Density"},
                                                          {kIdEmulation, "Emulation"},
                                                          {kIdDoubleByteFont, "Double byte Font selection"},
                                                          {kIdSingleByteFont, "Single Byte Font Selection"}};
        for (const auto& [id, caption] : groups) {
            // The group must be the list's direct parent. With another widget in between the cast
            // gives null, and the check after it stops the test before the title is read.
            auto* group = qobject_cast<QGroupBox*>(s.selector(id)->parentWidget());
            QVERIFY(group);
            QCOMPARE(group->title(), caption);
        }
    }

    // The window is laid out once, for the longest label of any switch, and keeps its size and
    // its buttons' places from page to page and tab to tab.
    void theSizeHoldsAcrossEveryPageAndBothTabs() {
        Status s(InterfaceType::Usb, false);
        QVERIFY(FitsSmallScreen(s.window.get()));
        QVERIFY(s.window->width() > s.window->height());
        // Equal limits mean that neither the user nor a layout can resize the window.
        QCOMPARE(s.window->minimumSize(), s.window->maximumSize());
        const QSize size = s.window->size();
        auto* next = Control<QPushButton>(s.switchPage(), switch_page_ids::kIdNext);
        auto* back = Control<QPushButton>(s.switchPage(), switch_page_ids::kIdBack);
        // Measured in the window's coordinates, so a shift of any widget in between shows up as
        // well.
        const QPoint nextAt = next->mapTo(s.window.get(), QPoint(0, 0));
        const QPoint backAt = back->mapTo(s.window.get(), QPoint(0, 0));
        const QPoint pinAt = s.pin(8)->mapTo(s.window.get(), QPoint(0, 0));
        // Has to be set before the handshake, which is when the window asks for the identity.
        // Sixty wide letters are far more than the usual text.
        s.printer.model.identity.firmware = std::string(60, 'W');
        // A failed comparison leaves only this lambda, so the walk through the pages goes on with
        // the failure recorded.
        auto same = [&] {
            QCOMPARE(s.window->size(), size);
            QCOMPARE(next->mapTo(s.window.get(), QPoint(0, 0)), nextAt);
            QCOMPARE(back->mapTo(s.window.get(), QPoint(0, 0)), backAt);
            QCOMPARE(s.pin(8)->mapTo(s.window.get(), QPoint(0, 0)), pinAt);
        };
        s.Start();
        same();
        s.click(kIdGetStatus);
        same();
        for (int page = 2; page <= 7; ++page) {
            QTest::mouseClick(next, Qt::LeftButton);
            same();
        }
        s.window->settingsTab()->setCurrentIndex(1);
        // Only the size is compared while the other tab is in front; the places of the buttons and
        // of pin 8 are checked again after switching back.
        QCOMPARE(s.window->size(), size);
        s.window->settingsTab()->setCurrentIndex(0);
        same();
        for (int page = 6; page >= 1; --page) {
            QTest::mouseClick(back, Qt::LeftButton);
            same();
        }
        s.click(kIdInitializeStatus);
        same();
        // A long identity text from the printer does not widen the window either.
        s.window->settingsTab()->setCurrentIndex(1);
        // Shows that the long text really arrived at the label; otherwise the size check after it
        // would prove nothing.
        QCOMPARE(Control<QLabel>(s.settingPage(), setting_page_ids::kIdFirmwareText)->text(),
                 QString(60, 'W'));
        QCOMPARE(s.window->size(), size);
    }

    void theWindowHasTheProgramIcon() {
        Status s;
        // The icon must also yield a picture at 32 pixels, so an icon whose image cannot be loaded
        // does not pass.
        QVERIFY(HasIcon(s.window.get()));
    }

    // The wait box is above the window and has the keyboard until the first handshake is over.
    void theWaitBoxTakesTheFocusForItsSecond() {
        Status s(InterfaceType::Usb, false);
        // A window can be active only once it is on the screen, so the focus checks wait for that.
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // Valid only until the startup ends; the box must not be used after Start below.
        WaitBox* box = s.window->waitBox();
        QVERIFY(box);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(box), 500);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
        // The window taking the activation back gives it straight back to the wait box.
        s.window->activateWindow();
        // Gives the activation time to go to the window and come back. Without the pause the next
        // check could pass on the old state, before anything had happened.
        QTest::qWait(100);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(box), 500);
        // The focus checks have to fit into the startup second; this shows that the box had not
        // simply gone meanwhile.
        QVERIFY(s.window->waitBox());
        s.Start();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(s.window.get()), 1000);
    }

    // Save Status with the desktop's dialogs: a new file is created only after the user agrees,
    // an existing one is replaced only after the user agrees.
    void saveStatusAsksBeforeCreatingAndBeforeReplacing() {
        QTemporaryDir dir;
        Status s;
        // The fixture's window was built with the recorded chooser, so it is destroyed and built
        // again with the desktop's one. The old window goes first, so that two never work on the
        // same link, and the new one has its own wait box to sit out.
        s.services.files = NativeFileChooser();
        s.window.reset();
        s.window = std::make_unique<StatusWindow>(s.link, s.services);
        s.window->show();
        s.Start();
        s.click(kIdGetStatus);
        const QString path = dir.filePath("new.sts");
        QStringList questions;
        QStringList seen; // title and filter of every file dialog
        auto chooseFile = [&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            // A modal window of another kind is dismissed, not left open, because the click that
            // opened it would otherwise never return. The checks on the texts then report the
            // mismatch.
            if (!d) return qobject_cast<QDialog*>(w)->reject();
            // Three strings for each dialog, which the loop at the end relies on.
            seen << d->windowTitle() << d->selectedNameFilter() << QString::number(d->nameFilters().size());
            TypeFileName(d, path);
        };
        auto answer = [&](QMessageBox::StandardButton button) {
            // The button is captured by value because the returned step outlives this call; the
            // list of questions belongs to the test and is shared.
            return [&questions, button](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box) return qobject_cast<QDialog*>(w)->reject();
                questions << box->text();
                box->button(button)->click();
            };
        };
        auto cancel = [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); };
        {
            // No to the creation: back in the file dialog, which is then cancelled.
            ModalAnswers answers({chooseFile, answer(QMessageBox::No), cancel});
            // The click returns only when the last dialog has closed, so the answers must be set
            // up before it. Their timer keeps firing inside the dialogs' own event loops.
            s.click(kIdSaveStatus);
            // File dialog, question, and the file dialog again: declining leads back to choosing a
            // name, not out of saving.
            QCOMPARE(answers.answered(), size_t(3));
        }
        QCOMPARE(questions, QStringList{"new.sts does not exist.\nDo you want to create it?"});
        QVERIFY(!QFileInfo::exists(path));
        {
            ModalAnswers answers({chooseFile, answer(QMessageBox::Yes)});
            s.click(kIdSaveStatus);
            QCOMPARE(answers.answered(), size_t(2));
        }

        QCOMPARE(QFileInfo(path).size(), qint64(292));
        questions.clear();
        // Cut to 7 bytes, so that an untouched file and a replaced one can be told apart by size
        // alone.
        QFile::resize(path, 7);
        {
            ModalAnswers answers({chooseFile, answer(QMessageBox::No), cancel});
            s.click(kIdSaveStatus);
        }
        QCOMPARE(QFileInfo(path).size(), qint64(7));
        {
            ModalAnswers answers({chooseFile, answer(QMessageBox::Yes)});
            s.click(kIdSaveStatus);
        }
        // Only the two replace questions are here, since the list was emptied after the file had
        // been created.
        QCOMPARE(questions, (QStringList{"new.sts already exists.\nDo you want to replace it?",
                                         "new.sts already exists.\nDo you want to replace it?"}));
        QCOMPARE(QFileInfo(path).size(), qint64(292));
        QVERIFY(s.view.messages.size() == 1); // only Get Status's
        // Four saves with three strings each. The file dialogs that came back after a No were
        // answered by cancel, which records nothing.
        QCOMPARE(seen.size(), 4 * 3);
        for (int i = 0; i < seen.size(); i += 3)
            QCOMPARE(seen.mid(i, 3), (QStringList{"Save current status", "Status Files (*.sts)", "1"}));
    }

    void exitClosesTheWindow() {
        Status s;
        QSignalSpy rejected(s.window.get(), &QDialog::rejected);
        s.click(kIdExit);
        // The rejection happens within the click, so it is counted without any waiting.
        QCOMPARE(rejected.count(), 1);
    }
};

// The class is declared in this source file, so the moc output has to be included after it;
// without that the meta-object code Qt Test uses to find the slots would be missing.
TARNWELL_GUI_TEST_MAIN(StatusWindowTest)
#include "StatusWindowTest.moc"
