// tarnwell.exe's Command Test Editor and its pickers under Wine, writing to the simulated printer.
#include "WindowDriver.h"
#include "resource.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace tarnwell::testing {
namespace {

constexpr char kEditorTitle[] = "Command Test Editor";
constexpr int kFileTypes = 0x470; // cmb1

// Runs a picker opened by `button`: `drive` works on it, then OK.
template <typename Drive>
void UsePicker(DWORD process, HWND editor, int button, const char* title, Drive drive) {
    PostClick(editor, button);
    const HWND picker = WaitForDialog(process, title);
    ASSERT_NE(picker, nullptr) << title;
    drive(picker);
    PostClick(picker, IDOK);
    EXPECT_TRUE(WaitGone(picker));
    SendMessageA(editor, WM_NULL, 0, 0); // the handler has appended
}

// The editor, opened from the main window connected to the simulated printer.
struct Editor {
    Program program;
    HWND main = ConnectedMainWindow(program.id());
    HWND dialog = Open(main, program.id());

    static HWND Open(HWND main, DWORD process) {
        if (!main) return nullptr;
        PostClick(main, IDC_EDITOR);
        return WaitForDialog(process, kEditorTitle);
    }
};

// Types into the command text key by key (a multi-line field does not report text that is set
// from outside) and waits for it: posted keys come after sent messages.
void Type(HWND editor, const std::string& text) {
    const std::string wanted = ItemText(editor, IDC_COMMANDEDIT) + text;
    const HWND edit = GetDlgItem(editor, IDC_COMMANDEDIT);
    for (const char c : text)
        PostMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
    for (int i = 0; i < 250 && ItemText(editor, IDC_COMMANDEDIT) != wanted; ++i)
        Sleep(20);
}

TEST(CommandTestEditorWin, ButtonsAndPickersBuildTheCommandThatIsWritten) {
    Editor w;
    ASSERT_NE(w.dialog, nullptr);
    Program& program = w.program;
    const HWND main = w.main;
    const HWND e = w.dialog;
    EXPECT_EQ(ItemText(e, IDC_COMMANDEDIT), "");

    Click(e, IDC_FONTB);
    Click(e, IDC_BOLD);
    Click(e, IDC_BOLD);
    Click(e, IDC_BOLD);
    EXPECT_EQ(ItemText(e, IDC_COMMANDEDIT), "1b 21 01 1b 45 01 1b 45 00 1b 45 01 ");
    // Clear empties the text and leaves the check box as it is.
    Click(e, IDC_CLEAR);
    EXPECT_EQ(ItemText(e, IDC_COMMANDEDIT), "");
    EXPECT_EQ(SendMessageA(GetDlgItem(e, IDC_BOLD), BM_GETCHECK, 0, 0), BST_CHECKED);

    // Code page "WPC1252 (Lantin 1)".
    UsePicker(program.id(), e, IDC_SELECTCODEPAGE, "Select Codepage", [](HWND p) {
        EXPECT_EQ(Entries(p, IDC_CODEPAGELIST).size(), 30u);
        EXPECT_EQ(SelectedText(p, IDC_CODEPAGELIST), "PC437 (USA: Standard Europe)");
        Choose(p, IDC_CODEPAGELIST, 6);
    });
    // Line spacing one step down from 0: 255.
    UsePicker(program.id(), e, IDC_LINESPACING, "Select Range(0~255)", [](HWND p) {
        EXPECT_EQ(ItemText(p, IDC_RANGEVALUE), "0");
        const HWND value = GetDlgItem(p, IDC_RANGEVALUE);
        PostMessageA(value, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(value, WM_KEYUP, VK_DOWN, 0);
        for (int i = 0; i < 250 && ItemText(p, IDC_RANGEVALUE) != "255"; ++i)
            Sleep(20);
        EXPECT_EQ(ItemText(p, IDC_RANGEVALUE), "255");
    });
    // NV image number typed: 7.
    UsePicker(program.id(), e, IDC_NVIMAGE, "Select Address", [](HWND p) {
        EXPECT_EQ(ItemText(p, IDC_ADDRESSLIST), "01");
        SetDlgItemTextA(p, IDC_ADDRESSLIST, "7");
    });
    // A cancelled picker appends nothing.
    PostClick(e, IDC_SELECTCODEPAGE);
    const HWND cancelled = WaitForDialog(program.id(), "Select Codepage");
    ASSERT_NE(cancelled, nullptr);
    PostMessageA(cancelled, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitGone(cancelled));
    SendMessageA(e, WM_NULL, 0, 0);
    EXPECT_EQ(ItemText(e, IDC_COMMANDEDIT), "1b 74 10 1b 33 ff 1c 70 7 00 ");

    Click(e, IDC_WRITECOMMAND);
    const std::string wanted = " 1b 74 10 1b 33 ff 1c 70 07 00";
    std::string received;
    for (int i = 0; i < 250 && received.find(wanted) == std::string::npos; ++i) {
        Sleep(20);
        received = SimReceived();
    }
    EXPECT_NE(received.find(wanted), std::string::npos) << received;

    PostClick(e, IDOK);
    EXPECT_TRUE(WaitGone(e));
    EXPECT_TRUE(Enabled(main, IDC_EDITOR));
    PostClick(main, IDCANCEL);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

TEST(CommandTestEditorWin, SaveWritesTheBytesAndLoadShowsThemAgain) {
    Editor w;
    ASSERT_NE(w.dialog, nullptr);
    Program& program = w.program;
    const HWND main = w.main;
    const HWND e = w.dialog;

    // Nothing typed: nothing to save, and no file dialog.
    PostClick(e, IDC_SAVE);
    EXPECT_EQ(AnswerMessageBox(program.id(), "Warning").text, "No data to write");

    // Typed text; a token that is not hexadecimal gives 00, as in the window's rule.
    Type(e, "1b 40 zz 0a");
    ASSERT_EQ(ItemText(e, IDC_COMMANDEDIT), "1b 40 zz 0a");
    const std::string file = Env("TARNWELL_WORK") + "\\typed.bin";
    PostClick(e, IDC_SAVE);
    const HWND save = WaitForDialog(program.id(), "Save As");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(SelectedText(save, kFileTypes), "Binary files(*.bin)");
    // The first dialog opens in Documents, not in the folder the program was started in.
    char started[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, started);
    const std::string firstFolder = FileDialogFolder(program.id(), save);
    EXPECT_TRUE(SameFolder(firstFolder, DocumentsFolderHere())) << firstFolder;
    EXPECT_FALSE(SameFolder(firstFolder, started)) << firstFolder;
    std::string shown;
    AnswerFileDialog(program.id(), "Save As", file, &shown);
    EXPECT_EQ(shown, "command.bin");
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string("\x1b\x40\x00\x0a", 4));

    // A cancelled save is said. The dialog opens where the file was saved.
    PostClick(e, IDC_SAVE);
    const HWND cancelled = WaitForDialog(program.id(), "Save As");
    ASSERT_NE(cancelled, nullptr);
    EXPECT_TRUE(SameFolder(FileDialogFolder(program.id(), cancelled), Env("TARNWELL_WORK")));
    PostMessageA(cancelled, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(AnswerMessageBox(program.id(), "Warning").text, "Don't select save file");

    // Load empties the text first and shows the file's bytes.
    PostClick(e, IDC_LOAD);
    const HWND load = WaitForDialog(program.id(), "Open");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(SelectedText(load, kFileTypes), "Binary files(*.bin)");
    AnswerFileDialog(program.id(), "Open", file, &shown);
    EXPECT_EQ(shown, "*.bin");
    EXPECT_EQ(ItemText(e, IDC_COMMANDEDIT), "1b 40 00 0a ");
    PostClick(e, IDC_LOAD);
    const HWND cancelledLoad = WaitForDialog(program.id(), "Open");
    ASSERT_NE(cancelledLoad, nullptr);
    PostMessageA(cancelledLoad, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(AnswerMessageBox(program.id(), "warning").text, "Don't select load file");
    EXPECT_EQ(ItemText(e, IDC_COMMANDEDIT), "");

    PostClick(e, IDOK);
    EXPECT_TRUE(WaitGone(e));
    PostClick(main, IDCANCEL);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

// Enter while a check box has the focus closes nothing and keeps what was typed (the editor has no
// default button, and Close is command 1); Escape still ends the editor.
TEST(CommandTestEditorWin, EnterOnACheckBoxKeepsTheEditorAndItsText) {
    Editor w;
    ASSERT_NE(w.dialog, nullptr);
    const HWND e = w.dialog;
    Type(e, "1d 61 ");
    ASSERT_EQ(ItemText(e, IDC_COMMANDEDIT), "1d 61 ");

    for (int box : {IDC_BOLD, IDC_UNDERLINE}) {
        const HWND check = GetDlgItem(e, box);
        SendMessageA(e, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(check), TRUE);
        PostMessageA(check, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageA(check, WM_KEYUP, VK_RETURN, 0);
    }
    // A click queued after the keys: once its text is there, the keys have been handled.
    PostClick(e, IDC_FONTA);
    for (int i = 0; i < 250 && IsWindow(e) && ItemText(e, IDC_COMMANDEDIT) == "1d 61 "; ++i)
        Sleep(20);
    ASSERT_TRUE(IsWindow(e)) << "Enter closed the editor";
    EXPECT_EQ(ItemText(e, IDC_COMMANDEDIT), "1d 61 1b 21 00 ");
    EXPECT_FALSE(Checked(e, IDC_BOLD));
    EXPECT_FALSE(Checked(e, IDC_UNDERLINE));

    PostMessageA(GetDlgItem(e, IDC_UNDERLINE), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitGone(e));
    EXPECT_TRUE(Enabled(w.main, IDC_EDITOR));
    PostClick(w.main, IDCANCEL);
    EXPECT_EQ(w.program.WaitForExit(), 0u);
}

} // namespace
} // namespace tarnwell::testing
