#include "CommandTestEditor.h"

#include "Pickers.h"
#include "common/Controls.h"
#include "editor/CommandText.h"
#include "link/PrinterLink.h"
#include "protocol/Conversations.h"
#include "util/FileIo.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tarnwell::gui {

CommandTestEditor::CommandTestEditor(PrinterLink& link, int interfaceType, EditorServices services, QWidget* parent)
    : QDialog(parent), link_(link), interfaceType_(interfaceType), services_(std::move(services)),
      ownMessages_(services_.messages ? nullptr : std::make_unique<MessageBoxSink>(this)),
      messages_(services_.messages ? services_.messages : ownMessages_.get()) {
    (void)interfaceType_;
    if (!services_.files) services_.files = NativeFileChooser();
    setWindowTitle(QStringLiteral("Command Test Editor"));
    setWindowIcon(QIcon(QStringLiteral(":/tarnwell/tarnwell.png")));

    auto button = [this](int id, const QString& text, auto handler) {
        auto* b = new QPushButton(text, this);
        SetControlId(b, id);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    auto appender = [this](EditorCommand command) { return [this, command] { Append(Q(EditorCommandText(command))); }; };

    auto* commandBox = new QGroupBox(QStringLiteral("Command  (Hex Value, Ex: 1d 61 ff 0a)    "), this);
    edit_ = new QPlainTextEdit(commandBox);
    SetControlId(edit_, 1009);
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    edit_->setFont(mono);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] { commandText_ = edit_->toPlainText(); });
    (new QVBoxLayout(commandBox))->addWidget(edit_);

    auto* hint = new QLabel(
        QStringLiteral("* After Editing the Command, Click the Command Write Button to send the Printer"), this);
    hint->setWordWrap(true);

    auto* writeBox = new QGroupBox(QStringLiteral("Write to the Printer"), this);
    (new QVBoxLayout(writeBox))->addWidget(button(11, QStringLiteral("Write Command"), &CommandTestEditor::WriteCommand));
    auto* testBox = new QGroupBox(QStringLiteral("Test Printing"), this);
    (new QVBoxLayout(testBox))
        ->addWidget(button(19, QStringLiteral("Print Test String"), &CommandTestEditor::PrintTestString));

    auto* options = new QGroupBox(QStringLiteral("Printing Option"), this);
    auto* font = new QGroupBox(QStringLiteral("Font"), options);
    auto* fontGrid = new QGridLayout(font);
    fontGrid->addWidget(button(1115, QStringLiteral("Font A"), appender(EditorCommand::FontA)), 0, 0);
    fontGrid->addWidget(button(1116, QStringLiteral("Font B"), appender(EditorCommand::FontB)), 0, 1);
    fontGrid->addWidget(button(15, QStringLiteral("Line Spacing"),
                               [this] {
                                   SelectRangeDialog picker(this);
                                   if (picker.exec() == QDialog::Accepted)
                                       commandText_ += Q(LineSpacingText(picker.useDefault(), picker.value()));
                                   ShowText();
                               }),
                        1, 0);
    fontGrid->addWidget(button(18, QStringLiteral("Select Codepage"),
                               [this] {
                                   SelectCodepageDialog picker(this);
                                   if (picker.exec() == QDialog::Accepted)
                                       commandText_ += Q(SelectCodepageText(picker.selectedIndex()));
                                   ShowText();
                               }),
                        1, 1);
    bold_ = new QCheckBox(QStringLiteral("Bold"), font);
    SetControlId(bold_, 1012);
    underline_ = new QCheckBox(QStringLiteral("Underline"), font);
    SetControlId(underline_, 1013);
    connect(bold_, &QCheckBox::clicked, this, [this](bool on) {
        Append(Q(EditorCommandText(on ? EditorCommand::BoldOn : EditorCommand::BoldOff)));
    });
    connect(underline_, &QCheckBox::clicked, this, [this](bool on) {
        Append(Q(EditorCommandText(on ? EditorCommand::UnderlineOn : EditorCommand::UnderlineOff)));
    });
    fontGrid->addWidget(bold_, 2, 0);
    fontGrid->addWidget(underline_, 2, 1);

    auto* alignment = new QGroupBox(QStringLiteral("Alignment"), options);
    auto* alignColumn = new QVBoxLayout(alignment);
    alignColumn->addWidget(button(1112, QStringLiteral("Left Alignment"), appender(EditorCommand::LeftAlignment)));
    alignColumn->addWidget(button(1113, QStringLiteral("Center Alignment"), appender(EditorCommand::CenterAlignment)));
    alignColumn->addWidget(button(1114, QStringLiteral("Right Alignment"), appender(EditorCommand::RightAlignment)));
    auto* cut = new QGroupBox(QStringLiteral("Cut and Feeding"), options);
    auto* cutColumn = new QVBoxLayout(cut);
    cutColumn->addWidget(button(1118, QStringLiteral("Paper Cut"), appender(EditorCommand::PaperCut)));
    cutColumn->addWidget(button(1119, QStringLiteral("Feed"), appender(EditorCommand::Feed)));
    auto* optionsRow = new QHBoxLayout(options);
    optionsRow->addWidget(font);
    optionsRow->addWidget(alignment);
    optionsRow->addWidget(cut);

    auto* etc = new QGroupBox(QStringLiteral("Etc"), this);
    auto* nv = new QGroupBox(QStringLiteral("NV Image"), etc);
    (new QVBoxLayout(nv))->addWidget(button(1117, QStringLiteral("Print NV Image"), [this] {
        SelectAddressDialog picker(this);
        if (picker.exec() == QDialog::Accepted) commandText_ += Q(PrintNvImageText(picker.text().toStdString()));
        ShowText();
    }));
    auto* drawer = new QGroupBox(QStringLiteral("Cash Drawer"), etc);
    auto* drawerColumn = new QVBoxLayout(drawer);
    drawerColumn->addWidget(button(16, QStringLiteral("Open Drawer1 50ms(2pin)"), appender(EditorCommand::OpenDrawer1)));
    drawerColumn->addWidget(button(14, QStringLiteral("Open Drawer2 50ms(5pin)"), appender(EditorCommand::OpenDrawer2)));
    auto* etcRow = new QHBoxLayout(etc);
    etcRow->addWidget(nv);
    etcRow->addWidget(drawer);

    auto* actions = new QHBoxLayout;
    actions->addWidget(button(17, QStringLiteral("Clear"), &CommandTestEditor::Clear));
    actions->addWidget(button(13, QStringLiteral("Save"), &CommandTestEditor::Save));
    actions->addWidget(button(12, QStringLiteral("Load"), &CommandTestEditor::Load));
    actions->addStretch();
    actions->addWidget(button(1, QStringLiteral("Close"), &QDialog::accept));

    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(writeBox);
    sendRow->addWidget(testBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(commandBox, 1);
    layout->addWidget(hint);
    layout->addLayout(sendRow);
    layout->addWidget(options);
    layout->addWidget(etc);
    layout->addLayout(actions);
    resize(sizeHint().width(), sizeHint().height() + 120);
}

