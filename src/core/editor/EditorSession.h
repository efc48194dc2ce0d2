#pragma once

#include "editor/CommandText.h"
#include "util/FileRequest.h"

#include <optional>
#include <string>

namespace tarnwell {

class MessageSink;
class PrinterLink;

// What the line spacing picker gives: the default spacing, or a value of 0 to 255.
struct LineSpacingChoice {
    bool useDefault = false;
    int value = 0;
};

// The Command Test Editor as its session sees it: the command text shown and read, the file
// dialogs and the three pickers. Showing the text is quiet: it is not reported back as an edit.
class EditorView {
  public:
    virtual ~EditorView() = default;
    // Shows the text with its end in view and nothing selected.
    virtual void ShowCommandText(const std::string& text) = 0;
    virtual std::string ReadCommandText() const = 0;
    // The file the user chose; empty when the dialog was cancelled.
    virtual std::string AskForFile(const FileRequest& request) = 0;
    // Each picker's choice; nothing when it was closed without OK.
    virtual std::optional<LineSpacingChoice> PickLineSpacing() = 0;
    virtual std::optional<int> PickCodepage() = 0;             // an index of CodepagePickerEntries
    virtual std::optional<std::string> PickImageAddress() = 0; // an entry of AddressPickerEntries, or typed
};

// The editor's rules, for every window set: the buttons append their commands to the text, the
// pickers append what they were given, Write Command sends the text as bytes, Save and Load keep it
// in a command file.
class EditorSession {
  public:
    EditorSession(EditorView& view, PrinterLink& link, MessageSink& messages)
        : view_(view), link_(link), messages_(messages) {}

    // The user changed the text in its box.
    void TextEdited(std::string text) { text_ = std::move(text); }
    // A button that adds one command (Font A, Paper Cut, ... and the Bold and Underline boxes).
    void Insert(EditorCommand command);
    void LineSpacing();
    void SelectCodepage();
    void PrintNvImage();
    void WriteCommand();
    void PrintTestString();
    void Clear();
    void Save();
    void Load();

    const std::string& text() const { return text_; }

  private:
    void Append(std::string_view text);

    EditorView& view_;
    PrinterLink& link_;
    MessageSink& messages_;
    std::string text_;
};

} // namespace tarnwell
