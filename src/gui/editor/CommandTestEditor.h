#pragma once

#include "common/Dialog.h"
#include "common/GuiSupport.h"

#include <memory>

class QCheckBox;
class QPlainTextEdit;

namespace tarnwell {
class PrinterLink;
}

namespace tarnwell::gui {

struct EditorServices {
    MessageSink* messages = nullptr; // null: message boxes over the editor
    FileChooser files;               // null: the desktop's file dialogs
};

// "Binary files(*.bin)" and "All files(*.*)", the filter of both command file dialogs.
std::vector<FileFilter> CommandFileFilters();

// "Command Test Editor": printer commands as hexadecimal text, sent, saved and loaded.
class CommandTestEditor final : public Dialog {
    Q_OBJECT
public:
    CommandTestEditor(PrinterLink& link, EditorServices services = {}, QWidget* parent = nullptr);

    QString commandText() const { return commandText_; }
    QPlainTextEdit* edit() const { return edit_; }

    void WriteCommand();
    void PrintTestString();
    void Clear();
    void Save();
    void Load();

private:
    void Append(const QString& text);
    void ShowText(); // shows commandText at its end, nothing selected

    PrinterLink& link_;
    EditorServices services_;
    std::unique_ptr<MessageBoxSink> ownMessages_;
    MessageSink* messages_;
    QString commandText_;
    QPlainTextEdit* edit_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QCheckBox* underline_ = nullptr;
};

} // namespace tarnwell::gui
