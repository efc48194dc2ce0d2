/*
 * Drives the command editor dialog and its three pickers through real mouse and key events, then
 * checks the hex text, the bytes that reach a simulated printer, the files written and the
 * messages shown. Most cases build a fresh fixture, click controls by their ids and compare the
 * whole text. The pickers are modal, so the code that answers one has to be scheduled before the
 * click that opens it. File names come from a canned answer in the fixture, except in the cases
 * that install the desktop's own file dialogs. The state a case inspects (text, wire writes,
 * messages, file requests) accumulates in the fixture until the case clears it.
 */
#include "CommandTestEditor.h"
#include "CommandTestEditorIds.h"
#include "Pickers.h"
#include "editor/CommandText.h"
#include "protocol/Commands.h"
#include "util/FileIo.h"

#include "GuiFixture.h"
#include "OtherUser.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace tarnwell;
using namespace tarnwell::gui;
using namespace tarnwell::testing;
using namespace tarnwell::gui::editor_ids;
using namespace tarnwell::gui::picker_ids;

namespace {

// One editor on a simulated USB printer, with recorded messages and a scripted file chooser. The
// chooser's lambda holds `this`, so a fixture must stay at the address where it was built.
struct Editor {
    Editor() {
        link.Attach(std::make_unique<SimTransport>(printer.model, printer.wire), InterfaceType::Usb);
        services.messages = &view;
        // Stands in for the file dialog: it records what the editor asked for and answers at once
        // with `nextFile`. While `nextFile` is empty, the editor takes the answer as no file
        // chosen.
        services.files = [this](QWidget*, const gui::FileRequest& r) {
            requests.push_back(r);
            return nextFile;
        };
        editor = std::make_unique<CommandTestEditor>(link, services);
        editor->show();
    }
    void click(int id) { QTest::mouseClick(Control<QAbstractButton>(editor.get(), id), Qt::LeftButton); }
    // Clicks `id`, which opens a picker; `answer` handles the picker while it runs.
    void pick(int id, std::function<void(QDialog*)> answer) {
        // The click does not return until the picker closes, so the answer is queued first and
        // runs inside the picker's own event loop. `answer` must therefore close the picker with
        // OK or reject, or the click never comes back.
        QTimer::singleShot(0, editor.get(), [answer] {
            auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A failed check inside this lambda leaves only the lambda; the test function goes on
            // after the click, with the failure already recorded.
            QVERIFY(picker);
            answer(picker);
        });
        click(id);
    }
    QString text() const { return editor->edit()->toPlainText(); }
    // Joins the writes into one run of bytes, so the boundaries between writes are lost; cases
    // that care about them look at `printer.wire->writes` directly.
    std::vector<uint8_t> Sent() const {
        std::vector<uint8_t> all;
        for (const auto& w : printer.wire->writes)
            all.insert(all.end(), w.begin(), w.end());
        return all;
    }

    // Members are destroyed from the last to the first, so `editor` goes before the services,
    // view, link and printer it was built on. Keep it at the end.
    InProcessPrinter printer;
    PrinterLink link;
    RecordingView view;
    EditorServices services;
    QString nextFile;
    std::vector<gui::FileRequest> requests;
    std::unique_ptr<CommandTestEditor> editor;
};

// Closes a picker through its OK button rather than by calling accept(), so the button's own
// wiring is exercised too.
void Ok(QDialog* d) {
    QTest::mouseClick(Control<QPushButton>(d, picker_ids::kIdOk), Qt::LeftButton);
}

} // namespace

class CommandTestEditorTest : public QObject {
    Q_OBJECT
  private slots:
    void oneClickTextsGoToTheEnd() {
        Editor e;
        QCOMPARE(e.editor->windowTitle(), QString("Command Test Editor"));
        // Each text ends in a space, which keeps the bytes apart when the next command is appended
        // directly behind it.
        const std::vector<std::pair<int, QString>> buttons{{kIdFontA, "1b 21 00 "},
                                                           {kIdFontB, "1b 21 01 "},
                                                           {kIdLeftAlignment, "1b 61 00 "},
                                                           {kIdCenterAlignment, "1b 61 01 "},
                                                           {kIdRightAlignment, "1b 61 02 "},
                                                           {kIdPaperCut, "0a 1d 56 42 00 "},
                                                           {kIdFeed, "0a "},
                                                           {kIdOpenDrawer1, "1b 70 00 19 ff "},
                                                           {kIdOpenDrawer2, "1b 70 01 19 ff "}};
        QString expected;
        for (const auto& [id, text] : buttons) {
            // The caret may be anywhere; the text goes to the end all the same.
            QTextCursor start = e.editor->edit()->textCursor();
            // Moving the caret to the start before each click makes an insertion at the caret show
            // up as a wrong order in the text.
            start.movePosition(QTextCursor::Start);
            e.editor->edit()->setTextCursor(start);
            e.click(id);
            expected += text;
            QCOMPARE(e.text(), expected);
            // The caret ends behind the last character, so a further click or typed text carries
            // on from there.
            QCOMPARE(e.editor->edit()->textCursor().position(), expected.size());
            QVERIFY(!e.editor->edit()->textCursor().hasSelection());
        }
    }

