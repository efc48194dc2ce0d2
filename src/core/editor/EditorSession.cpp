#include "editor/EditorSession.h"

#include "editor/CommandFile.h"
#include "link/PrinterLink.h"
#include "protocol/Conversations.h"
#include "util/Messages.h"

namespace tarnwell {

void EditorSession::Append(std::string_view text) {
    text_ += text;
    view_.ShowCommandText(text_);
}

void EditorSession::Insert(EditorCommand command) {
    Append(EditorCommandText(command));
}

// A picker closed without OK still brings the text back into view.
void EditorSession::LineSpacing() {
    const std::optional<LineSpacingChoice> choice = view_.PickLineSpacing();
    Append(choice ? LineSpacingText(choice->useDefault, choice->value) : std::string());
}

void EditorSession::SelectCodepage() {
    const std::optional<int> index = view_.PickCodepage();
    const bool chosen = index && *index >= 0 && static_cast<size_t>(*index) < CodepagePickerEntries().size();
    Append(chosen ? SelectCodepageText(*index) : std::string());
}

void EditorSession::PrintNvImage() {
    const std::optional<std::string> address = view_.PickImageAddress();
    Append(address ? PrintNvImageText(*address) : std::string());
}

void EditorSession::WriteCommand() {
    text_ = view_.ReadCommandText();
    if (text_.empty()) return;
    const std::vector<uint8_t> bytes = CommandTextToBytes(text_);
    link_.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void EditorSession::PrintTestString() {
    tarnwell::PrintTestString(link_);
}

void EditorSession::Clear() {
    text_.clear();
    view_.ShowCommandText(text_);
}

void EditorSession::Save() {
    if (text_.empty()) {
        messages_.ShowMessage(MessageFor(MessageId::NoDataToWrite));
        return;
    }
    const std::string path = view_.AskForFile(SaveCommandRequest());
    if (path.empty()) {
        messages_.ShowMessage(MessageFor(MessageId::NoSaveFileChosen));
        return;
    }
    text_ = view_.ReadCommandText();
    SaveCommandFile(path, text_, messages_);
}

void EditorSession::Load() {
    Clear();
    const std::string path = view_.AskForFile(LoadCommandRequest());
    if (path.empty()) {
        messages_.ShowMessage(MessageFor(MessageId::NoLoadFileChosen));
        return;
    }
    if (const std::optional<std::string> text = LoadCommandFile(path, messages_)) Append(*text);
}

} // namespace tarnwell
