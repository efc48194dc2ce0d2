#include "CommandTestEditor.h"

#include "CommandTestEditorIds.h"
#include "Pickers.h"
#include "common/Controls.h"
#include "editor/CommandFile.h"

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

std::vector<FileFilter> CommandFileFilters() {
    return FromCore(SaveCommandRequest()).filters;
}

CommandTestEditor::CommandTestEditor(PrinterLink& link, EditorServices services, QWidget* parent)
    : Dialog(parent), services_(std::move(services)),
      ownMessages_(services_.messages ? nullptr : std::make_unique<MessageBoxSink>(this)),
      session_(*this, link, services_.messages ? *services_.messages : *ownMessages_) {
    using namespace editor_ids;
    if (!services_.files) services_.files = NativeFileChooser();
    setWindowTitle(QStringLiteral("Command Test Editor"));

    auto button = [this](int id, const QString& text, auto handler, QWidget* parent) {
        QPushButton* b = AddButton(text, id, parent);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    auto appender = [this](EditorCommand command) { return [this, command] { session_.Insert(command); }; };

    auto* commandBox = new QGroupBox(QStringLiteral("Command  (Hex Value, Ex: 1d 61 ff 0a)    "), this);
    edit_ = new QPlainTextEdit(commandBox);
    SetControlId(edit_, kIdCommandEdit);
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    edit_->setFont(mono);
    // Sixteen commands of three characters a line, and ten lines.
    const QFontMetrics monoMetrics(mono);
    edit_->setMinimumSize(monoMetrics.horizontalAdvance(QString(48, 'x')), monoMetrics.lineSpacing() * 10);
    connect(edit_, &QPlainTextEdit::textChanged, this,
            [this] { session_.TextEdited(edit_->toPlainText().toStdString()); });
    (new QVBoxLayout(commandBox))->addWidget(edit_);

    auto* hint = new QLabel(
        QStringLiteral("* After Editing the Command, Click the Command Write Button to send the Printer"),
        this);

    auto* writeBox = new QGroupBox(QStringLiteral("Write to the Printer"), this);
    (new QVBoxLayout(writeBox))
        ->addWidget(button(kIdWriteCommand, QStringLiteral("Write Command"), &CommandTestEditor::WriteCommand,
                           writeBox));
    auto* testBox = new QGroupBox(QStringLiteral("Test Printing"), this);
    (new QVBoxLayout(testBox))
        ->addWidget(button(kIdPrintTestString, QStringLiteral("Print Test String"),
                           &CommandTestEditor::PrintTestString, testBox));

    auto* options = new QGroupBox(QStringLiteral("Printing Option"), this);
    auto* font = new QGroupBox(QStringLiteral("Font"), options);
    auto* fontGrid = new QGridLayout(font);
    fontGrid->addWidget(button(kIdFontA, QStringLiteral("Font A"), appender(EditorCommand::FontA), font), 0,
                        0);
    fontGrid->addWidget(button(kIdFontB, QStringLiteral("Font B"), appender(EditorCommand::FontB), font), 0,
                        1);
    fontGrid->addWidget(
        button(
            kIdLineSpacing, QStringLiteral("Line Spacing"), [this] { session_.LineSpacing(); }, font),
        1, 0);
    fontGrid->addWidget(button(
                            kIdSelectCodepage, QStringLiteral("Select Codepage"),
                            [this] { session_.SelectCodepage(); }, font),
                        1, 1);
    bold_ = new QCheckBox(QStringLiteral("Bold"), font);
    SetControlId(bold_, kIdBold);
    underline_ = new QCheckBox(QStringLiteral("Underline"), font);
    SetControlId(underline_, kIdUnderline);
    connect(bold_, &QCheckBox::clicked, this,
            [this](bool on) { session_.Insert(on ? EditorCommand::BoldOn : EditorCommand::BoldOff); });
    connect(underline_, &QCheckBox::clicked, this, [this](bool on) {
        session_.Insert(on ? EditorCommand::UnderlineOn : EditorCommand::UnderlineOff);
    });
    fontGrid->addWidget(bold_, 2, 0);
    fontGrid->addWidget(underline_, 2, 1);

    auto* alignment = new QGroupBox(QStringLiteral("Alignment"), options);
    auto* alignColumn = new QVBoxLayout(alignment);
    alignColumn->addWidget(button(kIdLeftAlignment, QStringLiteral("Left Alignment"),
                                  appender(EditorCommand::LeftAlignment), alignment));
    alignColumn->addWidget(button(kIdCenterAlignment, QStringLiteral("Center Alignment"),
                                  appender(EditorCommand::CenterAlignment), alignment));
    alignColumn->addWidget(button(kIdRightAlignment, QStringLiteral("Right Alignment"),
                                  appender(EditorCommand::RightAlignment), alignment));
    auto* cut = new QGroupBox(QStringLiteral("Cut and Feeding"), options);
    auto* cutColumn = new QVBoxLayout(cut);
    cutColumn->addWidget(
        button(kIdPaperCut, QStringLiteral("Paper Cut"), appender(EditorCommand::PaperCut), cut));
    cutColumn->addWidget(button(kIdFeed, QStringLiteral("Feed"), appender(EditorCommand::Feed), cut));
    cutColumn->addStretch();
    auto* optionsRow = new QHBoxLayout(options);
    optionsRow->addWidget(font);
    optionsRow->addWidget(alignment);
    optionsRow->addWidget(cut);

    auto* etc = new QGroupBox(QStringLiteral("Etc"), this);
    auto* nv = new QGroupBox(QStringLiteral("NV Image"), etc);
    auto* nvColumn = new QVBoxLayout(nv);
    nvColumn->addWidget(button(
        kIdPrintNvImage, QStringLiteral("Print NV Image"), [this] { session_.PrintNvImage(); }, nv));
    nvColumn->addStretch();
    auto* drawer = new QGroupBox(QStringLiteral("Cash Drawer"), etc);
    auto* drawerColumn = new QVBoxLayout(drawer);
    drawerColumn->addWidget(button(kIdOpenDrawer1, QStringLiteral("Open Drawer1 50ms(2pin)"),
                                   appender(EditorCommand::OpenDrawer1), drawer));
    drawerColumn->addWidget(button(kIdOpenDrawer2, QStringLiteral("Open Drawer2 50ms(5pin)"),
                                   appender(EditorCommand::OpenDrawer2), drawer));
    auto* etcRow = new QHBoxLayout(etc);
    etcRow->addWidget(nv);
    etcRow->addWidget(drawer);

    auto* actions = new QHBoxLayout;
    actions->addWidget(button(kIdClear, QStringLiteral("Clear"), &CommandTestEditor::Clear, this));
    actions->addWidget(button(kIdSave, QStringLiteral("Save"), &CommandTestEditor::Save, this));
    actions->addWidget(button(kIdLoad, QStringLiteral("Load"), &CommandTestEditor::Load, this));
    actions->addStretch();
    actions->addWidget(button(kIdClose, QStringLiteral("Close"), &QDialog::accept, this));

    // The text and the two sending groups on top, the command buttons below them side by side.
    auto* sendColumn = new QVBoxLayout;
    sendColumn->addWidget(writeBox);
    sendColumn->addWidget(testBox);
    sendColumn->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(commandBox, 1);
    top->addLayout(sendColumn);
    auto* middle = new QHBoxLayout;
    middle->addWidget(options);
    middle->addWidget(etc);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(hint);
    layout->addLayout(middle);
    layout->addLayout(actions);
    FixSize();
}

void CommandTestEditor::ShowCommandText(const std::string& text) {
    {
        // Without the blocker, setPlainText would emit textChanged and the session would be told
        // of its own text as if the user had typed it. It lasts only to the end of this block.
        const QSignalBlocker quiet(edit_);
        const QString shown = Q(text);
        // setPlainText discards the undo history, so a text that is already shown is left alone.
        if (edit_->toPlainText() != shown) edit_->setPlainText(shown);
    }
    // textCursor() returns a copy; moving it has no effect on the box until setTextCursor puts it
    // back. This happens also when the text was unchanged, so each call leaves the cursor behind
    // the last command.
    QTextCursor end = edit_->textCursor();
    end.movePosition(QTextCursor::End);
    edit_->setTextCursor(end);
    edit_->ensureCursorVisible();
    edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
}

std::string CommandTestEditor::ReadCommandText() const {
    return edit_->toPlainText().toStdString();
}

// Translates the core's request for the chooser and the answer back to UTF-8. An empty string
// means the user cancelled.
std::string CommandTestEditor::AskForFile(const tarnwell::FileRequest& request) {
    return services_.files(this, FromCore(request)).toStdString();
}

// Carries both answers of the picker: 40 with the box unticked gives {false, 40}, with it ticked
// {true, 40}. The flag has to be looked at before the number.
std::optional<LineSpacingChoice> CommandTestEditor::PickLineSpacing() {
    SelectRangeDialog picker(this);
    if (picker.exec() != QDialog::Accepted) return std::nullopt;
    return LineSpacingChoice{picker.useDefault(), picker.value()};
}

// The result is a position in the picker's list, not the number of a code page.
std::optional<int> CommandTestEditor::PickCodepage() {
    SelectCodepageDialog picker(this);
    if (picker.exec() != QDialog::Accepted) return std::nullopt;
    return picker.selectedIndex();
}

// An empty optional means cancelled, while an empty string means OK was pressed with nothing in
// the field; callers have to keep the two apart.
std::optional<std::string> CommandTestEditor::PickImageAddress() {
    SelectAddressDialog picker(this);
    if (picker.exec() != QDialog::Accepted) return std::nullopt;
    return picker.text().toStdString();
}

} // namespace tarnwell::gui