    void boldAndUnderlineToggle() {
        Editor e;
        // An odd number of clicks: on (01), off (00), on (01). The box is left checked, which the
        // check after Clear relies on.
        for (int i = 0; i < 3; ++i)
            e.click(kIdBold);
        QCOMPARE(e.text(), QString("1b 45 01 1b 45 00 1b 45 01 "));
        e.click(kIdClear);
        QCOMPARE(e.text(), QString(""));
        QVERIFY(Control<QCheckBox>(e.editor.get(), kIdBold)->isChecked()); // Clear leaves the boxes
        // The first underline click gives 01 although bold is still checked, so the two boxes keep
        // separate states.
        e.click(kIdUnderline);
        e.click(kIdUnderline);
        QCOMPARE(e.text(), QString("1b 2d 01 1b 2d 00 "));
    }

    void lineSpacing() {
        struct Case {
            int steps;
            QString text;
        };
        // Steps start from 0 and the value is written as two lower-case hex digits: 15 gives 0f,
        // 16 gives 10, and -1 wraps to 255, which gives ff.
        for (const Case c :
             {Case{0, "1b 33 00 "}, Case{15, "1b 33 0f "}, Case{16, "1b 33 10 "}, Case{-1, "1b 33 ff "}}) {
            // A new editor for each case, so the text compared below holds just that case's
            // command.
            Editor e;
            e.pick(kIdLineSpacing, [c](QDialog* d) {
                QCOMPARE(d->windowTitle(), QString("Select Range(0~255)"));
                auto* spin = Control<QSpinBox>(d, kIdRangeSpin);
                spin->stepBy(c.steps);
                Ok(d);
            });
            QCOMPARE(e.text(), c.text);
        }
        Editor e;
        e.pick(kIdLineSpacing, [](QDialog* d) {
            // Choosing the default spacing disables the number and appends the two-byte command 1b
            // 32, with no value byte behind it.
            Control<QCheckBox>(d, kIdDefaultLineSpacing)->click();
            QVERIFY(!Control<QSpinBox>(d, kIdRangeSpin)->isEnabled());
            Ok(d);
        });
        QCOMPARE(e.text(), QString("1b 32 "));
    }

    void pickerDefaultsAndTheSpinControlWraps() {
        // The pickers are built directly and never run, which is enough to read their initial
        // values and step the number.
        SelectRangeDialog range;
        auto* spin = Control<QSpinBox>(&range, kIdRangeSpin);
        QCOMPARE(spin->value(), 0);
        QVERIFY(Control<QLineEdit>(&range, kIdRangeValue)->isReadOnly());
        // The range is circular: one step down from 0 gives 255, and one step up from there gives
        // 0 again.
        spin->stepBy(-1);
        QCOMPARE(spin->value(), 255);
        spin->stepBy(1);
        QCOMPARE(spin->value(), 0);
        SelectCodepageDialog codepage;
        QCOMPARE(Control<QComboBox>(&codepage, kIdCodepageList)->count(), 30);
        QCOMPARE(Control<QComboBox>(&codepage, kIdCodepageList)->currentIndex(), 0);
        SelectAddressDialog address;
        QCOMPARE(address.windowTitle(), QString("Select Address"));
        // The entries are compared in order, so a changed order fails as well as a changed text.
        QCOMPARE(Entries(Control<QComboBox>(&address, kIdAddressList)),
                 QStringList({"01", "02", "03", "04", "05"}));
        QCOMPARE(Control<QComboBox>(&address, kIdAddressList)->currentText(), QString("01"));
    }

