#include "CommandTestEditor.h"
#include "Pickers.h"
#include "protocol/Commands.h"

#include "GuiFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>

using namespace tarnwell;
using namespace tarnwell::gui;
using namespace tarnwell::testing;

namespace {

struct Editor {
    Editor() {
        link.Attach(std::make_unique<SimTransport>(printer.model, printer.wire), InterfaceType::Usb);
        services.messages = &view;
        services.files = [this](QWidget*, const FileRequest& r) {
            requests.push_back(r);
            return nextFile;
        };
        editor = std::make_unique<CommandTestEditor>(link, 2, services);
        editor->show();
    }
    void click(int id) { QTest::mouseClick(Control<QAbstractButton>(editor.get(), id), Qt::LeftButton); }
    // Clicks `id`, which opens a picker; `answer` handles the picker while it runs.
    void pick(int id, std::function<void(QDialog*)> answer) {
        QTimer::singleShot(0, editor.get(), [answer] {
            auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(picker);
            answer(picker);
        });
        click(id);
    }
    QString text() const { return editor->edit()->toPlainText(); }
    std::vector<uint8_t> Sent() const {
        std::vector<uint8_t> all;
        for (const auto& w : printer.wire->writes) all.insert(all.end(), w.begin(), w.end());
        return all;
    }

    InProcessPrinter printer;
    PrinterLink link;
    RecordingView view;
    EditorServices services;
    QString nextFile;
    std::vector<FileRequest> requests;
    std::unique_ptr<CommandTestEditor> editor;
};

void Ok(QDialog* d) { QTest::mouseClick(Control<QPushButton>(d, 1), Qt::LeftButton); }

} // namespace

class CommandTestEditorTest : public QObject {
    Q_OBJECT
private slots:
    void oneClickTextsGoToTheEnd() {
        Editor e;
        QCOMPARE(e.editor->windowTitle(), QString("Command Test Editor"));
        const std::vector<std::pair<int, QString>> buttons{
            {1115, "1b 21 00 "}, {1116, "1b 21 01 "}, {1112, "1b 61 00 "}, {1113, "1b 61 01 "},
            {1114, "1b 61 02 "}, {1118, "0a 1d 56 42 00 "}, {1119, "0a "}, {16, "1b 70 00 19 ff "},
            {14, "1b 70 01 19 ff "}};
        QString expected;
        for (const auto& [id, text] : buttons) {
            // The caret may be anywhere; the text goes to the end all the same.
            QTextCursor start = e.editor->edit()->textCursor();
            start.movePosition(QTextCursor::Start);
            e.editor->edit()->setTextCursor(start);
            e.click(id);
            expected += text;
            QCOMPARE(e.text(), expected);
            QCOMPARE(e.editor->edit()->textCursor().position(), expected.size());
            QVERIFY(!e.editor->edit()->textCursor().hasSelection());
        }
    }

    void boldAndUnderlineToggle() {
        Editor e;
        for (int i = 0; i < 3; ++i) e.click(1012);
        QCOMPARE(e.text(), QString("1b 45 01 1b 45 00 1b 45 01 "));
        e.click(17);
        QCOMPARE(e.text(), QString(""));
        QVERIFY(Control<QCheckBox>(e.editor.get(), 1012)->isChecked()); // Clear leaves the boxes
        e.click(1013);
        e.click(1013);
        QCOMPARE(e.text(), QString("1b 2d 01 1b 2d 00 "));
    }

    void lineSpacing() {
        struct Case {
            int steps;
            QString text;
        };
        for (const Case c : {Case{0, "1b 33 00 "}, Case{15, "1b 33 0f "}, Case{16, "1b 33 10 "}, Case{-1, "1b 33 ff "}}) {
            Editor e;
            e.pick(15, [c](QDialog* d) {
                QCOMPARE(d->windowTitle(), QString("Select Range(0~255)"));
                auto* spin = Control<QSpinBox>(d, 1013);
                spin->stepBy(c.steps);
                Ok(d);
            });
            QCOMPARE(e.text(), c.text);
        }
        Editor e;
        e.pick(15, [](QDialog* d) {
            Control<QCheckBox>(d, 1014)->click();
            QVERIFY(!Control<QSpinBox>(d, 1013)->isEnabled());
            Ok(d);
        });
        QCOMPARE(e.text(), QString("1b 32 "));
    }

    void pickerDefaultsAndTheSpinControlWraps() {
        SelectRangeDialog range;
        auto* spin = Control<QSpinBox>(&range, 1013);
        QCOMPARE(spin->value(), 0);
        QVERIFY(Control<QLineEdit>(&range, 1009)->isReadOnly());
        spin->stepBy(-1);
        QCOMPARE(spin->value(), 255);
        spin->stepBy(1);
        QCOMPARE(spin->value(), 0);
        SelectCodepageDialog codepage;
        QCOMPARE(Control<QComboBox>(&codepage, 11)->count(), 30);
        QCOMPARE(Control<QComboBox>(&codepage, 11)->currentIndex(), 0);
        SelectAddressDialog address;
        QCOMPARE(address.windowTitle(), QString("Select Address"));
        QCOMPARE(Entries(Control<QComboBox>(&address, 1016)), QStringList({"01", "02", "03", "04", "05"}));
        QCOMPARE(Control<QComboBox>(&address, 1016)->currentText(), QString("01"));
    }

