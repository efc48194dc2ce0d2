// The editor's rules without a window: a view that keeps the text it is shown and answers its
// pickers and file dialogs from a script.
#include "editor/EditorSession.h"
#include "link/PrinterLink.h"
#include "util/FileIo.h"
#include "util/Messages.h"

#include "SimTransport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarnwell {
namespace {

// Until a test sets an answer, each dialog and picker acts as cancelled: the file name is empty
// and the optionals hold nothing.
class ScriptedView final : public EditorView {
  public:
    void ShowCommandText(const std::string& text) override {
        shown = text;
        // Counted apart from the text, so that showing the same text again can still be noticed.
        ++shows;
    }
    std::string ReadCommandText() const override { return shown; }
    std::string AskForFile(const FileRequest& request) override {
        // Recorded before the answer is given, so a cancelled dialog leaves its request here too.
        requests.push_back(request);
        return file;
    }
    std::optional<LineSpacingChoice> PickLineSpacing() override { return spacing; }
    std::optional<int> PickCodepage() override { return codepage; }
    std::optional<std::string> PickImageAddress() override { return address; }

    // Doubles as the content of the box: a test assigns it to stand for typing, and
    // ReadCommandText() hands it back.
    std::string shown;
    int shows = 0;
    std::string file;
    std::vector<FileRequest> requests;
    std::optional<LineSpacingChoice> spacing;
    std::optional<int> codepage;
    std::optional<std::string> address;
};

class Messages final : public MessageSink {
  public:
    // A message without an id is kept as MessageId{}, so it still counts when a test compares the
    // list or expects it empty.
    void ShowMessage(const Message& m) override { ids.push_back(m.id.value_or(MessageId{})); }
    std::vector<MessageId> ids;
};

struct Editor {
    Editor() {
        auto transport = std::make_unique<testing::ScriptedTransport>();
        // Taken before the move, since the link owns the transport afterwards; the pointer is good
        // only while the link keeps that transport.
        wire = transport.get();
        link.Attach(std::move(transport), InterfaceType::Usb);
    }
    ScriptedView view;
    Messages messages;
    PrinterLink link;
    testing::ScriptedTransport* wire = nullptr;
    // Declared last because it is built from the view, the link and the messages: members are
    // constructed in order of declaration and destroyed in reverse.
    EditorSession session{view, link, messages};
};

TEST(EditorSession, ButtonsAndPickersAppendTheirCommandsAndAPickerClosedWithoutOkAppendsNothing) {
    Editor e;
    e.session.Insert(EditorCommand::FontB);
    e.session.Insert(EditorCommand::BoldOn);
    e.view.spacing = LineSpacingChoice{false, 7};
    e.session.LineSpacing();
    // With the flag true the number plays no part: 99 appears nowhere and the command is 1b 32,
    // whereas {false, 7} gave 1b 33 07.
    e.view.spacing = LineSpacingChoice{true, 99};
    e.session.LineSpacing();
    e.view.codepage = 1;
    e.session.SelectCodepage();
    e.view.address = "03";
    e.session.PrintNvImage();
    const std::string expected = "1b 21 01 1b 45 01 1b 33 07 1b 32 1b 74 01 1c 70 03 00 ";
    EXPECT_EQ(e.session.text(), expected);
    EXPECT_EQ(e.view.shown, expected);

    // Cancelled pickers, and a code page index no entry has: the text stays, and is shown again.
    e.view.spacing.reset();
    e.view.address.reset();
    // Five calls follow, three for the code page and one for each of the other pickers, and each
    // shows the text once more, hence shows + 5.
    const int shows = e.view.shows;
    for (std::optional<int> index : {std::optional<int>{}, std::optional<int>{-1}, std::optional<int>{30}}) {
        e.view.codepage = index;
        e.session.SelectCodepage();
    }
    e.session.LineSpacing();
    e.session.PrintNvImage();
    EXPECT_EQ(e.session.text(), expected);
    EXPECT_EQ(e.view.shows, shows + 5);
}

TEST(EditorSession, WriteCommandSendsWhatTheBoxHoldsAndNothingForAnEmptyBox) {
    Editor e;
    e.session.Insert(EditorCommand::PaperCut);
    // The session still holds the paper cut here, so the bytes on the wire prove that the box is
    // what gets sent.
    e.view.shown = "1b 40 0A"; // typed over, without an edit notice
    e.session.WriteCommand();
    ASSERT_EQ(e.wire->writes.size(), 1u);
    EXPECT_EQ(e.wire->writes[0], (std::vector<uint8_t>{0x1b, 0x40, 0x0a}));
    EXPECT_EQ(e.session.text(), "1b 40 0A");
    e.view.shown.clear();
    e.session.WriteCommand();
    EXPECT_EQ(e.wire->writes.size(), 1u);
    EXPECT_TRUE(e.messages.ids.empty());
}

TEST(EditorSession, SaveAndLoadSayWhatIsMissingAndKeepTheTextInAFile) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "editor-session";
    // Clears what an earlier run left behind if a failed ASSERT ended it before the removal at the
    // end.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Editor e;
    e.session.Save(); // nothing to save: no dialog
    EXPECT_TRUE(e.view.requests.empty());
    e.session.TextEdited("1d 61 ff 0a");
    e.view.shown = "1d 61 ff 0a";
    e.session.Save(); // the dialog cancelled
    ASSERT_EQ(e.view.requests.size(), 1u);
    EXPECT_EQ(e.view.requests[0].mode, FileRequest::Save);
    e.view.file = (folder / "kept.bin").string();
    e.session.Save();
    EXPECT_EQ(e.messages.ids,
              (std::vector<MessageId>{MessageId::NoDataToWrite, MessageId::NoSaveFileChosen}));
    ASSERT_TRUE(std::filesystem::exists(e.view.file));

    // A second editor with its own session, so the text loaded below can only have come from the
    // file.
    Editor f;
    f.session.Insert(EditorCommand::Feed);
    f.view.file.clear();
    f.session.Load(); // cancelled: the old text is gone all the same, and that is said
    EXPECT_EQ(f.session.text(), "");
    EXPECT_EQ(f.view.shown, "");
    EXPECT_EQ(f.messages.ids, std::vector<MessageId>{MessageId::NoLoadFileChosen});
    f.view.file = e.view.file;
    f.session.Load();
    EXPECT_EQ(f.view.requests.back().mode, FileRequest::Open);
    // The text was saved without a final space; loading puts one after each byte, the last
    // included.
    EXPECT_EQ(f.session.text(), "1d 61 ff 0a ");
    EXPECT_EQ(f.view.shown, f.session.text());
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tarnwell