    void selectCodepageAndNvImage() {
        Editor e;
        // OK without touching the list takes the first entry, index 0, whose code is 00.
        e.pick(kIdSelectCodepage, [](QDialog* d) { Ok(d); });
        e.pick(kIdSelectCodepage, [](QDialog* d) {
            // The appended code is not the list index: index 6 gives 10 (hex) and index 29 gives
            // 28 (hex).
            Control<QComboBox>(d, kIdCodepageList)->setCurrentIndex(6);
            QCOMPARE(Control<QComboBox>(d, kIdCodepageList)->currentText(), QString("WPC1252 (Lantin 1)"));
            Ok(d);
        });
        e.pick(kIdSelectCodepage, [](QDialog* d) {
            Control<QComboBox>(d, kIdCodepageList)->setCurrentIndex(29);
            Ok(d);
        });
        QCOMPARE(e.text(), QString("1b 74 00 1b 74 10 1b 74 28 "));
        e.click(kIdClear);
        e.pick(kIdPrintNvImage, [](QDialog* d) { Ok(d); });
        e.pick(kIdPrintNvImage, [](QDialog* d) {
            // The typed address goes into the text unpadded, as "1c 70 7 00 ", unlike the listed
            // entries, which have two digits.
            Control<QComboBox>(d, kIdAddressList)->setEditText("7");
            Ok(d);
        });
        QCOMPARE(e.text(), QString("1c 70 01 00 1c 70 7 00 "));
        e.click(kIdWriteCommand);
        // The lone digit 7 is converted to the byte 0x07, so the command still has four bytes when
        // it is sent.
        QCOMPARE(e.Sent(), (std::vector<uint8_t>{0x1C, 0x70, 0x01, 0x00, 0x1C, 0x70, 0x07, 0x00}));
    }

    void aCancelledPickerAppendsNothingButScrollsToTheEnd() {
        Editor e;
        QString lots;
        // The text has to be taller than the view; with a few lines the scroll bar's maximum could
        // be 0, and the check at the end would hold without any scrolling.
        for (int i = 0; i < 200; ++i)
            lots += "1b 40\n";
        e.editor->edit()->setPlainText(lots);
        e.editor->edit()->verticalScrollBar()->setValue(0);
        // Cancelling leaves the text alone but still moves the view from the top, where it was
        // just put, to the bottom.
        e.pick(kIdLineSpacing, [](QDialog* d) { d->reject(); });
        QCOMPARE(e.text(), lots);
        QCOMPARE(e.editor->edit()->verticalScrollBar()->value(),
                 e.editor->edit()->verticalScrollBar()->maximum());
    }

    void writeCommandSendsTheConvertedBytes() {
        Editor e;
        // Mixes the accepted spellings: upper-case digits without spaces, a line break, and
        // lower-case digits with spaces. All of it becomes six bytes in a single write.
        e.editor->edit()->setPlainText("1D61FF0A\n1b 40 ");
        e.click(kIdWriteCommand);
        QCOMPARE(e.printer.wire->writes.size(), size_t(1));
        QCOMPARE(e.Sent(), (std::vector<uint8_t>{0x1D, 0x61, 0xFF, 0x0A, 0x1B, 0x40}));
        // The simulated printer reads 1D 61 FF as the first event and 1B 40 as the second; the
        // line feed between them adds no event.
        QCOMPARE(e.printer.model.events(), (std::vector<std::string>{"asb 255", "init"}));
        e.printer.wire->writes.clear();
        // Neither an empty text nor one of blanks, tabs and line breaks produces a write, and
        // neither brings up a message.
        e.editor->edit()->setPlainText("");
        e.click(kIdWriteCommand);
        e.editor->edit()->setPlainText(" \n\t ");
        e.click(kIdWriteCommand);
        QVERIFY(e.printer.wire->writes.empty());
        QVERIFY(e.view.messages.empty());
    }

    void printTestStringIsTwoWrites() {
        Editor e;
        e.editor->edit()->setPlainText("1b 40");
        e.click(kIdPrintTestString);
        // The two writes are checked separately, because their boundary is part of what is
        // expected: 52 bytes first, then the three bytes of 1B 4A FF. The editor's own text is
        // neither sent nor changed.
        QCOMPARE(e.printer.wire->writes.size(), size_t(2));
        QCOMPARE(e.printer.wire->writes[0].size(), size_t(52));
        QCOMPARE(e.printer.wire->writes[1], (std::vector<uint8_t>{0x1B, 0x4A, 0xFF}));
        QCOMPARE(e.text(), QString("1b 40"));
    }