void CommandTestEditor::ShowText() {
    {
        const QSignalBlocker quiet(edit_);
        if (edit_->toPlainText() != commandText_) edit_->setPlainText(commandText_);
    }
    QTextCursor end = edit_->textCursor();
    end.movePosition(QTextCursor::End);
    edit_->setTextCursor(end);
    edit_->ensureCursorVisible();
    edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
}

void CommandTestEditor::Append(const QString& text) {
    commandText_ += text;
    ShowText();
}

void CommandTestEditor::WriteCommand() {
    commandText_ = edit_->toPlainText();
    if (commandText_.isEmpty()) return;
    const std::vector<uint8_t> bytes = CommandTextToBytes(commandText_.toStdString());
    link_.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void CommandTestEditor::PrintTestString() { tarnwell::PrintTestString(link_); }

void CommandTestEditor::Clear() {
    commandText_.clear();
    ShowText();
}

void CommandTestEditor::Save() {
    if (commandText_.isEmpty()) {
        messages_->ShowMessage(MessageFor(MessageId::NoDataToWrite));
        return;
    }
    FileRequest r;
    r.mode = FileRequest::Save;
    r.initialName = QStringLiteral("command.bin");
    r.filter = QStringLiteral("Binary files(*.bin);;All files(*.*)");
    r.defaultSuffix = QStringLiteral("bin");
    const QString path = services_.files(this, r);
    if (path.isEmpty()) {
        messages_->ShowMessage(MessageFor(MessageId::NoSaveFileChosen));
        return;
    }
    commandText_ = edit_->toPlainText();
    const FileResult result = WriteFileWhole(path.toStdString(), CommandTextToBytes(commandText_.toStdString()));
    if (!result.ok) messages_->ShowMessage(MessageFor(MessageId::FileWriteFailed, result.reason));
}

void CommandTestEditor::Load() {
    commandText_.clear();
    ShowText();
    FileRequest r;
    r.mode = FileRequest::Open;
    r.initialName = QStringLiteral("*.bin");
    r.filter = QStringLiteral("Binary files(*.bin);;All files(*.*)");
    r.defaultSuffix = QStringLiteral("bin");
    const QString path = services_.files(this, r);
    if (path.isEmpty()) {
        messages_->ShowMessage(MessageFor(MessageId::NoLoadFileChosen));
        return;
    }
    std::vector<uint8_t> bytes;
    if (const FileResult result = ReadFileBytes(path.toStdString(), bytes); !result.ok) {
        messages_->ShowMessage(MessageFor(MessageId::FileReadFailed, result.reason));
        return;
    }
    Append(Q(BytesToCommandText(bytes)));
}

} // namespace tarnwell::gui
