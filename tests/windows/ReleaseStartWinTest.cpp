// tarnwell.exe as it comes out of the release archive. The test script copies this program into
// the unpacked folder, so that the tarnwell.exe beside it is the stripped one of the archive: it
// starts with the simulated printer's address on its command line, shows that address, connects
// and ends when Exit is pressed.
#include "WindowDriver.h"
#include "resource.h"

#include <gtest/gtest.h>

using namespace tarnwell::testing;

TEST(ReleaseStart, TheUnpackedProgramOpensConnectsAndEnds) {
    const std::string port = Env("TARNWELL_SIM_PORT");
    ASSERT_FALSE(port.empty()) << "TARNWELL_SIM_PORT";
    Program program("socket://127.0.0.1:" + port);
    const HWND main = WaitForDialog(program.id(), kMainTitle);
    ASSERT_NE(main, nullptr) << "no main window";
    EXPECT_TRUE(Checked(main, IDC_ETHERNET));
    EXPECT_EQ(ItemText(main, IDC_IPADDRESS), "127.0.0.1");
    EXPECT_EQ(ItemText(main, IDC_TCPPORT), port);
    PostClick(main, IDC_CHECK);
    EXPECT_EQ(AnswerMessageBox(program.id(), "Information").text, "Printer is connected.");
    EXPECT_TRUE(Enabled(main, IDC_RUNMANAGER));
    PostClick(main, IDCANCEL);
    EXPECT_EQ(program.WaitForExit(), 0u);
}