    void selectCodepageAndNvImage() {
        Editor e;
        e.pick(18, [](QDialog* d) { Ok(d); });
        e.pick(18, [](QDialog* d) {
            Control<QComboBox>(d, 11)->setCurrentIndex(6);
            QCOMPARE(Control<QComboBox>(d, 11)->currentText(), QString("WPC1252 (Lantin 1)"));
            Ok(d);
        });
        e.pick(18, [](QDialog* d) {
            Control<QComboBox>(d, 11)->setCurrentIndex(29);
            Ok(d);
        });
        QCOMPARE(e.text(), QString("1b 74 00 1b 74 10 1b 74 28 "));
        e.click(17);
        e.pick(1117, [](QDialog* d) { Ok(d); });
        e.pick(1117, [](QDialog* d) {
            Control<QComboBox>(d, 1016)->setEditText("7");
            Ok(d);
        });
        QCOMPARE(e.text(), QString("1c 70 01 00 1c 70 7 00 "));
        e.click(11);
        QCOMPARE(e.Sent(), (std::vector<uint8_t>{0x1C, 0x70, 0x01, 0x00, 0x1C, 0x70, 0x07, 0x00}));
    }

    void aCancelledPickerAppendsNothingButScrollsToTheEnd() {
        Editor e;
        QString lots;
        for (int i = 0; i < 200; ++i) lots += "1b 40\n";
        e.editor->edit()->setPlainText(lots);
        e.editor->edit()->verticalScrollBar()->setValue(0);
        e.pick(15, [](QDialog* d) { d->reject(); });
        QCOMPARE(e.text(), lots);
        QCOMPARE(e.editor->edit()->verticalScrollBar()->value(), e.editor->edit()->verticalScrollBar()->maximum());
    }

    void writeCommandSendsTheConvertedBytes() {
        Editor e;
        e.editor->edit()->setPlainText("1D61FF0A\n1b 40 ");
        e.click(11);
        QCOMPARE(e.printer.wire->writes.size(), size_t(1));
        QCOMPARE(e.Sent(), (std::vector<uint8_t>{0x1D, 0x61, 0xFF, 0x0A, 0x1B, 0x40}));
        QCOMPARE(e.printer.model.events(), (std::vector<std::string>{"asb 255", "init"}));
        e.printer.wire->writes.clear();
        e.editor->edit()->setPlainText("");
        e.click(11);
        e.editor->edit()->setPlainText(" \n\t ");
        e.click(11);
        QVERIFY(e.printer.wire->writes.empty());
        QVERIFY(e.view.messages.empty());
    }

    void printTestStringIsTwoWrites() {
        Editor e;
        e.editor->edit()->setPlainText("1b 40");
        e.click(19);
        QCOMPARE(e.printer.wire->writes.size(), size_t(2));
        QCOMPARE(e.printer.wire->writes[0].size(), size_t(52));
        QCOMPARE(e.printer.wire->writes[1], (std::vector<uint8_t>{0x1B, 0x4A, 0xFF}));
        QCOMPARE(e.text(), QString("1b 40"));
    }

    void saveAndLoad() {
        QTemporaryDir dir;
        Editor e;
        e.click(13);
        QCOMPARE(e.view.MessageTexts(), std::vector<std::string>{"No data to write"});
        QCOMPARE(e.view.messages[0].caption, std::string("Warning"));
        QVERIFY(e.requests.empty());

        e.editor->edit()->setPlainText("1b 40 0a");
        e.nextFile = dir.filePath("command.bin");
        e.click(13);
        QCOMPARE(e.requests.back().initialName, QString("command.bin"));
        QCOMPARE(e.requests.back().defaultSuffix, QString("bin"));
        QCOMPARE(QFileInfo(e.nextFile).size(), qint64(3));
        e.click(17);
        e.click(12);
        QCOMPARE(e.requests.back().initialName, QString("*.bin"));
        QCOMPARE(e.text(), QString("1b 40 0a "));

        std::ofstream(dir.filePath("empty.bin").toStdString());
        e.nextFile = dir.filePath("empty.bin");
        e.click(12);
        QCOMPARE(e.text(), QString(""));

        e.view.messages.clear();
        e.editor->edit()->setPlainText("1b");
        e.nextFile.clear();
        e.click(12);
        QCOMPARE(e.text(), QString(""));
        QCOMPARE(e.view.MessageTexts(), std::vector<std::string>{"Don't select load file"});
        QCOMPARE(e.view.messages[0].caption, std::string("warning"));
        QVERIFY(e.view.messages[0].icon == MessageIcon::Warning);

        e.view.messages.clear();
        e.editor->edit()->setPlainText("1b");
        e.click(13);
        QCOMPARE(e.view.MessageTexts(), std::vector<std::string>{"Don't select save file"});

        // A file that cannot be written leaves the old one as it was.
        e.view.messages.clear();
        e.nextFile = dir.filePath("no-such-folder/command.bin");
        e.click(13);
        QCOMPARE(e.view.MessageTexts(), std::vector<std::string>{"The file could not be written; nothing was changed."});
        QVERIFY(!e.view.messages[0].detail.empty());
    }

    void closeAndEscapeEndTheEditor() {
        Editor e;
        QSignalSpy accepted(e.editor.get(), &QDialog::accepted);
        e.click(1);
        QCOMPARE(accepted.count(), 1);
        Editor f;
        QSignalSpy rejected(f.editor.get(), &QDialog::rejected);
        QTest::keyClick(f.editor.get(), Qt::Key_Escape);
        QCOMPARE(rejected.count(), 1);
    }
};

TARNWELL_GUI_TEST_MAIN(CommandTestEditorTest)
#include "CommandTestEditorTest.moc"
