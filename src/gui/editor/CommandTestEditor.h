#pragma once

#include "common/Dialog.h"
#include "common/GuiSupport.h"
#include "editor/EditorSession.h"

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
class CommandTestEditor final : public Dialog, private EditorView {
    Q_OBJECT
  public:
    CommandTestEditor(PrinterLink& link, EditorServices services = {}, QWidget* parent = nullptr);

    QString commandText() const { return Q(session_.text()); }
    QPlainTextEdit* edit() const { return edit_; }

    void WriteCommand() { session_.WriteCommand(); }
    void PrintTestString() { session_.PrintTestString(); }
    void Clear() { session_.Clear(); }
    void Save() { session_.Save(); }
    void Load() { session_.Load(); }

  private:
    // The editor as its session sees it.
    void ShowCommandText(const std::string& text) override;
    std::string ReadCommandText() const override;
    std::string AskForFile(const tarnwell::FileRequest& request) override;
    std::optional<LineSpacingChoice> PickLineSpacing() override;
    std::optional<int> PickCodepage() override;
    std::optional<std::string> PickImageAddress() override;

    EditorServices services_;
    std::unique_ptr<MessageBoxSink> ownMessages_;
    EditorSession session_;
    QPlainTextEdit* edit_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QCheckBox* underline_ = nullptr;
};

} // namespace tarnwell::gui
