// tarnwell.exe's status window under Wine: Run Manager, the start-up handshake, Get Status, a
// change on each page and Set Status, checked in the simulated printer's switches.
#include "WindowDriver.h"
#include "resource.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tarnwell::testing {
namespace {

constexpr char kStatusTitle[] = "Printer Status of QTX-K510/K512";
constexpr int kStatusButtons[] = {IDC_GETSTATUS,  IDC_SETSTATUS,     IDC_SAVESTATUS,  IDC_LOADSTATUS,
                                  IDC_INITSTATUS, IDC_PRINTCODEPAGE, IDC_PRINTSTATUS, IDC_STATUSEXIT};

// The simulated printer's switches as it keeps them: switch number -> pins 8 to 1.
std::map<int, std::string> SimSwitches() {
    std::ifstream in(Env("TARNWELL_SIM_STATE"));
    std::map<int, std::string> switches;
    std::string line;
    while (std::getline(in, line))
        if (const auto eq = line.find('='); eq != std::string::npos)
            switches[std::atoi(line.substr(0, eq).c_str())] = line.substr(eq + 1);
    return switches;
}

// The main window connected to the simulated printer, and its status window opened.
struct Opened {
    Program program;
    HWND main = nullptr;
    HWND status = nullptr;
    bool waitBoxSeen = false;

    Opened() {
        main = ConnectedMainWindow(program.id());
        if (!main) return;
        PostClick(main, IDC_RUNMANAGER);
        // The wait box stands for the first second at least.
        const auto end = std::chrono::steady_clock::now() + kWindowWait;
        while (!waitBoxSeen && std::chrono::steady_clock::now() < end) {
            waitBoxSeen = WindowWithText(program.id(), "Please wait...... During Initializing") != nullptr;
            Sleep(10);
        }
        status = WaitForDialog(program.id(), kStatusTitle);
    }
};

TEST(StatusWindowWin, RunManagerGetStatusAChangeOnEachPageAndSetStatus) {
    Opened w;
    ASSERT_NE(w.status, nullptr);
    const HWND s = w.status;
    EXPECT_TRUE(w.waitBoxSeen);
    // After the start-up handshake: Get Status and Exit only, and the wait box gone.
    ASSERT_TRUE(WaitEnabled(s, IDC_GETSTATUS));
    SendMessageA(s, WM_NULL, 0, 0); // answered once the start-up handshake's handler has ended
    EXPECT_EQ(WindowWithText(w.program.id(), "Please wait...... During Initializing"), nullptr);
    for (int id : kStatusButtons)
        EXPECT_EQ(Enabled(s, id), id == IDC_GETSTATUS || id == IDC_STATUSEXIT) << id;
    EXPECT_FALSE(IsWindowEnabled(w.main)); // modal over the main window

    const HWND switches = ChildDialogWith(s, IDC_PIN1);
    const HWND settings = ChildDialogWith(s, IDC_MODELTEXT);
    ASSERT_NE(switches, nullptr);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(IsWindowVisible(switches));
    EXPECT_FALSE(IsWindowVisible(settings));
    EXPECT_EQ(ItemText(settings, IDC_MODELTEXT), "QTX-K512");
    EXPECT_FALSE(Enabled(switches, IDC_PIN4)); // nothing read yet

    PostClick(s, IDC_GETSTATUS);
    EXPECT_EQ(AnswerMessageBox(w.program.id(), "Information").text, "Success to get status of printer.");
    for (int id : kStatusButtons)
        EXPECT_TRUE(Enabled(s, id)) << id;
    EXPECT_EQ(SendMessageA(GetDlgItem(s, IDC_PROGRESS), PBM_GETPOS, 0, 0), 0);

    // Memory switch page, switch 1: pin 4 on ("Enable"); the speed pins are the other page's.
    EXPECT_EQ(ItemText(switches, IDC_SWITCHNUMBER), "1");
    EXPECT_FALSE(Enabled(switches, IDC_PIN1));
    ASSERT_TRUE(Enabled(switches, IDC_PIN4));
    EXPECT_EQ(SelectedText(switches, IDC_PIN4), "Disable");
    Choose(switches, IDC_PIN4, 1);
    EXPECT_EQ(SelectedText(switches, IDC_PIN4), "Enable");

    // Printer setting page, chosen by its tab: print density "Density Level 1" (switch 1 pins 6, 7).
    SendMessageA(GetDlgItem(s, IDC_SETTINGSTAB), TCM_SETCURFOCUS, 1, 0);
    EXPECT_TRUE(IsWindowVisible(settings));
    EXPECT_FALSE(IsWindowVisible(switches));
    ASSERT_TRUE(Enabled(settings, IDC_PRINTDENSITY));
    EXPECT_EQ(SelectedText(settings, IDC_PRINTDENSITY), "Density Level 2");
    Choose(settings, IDC_PRINTDENSITY, 4);
    EXPECT_EQ(SelectedText(settings, IDC_PRINTDENSITY), "Density Level 1");

    PostClick(s, IDC_SETSTATUS);
    EXPECT_EQ(AnswerMessageBox(w.program.id(), "Information").text, "Success to set status of printer");
    for (int id : kStatusButtons)
        EXPECT_TRUE(Enabled(s, id)) << id;
    // Pins 8 to 1 of switch 1: 7, 6 and 4 on; the others as they were.
    const auto sim = SimSwitches();
    ASSERT_EQ(sim.count(1), 1u) << "the simulated printer kept no switches";
    EXPECT_EQ(sim.at(1), "01101000");
    EXPECT_EQ(sim.at(5), "00000001");

    // Exit closes the status window; the main window is connected still.
    PostClick(s, IDC_STATUSEXIT);
    EXPECT_TRUE(WaitGone(s));
    EXPECT_TRUE(IsWindowEnabled(w.main));
    EXPECT_FALSE(Enabled(w.main, IDC_CHECK));
    EXPECT_TRUE(Enabled(w.main, IDC_RUNMANAGER));
    PostClick(w.main, IDCANCEL);
    EXPECT_EQ(w.program.WaitForExit(), 0u);
}

} // namespace
} // namespace tarnwell::testing