    void saveAndLoad() {
        QTemporaryDir dir;
        Editor e;
        // With no text, Save stops at the warning before it asks for a file, hence the check that
        // no request was recorded.
        e.click(kIdSave);
        QCOMPARE(e.view.MessageTexts(), std::vector<std::string>{"No data to write"});
        QCOMPARE(e.view.messages[0].caption, std::string("Warning"));
        QVERIFY(e.requests.empty());

        e.editor->edit()->setPlainText("1b 40 0a");
        e.nextFile = dir.filePath("command.bin");
        e.click(kIdSave);
        QCOMPARE(e.requests.back().initialName, QString("command.bin"));
        QCOMPARE(e.requests.back().defaultSuffix, QString("bin"));
        // The file holds the converted bytes and not the text: "1b 40 0a" is eight characters but
        // three bytes.
        QCOMPARE(QFileInfo(e.nextFile).size(), qint64(3));
        e.click(kIdClear);
        // `nextFile` still names the file just saved, so this reads it back. The loaded text has a
        // space after every byte, also the last one, which the typed text lacked.
        e.click(kIdLoad);
        QCOMPARE(e.requests.back().initialName, QString("*.bin"));
        QCOMPARE(e.text(), QString("1b 40 0a "));

        // The unnamed stream creates the file and closes it within this statement, leaving it with
        // zero bytes.
        std::ofstream(dir.filePath("empty.bin").toStdString());
        e.nextFile = dir.filePath("empty.bin");
        e.click(kIdLoad);
        QCOMPARE(e.text(), QString(""));

        e.view.messages.clear();
        e.editor->edit()->setPlainText("1b");
        e.nextFile.clear();
        e.click(kIdLoad);
        // Load clears the text even when no file is chosen; the "1b" set above is gone.
        QCOMPARE(e.text(), QString(""));
        QCOMPARE(e.view.MessageTexts(), std::vector<std::string>{"Don't select load file"});
        // Captions are compared with case: this one is "warning", while Save with no text uses
        // "Warning".
        QCOMPARE(e.view.messages[0].caption, std::string("warning"));
        QVERIFY(e.view.messages[0].icon == MessageIcon::Warning);

        e.view.messages.clear();
        e.editor->edit()->setPlainText("1b");
        e.click(kIdSave);
        QCOMPARE(e.view.MessageTexts(), std::vector<std::string>{"Don't select save file"});

        // A file that cannot be written leaves the old one as it was.
        e.view.messages.clear();
        // The folder in this path does not exist, so the write fails. The message has a fixed
        // text, with the particular reason in its detail.
        e.nextFile = dir.filePath("no-such-folder/command.bin");
        e.click(kIdSave);
        QCOMPARE(e.view.MessageTexts(),
                 std::vector<std::string>{"The file could not be written; nothing was changed."});
        QVERIFY(!e.view.messages[0].detail.empty());
    }

    // Save follows no other account's link to a folder in a shared folder: the command file is
    // not written where the link points.
    void saveFollowsNoOtherUsersFolderLink() {
        // The case needs a second account; where there is none to use, it is skipped and the
        // reason is reported.
        if (const std::string why = WhyNoOtherUser(); !why.empty()) QSKIP(why.c_str());
        QTemporaryDir dir;
        const PlantedFolderLink planted(dir.path().toStdString());
        QVERIFY(planted.planted);
        Editor e;
        e.editor->edit()->setPlainText("1b 40");
        // Two different paths are tried, and both must be refused with the same message and the
        // same detail.
        for (const auto& path : {planted.link / "command.bin", planted.mine / "command.bin"}) {
            e.view.messages.clear();
            e.nextFile = QString::fromStdString(path.string());
            e.click(kIdSave);
            QCOMPARE(e.view.MessageTexts(),
                     std::vector<std::string>{"The file could not be written; nothing was changed."});
            QCOMPARE(e.view.messages[0].detail, planted.Refusal() + "nothing was written.");
        }
        // is_empty throws if the folder is missing, so this also shows that "sub" still exists.
        // The count of one below then means that nothing was written beside it.
        QVERIFY(std::filesystem::is_empty(planted.roots / "sub"));
        QCOMPARE(std::distance(std::filesystem::directory_iterator(planted.roots), {}), std::ptrdiff_t(1));
    }

