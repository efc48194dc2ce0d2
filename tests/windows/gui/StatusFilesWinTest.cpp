// tarnwell.exe's Save Status and Load Status under Wine, through the system's file dialogs.
#include "WindowDriver.h"
#include "resource.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace tarnwell::testing {
namespace {

// WaitForDialog compares captions exactly, so this has to equal the window's title to the last
// character.
constexpr char kStatusTitle[] = "Printer Status of QTX-K510/K512";
// The file type list of the system's file dialog, read through SelectedText like a combo box of
// the program's own.
constexpr int kFileTypes = 0x470; // cmb1

// Opens at the end, so the position is the size. A file that can't be opened gives -1, which keeps
// a missing file apart from an empty one (0).
long FileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long>(in.tellg()) : -1;
}

// Pin 4 is the witness: set to "Enable", saved, put back to "Disable" by the init button, and
// "Enable" again only if the load restores it. mine.sts must not be in the work folder beforehand,
// or the first save would ask about replacing instead of creating.
TEST(StatusFilesWin, SaveAsksBeforeCreatingAndReplacingAndLoadBringsThePinsBack) {
    Program program;
    const HWND main = ConnectedMainWindow(program.id());
    ASSERT_NE(main, nullptr);
    PostClick(main, IDC_RUNMANAGER);
    const HWND s = WaitForDialog(program.id(), kStatusTitle);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(WaitEnabled(s, IDC_GETSTATUS));
    SendMessageA(s, WM_NULL, 0, 0); // answered once the start-up handshake's handler has ended
    PostClick(s, IDC_GETSTATUS);
    ASSERT_EQ(AnswerMessageBox(program.id(), "Information").text, "Success to get status of printer.");
    const HWND switches = ChildDialogWith(s, IDC_PIN1);
    ASSERT_NE(switches, nullptr);
    Choose(switches, IDC_PIN4, 1);

    const std::string file = Env("TARNWELL_WORK") + "\\mine.sts";
    PostClick(s, IDC_SAVESTATUS);
    // Found here only to look at it while it is open; AnswerFileDialog finds the same dialog again
    // by its title.
    const HWND save = WaitForDialog(program.id(), "Save current status");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(SelectedText(save, kFileTypes), "Status Files (*.sts)");
    EXPECT_TRUE(SameFolder(FileDialogFolder(program.id(), save), DocumentsFolderHere()));
    std::string shown;
    // shown receives what the name field held before the path was typed over it, so it tells the
    // program's suggested name.
    const auto created = AnswerFileDialog(program.id(), "Save current status", file, &shown);
    EXPECT_EQ(shown, "Noname.sts");
    ASSERT_EQ(created.size(), 1u) << "no question before creating the file";
    EXPECT_EQ(created[0], "mine.sts does not exist.\nDo you want to create it?");
    EXPECT_EQ(FileSize(file), 292);

    // Again: replacing it is asked too.
    PostClick(s, IDC_SAVESTATUS);
    const auto replaced = AnswerFileDialog(program.id(), "Save current status", file);
    EXPECT_EQ(replaced.size(), 1u) << "no question before replacing the file";
    // The same size again means the file was rewritten; appending would have made it 584.
    EXPECT_EQ(FileSize(file), 292);

    // Click returns after the button's handler has run, so the pin can be read on the next line.
    // Save and Load are posted instead, because their handlers stay inside a dialog that the test
    // must answer.
    Click(s, IDC_INITSTATUS);
    EXPECT_EQ(SelectedText(switches, IDC_PIN4), "Disable");

    PostClick(s, IDC_LOADSTATUS);
    const HWND load = WaitForDialog(program.id(), "Load saved status");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(SelectedText(load, kFileTypes), "Status Files (*.sts)");
    // Where the status file was saved.
    EXPECT_TRUE(SameFolder(FileDialogFolder(program.id(), load), Env("TARNWELL_WORK")));
    const auto asked = AnswerFileDialog(program.id(), "Load saved status", file, &shown);
    EXPECT_EQ(shown, "*.sts");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(SelectedText(switches, IDC_PIN4), "Enable");

    // The status window is modal over the main window, so it has to be gone before the main window
    // is told to close.
    PostClick(s, IDC_STATUSEXIT);
    EXPECT_TRUE(WaitGone(s));
    PostClick(main, IDCANCEL);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

// Sends one accepted and one refused file through the same button. The accepted one is checked
// byte by byte in the simulated printer's log, the refused one by its warning.
TEST(StatusFilesWin, DownloadFontSendsAChosenStreamInRoundsAndRefusesOtherFiles) {
    Program program;
    const HWND main = ConnectedMainWindow(program.id());
    ASSERT_NE(main, nullptr);
    PostClick(main, IDC_RUNMANAGER);
    const HWND s = WaitForDialog(program.id(), kStatusTitle);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(WaitEnabled(s, IDC_GETSTATUS));
    SendMessageA(s, WM_NULL, 0, 0); // answered once the start-up handshake's handler has ended
    EXPECT_TRUE(Enabled(s, IDC_DOWNLOADFONT));
    EXPECT_EQ(ItemText(s, IDC_DOWNLOADFONT), "Download Font...");

    // A stream: the font signature, then filler, a little more than one round's piece.
    const std::string font = Env("TARNWELL_WORK") + "\\font.bin";
    std::string stream(4097, '\0');
    stream.replace(0, 6, "\x1c\x6c\x64\x73\x58\x06", 6);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program opens it.
    std::ofstream(font, std::ios::binary) << stream;
    // The log holds everything since the simulator began it; its length now marks where this
    // download's bytes start.
    const std::string before = SimReceived();
    PostClick(s, IDC_DOWNLOADFONT);
    EXPECT_TRUE(AnswerFileDialog(program.id(), "Download Font", font).empty());
    EXPECT_EQ(AnswerMessageBox(program.id(), "Information").text,
              "Success to Download Font!, And Reboot Printer");
    const std::string sent = SimReceived().substr(before.size());
    // The whole stream in order, whatever the sender adds after it.
    std::string wanted = " 1c 6c 64 73 58 06";
    // Each byte is logged as a blank and two hex digits, so the 4097 bytes make 12291 characters
    // to compare.
    for (size_t i = 6; i < stream.size(); ++i)
        wanted += " 00";
    EXPECT_EQ(sent.substr(0, wanted.size()), wanted);
    EXPECT_TRUE(Enabled(s, IDC_STATUSEXIT));

    const std::string text = Env("TARNWELL_WORK") + "\\text.bin";
    std::ofstream(text) << "not a font";
    PostClick(s, IDC_DOWNLOADFONT);
    // The refusal is captioned "Warning", not "Download Font", so AnswerFileDialog leaves it
    // standing for AnswerMessageBox.
    AnswerFileDialog(program.id(), "Download Font", text);
    EXPECT_EQ(AnswerMessageBox(program.id(), "Warning").text,
              "This file is not a font stream for this printer.");

    PostClick(s, IDC_STATUSEXIT);
    EXPECT_TRUE(WaitGone(s));
    PostClick(main, IDCANCEL);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

} // namespace
} // namespace tarnwell::testing