    // Every entry of the code page picker with the code its choice appends, in order.
    void theCodePagePickerInFull() {
        // The position in this list is the index in the combo box, so the order matters: it is
        // compared with the picker's entries and used again to choose each one.
        const std::vector<std::pair<QString, QString>> entries{
            {"PC437 (USA: Standard Europe)", "00"},
            {"Katakana", "01"},
            {"PC850 (Multilingual)", "02"},
            {"PC860 (Portugues)", "03"},
            {"PC863 (Canadian-French)", "04"},
            {"PC865 (Nordic)", "05"},
            {"WPC1252 (Lantin 1)", "10"},
            {"PC866 (Cyrillic #2)", "11"},
            {"PC852 (Latin 2)", "12"},
            {"PC858 (Euro)", "13"},
            {"PC862 (Hebrew DOS code)", "15"},
            {"PC864 (Arabic)", "16"},
            {"Thai character code 42", "17"},
            {"WPC1253 (Greek)", "18"},
            {"WPC1254 (Turkish)", "19"},
            {"WPC1257 (Baltic)", "1a"},
            {"Farsi", "1b"},
            {"WPC1251 (Cyrillic)", "1c"},
            {"PC737 (Greek)", "1d"},
            {"PC775 (Baltic)", "1e"},
            {"Thai character code 14", "1f"},
            {"Hebrew Old code", "20"},
            {"WPC1255 (Hebrew)", "21"},
            {"Thai character code 11", "22"},
            {"Thai character code 18", "23"},
            {"PC855 (Cyrillic)", "24"},
            {"PC857 (Turkish)", "25"},
            {"PC928 (Greek)", "26"},
            {"Thai16", "27"},
            {"WPC1256 (Arabic)", "28"},
        };
        // Keeps the list and the fixed bound of 30 in the loop below in step; a shorter list would
        // be indexed past its end.
        QCOMPARE(entries.size(), size_t(30));
        SelectCodepageDialog picker;
        QStringList names;
        for (const auto& entry : entries)
            names << entry.first;
        QCOMPARE(Entries(Control<QComboBox>(&picker, kIdCodepageList)), names);

        Editor e;
        QString expected;
        // The codes have gaps, so an index cannot be turned into a code by adding an offset: index
        // 5 is 05, index 6 is 10, index 9 is 13 and index 10 is 15.
        for (int i = 0; i < 30; ++i) {
            e.pick(kIdSelectCodepage, [i](QDialog* d) {
                Control<QComboBox>(d, kIdCodepageList)->setCurrentIndex(i);
                Ok(d);
            });
            // One editor serves the whole loop, so the text grows by nine characters per choice
            // and is compared once at the end.
            expected += "1b 74 " + entries[static_cast<size_t>(i)].second + " ";
        }
        QCOMPARE(e.text(), expected);
    }

    void theAddressPickerInFull() {
        SelectAddressDialog picker;
        auto* list = Control<QComboBox>(&picker, kIdAddressList);
        QCOMPARE(Entries(list), QStringList({"01", "02", "03", "04", "05"}));
        QVERIFY(list->isEditable());
        Editor e;
        // Index 0 is address 01 and index 4 is address 05, so the appended address is the entry's
        // text and not its index.
        for (int i = 0; i < 5; ++i)
            e.pick(kIdPrintNvImage, [i](QDialog* d) {
                Control<QComboBox>(d, kIdAddressList)->setCurrentIndex(i);
                Ok(d);
            });
        QCOMPARE(e.text(), QString("1c 70 01 00 1c 70 02 00 1c 70 03 00 1c 70 04 00 1c 70 05 00 "));
    }

    // What is typed into the address picker is what OK returns, typed key by key and confirmed with
    // the first Enter: no entry completes it ("0" is not made "01").
    void theAddressPickerReturnsTheTextAsTyped() {
        // "0" and "1" would reveal a completion to a listed entry, "07" a change to the leading
        // zero, and the empty text a fallback to the preselected "01".
        for (const QString typed : {QString("0"), QString("1"), QString("07"), QString("")}) {
            Editor e;
            QString shown;
            bool stillOpen = true;
            // Capturing by reference works because pick() returns only after the picker has
            // closed, while `shown` and `stillOpen` are still alive.
            e.pick(kIdPrintNvImage, [&](QDialog* d) {
                QLineEdit* field = Control<QComboBox>(d, kIdAddressList)->lineEdit();
                QVERIFY(field);
                d->activateWindow();
                // A widget has keyboard focus only while its window is active, so the hasFocus()
                // check below depends on this wait.
                QVERIFY(QTest::qWaitForWindowActive(d));
                field->setFocus();
                QVERIFY(field->hasFocus());
                // The field starts with "01" in it; selecting and deleting that first leaves
                // nothing but the typed keys.
                field->selectAll();
                QTest::keyClick(field, Qt::Key_Backspace);
                QTest::keyClicks(field, typed);
                // Read before Enter, so that a completion made while typing is told apart from a
                // change made on confirming.
                shown = field->text();
                QTest::keyClick(field, Qt::Key_Return);
                stillOpen = d->isVisible();
                // If Enter did not close the picker, it is closed here so that the click can
                // return; `stillOpen` keeps the failure for the check below.
                if (stillOpen) d->reject();
            });
            QCOMPARE(shown, typed);
            QVERIFY2(!stillOpen, qPrintable(typed));
            // With nothing typed, the two separating spaces remain: "1c 70  00 ".
            QCOMPARE(e.text(), "1c 70 " + typed + " 00 ");
        }
    }

    // Wider than tall as its template, with every button inside a 1366 x 768 screen.
    void theEditorIsWiderThanTallAndFitsASmallScreen() {
        Editor e;
        QVERIFY(QTest::qWaitForWindowExposed(e.editor.get()));
        QVERIFY(e.editor->width() > e.editor->height());
        QVERIFY(FitsSmallScreen(e.editor.get()));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(e.editor->minimumSize(), e.editor->maximumSize());
        QVERIFY(HasIcon(e.editor.get()));
        const QRect inside = e.editor->rect();
        const auto buttons = e.editor->findChildren<QAbstractButton*>();
        QCOMPARE(buttons.size(), qsizetype(20)); // 18 push buttons and 2 check boxes
        for (QAbstractButton* b : buttons) {
            QVERIFY2(b->isVisible(), qPrintable(b->text()));
            // Buttons may sit inside nested widgets, so their corner is mapped to the editor's
            // coordinates before it is compared with the editor's rectangle.
            const QRect r(b->mapTo(e.editor.get(), QPoint(0, 0)), b->size());
            QVERIFY2(inside.contains(r), qPrintable(b->text()));
            // A button narrower than its minimum hint would cut off its caption.
            QVERIFY2(b->width() >= b->minimumSizeHint().width(), qPrintable(b->text()));
        }
        for (QDialog* d : std::initializer_list<QDialog*>{new SelectRangeDialog, new SelectCodepageDialog,
                                                          new SelectAddressDialog}) {
            QVERIFY(HasIcon(d));
            QCOMPARE(d->minimumSize(), d->maximumSize());
            QVERIFY(d->width() > d->height());
            delete d;
        }
    }

    void enterPressesTheFocusedButtonOnly() {
        Editor e;
        e.editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e.editor.get()));
        // Counts the times the dialog ends by acceptance; it has to stay at 0 until the Close
        // button is pressed at the end.
        QSignalSpy accepted(e.editor.get(), &QDialog::accepted);
        // In the text, Enter is a line break.
        e.editor->edit()->setFocus();
        QTest::keyClicks(e.editor->edit(), "1b");
        QTest::keyClick(e.editor->edit(), Qt::Key_Return);
        QTest::keyClicks(e.editor->edit(), "40");
        QCOMPARE(e.text(), QString("1b\n40"));
        // On a button, Enter presses it.
        auto* clear = Control<QPushButton>(e.editor.get(), kIdClear);
        // Clear serves as the probe because its effect shows in the text without closing the
        // dialog.
        clear->setFocus();
        QTest::keyClick(clear, Qt::Key_Return);
        QCOMPARE(e.text(), QString(""));
        QCOMPARE(accepted.count(), 0);
        // On a check box no button is pressed: the editor has no default button, and what was
        // typed stays.
        QSignalSpy rejected(e.editor.get(), &QDialog::rejected);
        e.editor->edit()->setFocus();
        QTest::keyClicks(e.editor->edit(), "1d 61");
        // Both Enter keys are tried, since Qt reports the main one as Key_Return and the keypad's
        // as Key_Enter. Neither may toggle the box, press a button or end the dialog.
        for (int box : {kIdBold, kIdUnderline}) {
            auto* check = Control<QCheckBox>(e.editor.get(), box);
            check->setFocus();
            QTest::keyClick(check, Qt::Key_Return);
            QTest::keyClick(check, Qt::Key_Enter, Qt::KeypadModifier);
            QCOMPARE(e.text(), QString("1d 61"));
            QVERIFY(!check->isChecked());
        }
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(rejected.count(), 0);
        QVERIFY(e.editor->isVisible());
        auto* close = Control<QPushButton>(e.editor.get(), kIdClose);
        close->setFocus();
        QTest::keyClick(close, Qt::Key_Enter, Qt::KeypadModifier);
        // Close ends the dialog as accepted, and this is the first and only acceptance in the
        // whole sequence.
        QCOMPARE(accepted.count(), 1);
    }

    // With the desktop's dialogs: "All files(*.*)" lists files without an extension too, a name
    // typed without an extension is taken as typed when such a file exists, and ".bin" is added
    // otherwise.
    void commandFileDialogsTakeNamesAsTyped() {
        QTemporaryDir dir;
        std::ofstream(dir.filePath("noext").toStdString(), std::ios::binary) << "\x1b\x40";
        std::ofstream(dir.filePath("cmd.bin").toStdString(), std::ios::binary) << "\x0a";
        std::ofstream(dir.filePath("notes.txt").toStdString(), std::ios::binary) << "x";
        Editor e;
        // The fixture's editor was built with the scripted chooser, so it is replaced by one built
        // after the native chooser is in the services.
        e.editor.reset();
        e.services.files = NativeFileChooser();
        e.editor = std::make_unique<CommandTestEditor>(e.link, e.services);
        e.editor->show();

        QStringList shownFilters;
        QStringList listedAllFiles;
        // Makes the handler for one file dialog: it optionally switches to the second filter, goes
        // to the temporary folder and enters `name`. `name` is copied into the handler, while the
        // lists it fills are captured by reference.
        auto typeName = [&](const QString& name, bool allFiles) {
            return [&, name, allFiles](QWidget* w) {
                auto* d = qobject_cast<QFileDialog*>(w);
                // Some other dialog came up instead; it is rejected so that its event loop ends,
                // and the checks after the click then fail rather than hang.
                if (!d) return qobject_cast<QDialog*>(w)->reject();
                if (auto* types = d->findChild<QComboBox*>("fileTypeCombo")) shownFilters = Entries(types);
                if (allFiles) {
                    d->selectNameFilter(DialogFilters(CommandFileFilters())[1]);
                    // The patterns come from the dialog's own file model and are then applied to
                    // the folder with QDir, so the listing does not depend on the model having
                    // finished loading in the background.
                    const QStringList patterns = d->findChild<QFileSystemModel*>()->nameFilters();
                    listedAllFiles = QDir(dir.path()).entryList(patterns, QDir::Files, QDir::Name);
                }
                // The name is entered without a path, so the dialog must already be in the
                // temporary folder.
                d->setDirectory(dir.path());
                TypeFileName(d, name);
            };
        };
        {
            ModalAnswers answers({typeName("noext", true)});
            e.click(kIdLoad);
        }
        // The filter list is read from the running dialog, which shows both the captions and their
        // order to the user.
        QCOMPARE(shownFilters, QStringList({"Binary files(*.bin)", "All files(*.*)"}));
        QCOMPARE(listedAllFiles, QStringList({"cmd.bin", "noext", "notes.txt"}));
        // The file "noext" exists under exactly that name, so its two bytes are loaded and no
        // suffix is added.
        QCOMPARE(e.text(), QString("1b 40 "));
        {
            // There is no file "cmd", so ".bin" is added and the one byte of "cmd.bin" is loaded.
            ModalAnswers answers({typeName("cmd", false)});
            e.click(kIdLoad);
        }
        QCOMPARE(e.text(), QString("0a "));

        // Saving: a new name gets ".bin"; an existing file without extension is replaced after
        // the question.
        e.editor->edit()->setPlainText("1b 61 01");
        {
            ModalAnswers answers({typeName("out", false)});
            e.click(kIdSave);
        }
        QCOMPARE(QFileInfo(dir.filePath("out.bin")).size(), qint64(3));
        // Makes sure that the suffixed file is the one written, with no second file left under the
        // bare name.
        QVERIFY(!QFileInfo::exists(dir.filePath("out")));
        QStringList questions;
        {
            // Two windows appear in turn: the file dialog, then the question about replacing,
            // which is recorded and answered with Yes.
            ModalAnswers answers({typeName("noext", false), [&](QWidget* w) {
                                      auto* box = qobject_cast<QMessageBox*>(w);
                                      if (!box) return qobject_cast<QDialog*>(w)->reject();
                                      questions << box->text();
                                      box->button(QMessageBox::Yes)->click();
                                  }});
            e.click(kIdSave);
        }
        QCOMPARE(questions, QStringList{"noext already exists.\nDo you want to replace it?"});
        // The file held two bytes before; three show that the new command replaced it.
        QCOMPARE(QFileInfo(dir.filePath("noext")).size(), qint64(3));
        QVERIFY(e.view.messages.empty());
    }

    // The desktop's dialogs open in the home folder, not in the program's working folder, and then
    // in the folder of the file chosen last, while it is there.
    void fileDialogsOpenInTheFolderUsedLastElseTheHomeFolder() {
        QTemporaryDir home, elsewhere;
        // If the working folder were the home folder, the test could not tell which of the two the
        // dialog had opened in.
        QVERIFY(QDir::currentPath() != home.path());
        const QByteArray homeBefore = qgetenv("HOME");
        // Qt takes the home folder from this variable on Unix, so the dialogs see the temporary
        // one. It is set before the chooser is created.
        qputenv("HOME", home.path().toLocal8Bit());
        Editor e;
        e.editor.reset();
        e.services.files = NativeFileChooser();
        e.editor = std::make_unique<CommandTestEditor>(e.link, e.services);
        e.editor->show();
        e.editor->edit()->setPlainText("1b 40");
        QStringList opened; // the folder each dialog opened in
        // Makes a handler that notes the folder the dialog opened in and then enters `path`; an
        // empty path cancels the dialog instead.
        auto choose = [&](const QString& path) {
            return [&opened, path](QWidget* w) {
                auto* d = qobject_cast<QFileDialog*>(w);
                if (!d) return qobject_cast<QDialog*>(w)->reject();
                opened << d->directory().absolutePath();
                if (path.isEmpty()) return d->reject();
                TypeFileName(d, path);
            };
        };
        {
            ModalAnswers answers({choose(elsewhere.filePath("first.bin"))});
            e.click(kIdSave);
        }
        QVERIFY(QFileInfo::exists(elsewhere.filePath("first.bin")));
        {
            ModalAnswers answers({choose(elsewhere.filePath("first.bin"))});
            e.click(kIdLoad);
        }
        QCOMPARE(e.text(), QString("1b 40 "));
        // With the last used folder deleted, the next dialog has to fall back to the home folder.
        elsewhere.remove();
        {
            ModalAnswers answers({choose({})});
            e.click(kIdSave);
        }
        // One entry per dialog: the first save opens at home, the load opens in the folder of that
        // save, and the last save opens at home again because that folder is gone.
        QCOMPARE(opened, (QStringList{QDir(home.path()).absolutePath(), QDir(elsewhere.path()).absolutePath(),
                                      QDir(home.path()).absolutePath()}));
        // The environment belongs to the whole process, so the old value is put back for the tests
        // that run later.
        qputenv("HOME", homeBefore);
    }

    // A command file above the limit is refused before it becomes text; one at the limit is not.
    void aCommandFileAboveTheLimitIsRefused() {
        // Pins the limit at 16,777,216 bytes, because the message checked below states 16 MiB in
        // words.
        QCOMPARE(kCommandFileLimit, size_t(16) * 1024 * 1024);
        QTemporaryDir dir;
        const QString big = dir.filePath("big.bin");
        {
            QFile f(big);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One byte above the limit, 16,777,217, the smallest size that must be refused.
            QVERIFY(f.resize(qint64(kCommandFileLimit) + 1)); // sparse: nothing is written
        }
        Editor e;
        e.editor->edit()->setPlainText("1b 40");
        e.nextFile = big;
        QElapsedTimer clock;
        clock.start();
        e.click(kIdLoad);
        // Turning this many bytes into hex text and laying it out would be slow; the time bound
        // shows that the size is checked before that work.
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(e.view.MessageTexts(),
                 std::vector<std::string>{"This command file is larger than 16 MiB and was not loaded."});
        QCOMPARE(e.view.messages[0].caption, std::string("Warning"));
        QVERIFY(e.view.messages[0].icon == MessageIcon::Warning);
        // The earlier "1b 40" is gone: a refused load leaves the editor empty, just as a load with
        // no file chosen does.
        QCOMPARE(e.text(), QString(""));
    }

    // The two ways out differ in their result: the Close button accepts the dialog, Escape rejects
    // it.
    void closeAndEscapeEndTheEditor() {
        Editor e;
        QSignalSpy accepted(e.editor.get(), &QDialog::accepted);
        e.click(kIdClose);
        QCOMPARE(accepted.count(), 1);
        Editor f;
        QSignalSpy rejected(f.editor.get(), &QDialog::rejected);
        QTest::keyClick(f.editor.get(), Qt::Key_Escape);
        QCOMPARE(rejected.count(), 1);
    }
};

TARNWELL_GUI_TEST_MAIN(CommandTestEditorTest)
#include "CommandTestEditorTest.moc"
