/*
 * Runs a status session against a simulated printer and checks three things: the bytes written to
 * the link, the state the session keeps, and the messages and progress the view is given. A test
 * prepares the printer model, opens the session and completes the startup handshake, then clears
 * the logs so that what it compares comes from the operation under test. Parameterized tests
 * repeat this for each link style, because replies are read either byte by byte or in blocks. The
 * font tests act as the window's timer: they pass each returned timer back to the session until it
 * answers that none is left.
 */
#include "status/StatusSession.h"
#include "protocol/FontStream.h"
#include "settings/StatusFile.h"

#include "PrinterFixture.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarnwell::testing {
namespace {

// The simulated printer is the base class, so it is built before the session member and destroyed
// after it. The link, pauser and view handed to the session therefore exist for its whole
// lifetime.
struct Session : SimPrinter {
    explicit Session(InterfaceType type) : SimPrinter(type), session(link, pauser, view) { Attach(); }
    // Brings the session to where a user can work with it, then drops the logs of getting there.
    // The assertion returns from this function alone: after a failed handshake Reset is skipped
    // and the calling test still goes on, with the startup traffic in its logs.
    void Start() {
        session.Open();
        ASSERT_TRUE(session.StartupHandshake());
        Reset();
    }
    // Clears recordings, not conditions: switch values, faults, a write limit and the session's
    // own state all stay. Write limits count from here, because the index they receive starts at 0
    // again once the writes are cleared.
    void Reset() {
        wire->writes.clear();
        pauser.waits.clear();
        view.events.clear();
        view.messages.clear();
        model.ClearLogs();
    }
    StatusSession session;
};

// Builds the writes expected from one handshake, in order. The first handshake has seven, with the
// three identity requests between selecting the printer and turning ASB off; a later one has four.
// Tests append their own commands to this list, so a change in the handshake is made here once.
std::vector<Bytes> HandshakeBytes(bool first) {
    std::vector<Bytes> w{B(CmdInitialize), B(CmdSelectPrinter)};
    if (first) {
        w.push_back(B(CmdReadFirmware));
        w.push_back(B(CmdReadLanguage));
        w.push_back(B(CmdReadModel));
    }
    w.push_back(B(CmdAsbOff));
    w.push_back(B(CmdReadRomVersion));
    return w;
}

// The parameter is the link type. A test body builds its own Session from it, so no printer or
// session state passes from one test to the next.
class StatusSessionOn : public ::testing::TestWithParam<InterfaceType> {};

TEST_P(StatusSessionOn, OpeningTurnsEverythingOffAndTheStartupHandshakeReadsTheIdentity) {
    // Start is not used here, since it would clear the very writes and progress entries this test
    // compares.
    Session s(GetParam());
    s.session.Open();
    for (StatusButton b : AllStatusButtons)
        EXPECT_FALSE(s.session.IsEnabled(b));
    EXPECT_EQ(s.session.progressStep(), 0);
    ASSERT_TRUE(s.session.StartupHandshake());
    EXPECT_EQ(s.Writes(), HandshakeBytes(true));
    EXPECT_EQ(s.session.settings().firmwareText, "V1.02 Rev.A");
    EXPECT_EQ(s.session.settings().languageText, "ENGLISH");
    EXPECT_EQ(s.session.settings().modelText, "QTX-K512");
    // Until a status has been read, Get Status and Exit are the two buttons enabled.
    for (StatusButton b : AllStatusButtons)
        EXPECT_EQ(s.session.IsEnabled(b), b == StatusButton::GetStatus || b == StatusButton::Exit);
    const std::vector<std::string> progress = s.view.Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "pos 0");
    EXPECT_NE(std::find(progress.begin(), progress.end(), "pos 90"), progress.end());
    EXPECT_EQ(progress.back(), "pos 0");
    EXPECT_TRUE(s.view.messages.empty());
}

// A firmware text longer than the reply's block is not read as the language, nor as the model.
TEST_P(StatusSessionOn, ALongFirmwareTextSpillsIntoNoOtherReply) {
    // Both lengths exceed the 63 characters a block holds, so on block links there is text left
    // over that the next reads could mistake for their own reply.
    for (size_t length : {100u, 200u}) {
        Session s(GetParam());
        std::string firmware;
        // The digits repeat in order, so a missing or shifted piece shows in the comparison: a
        // text cut at 63 characters ends with the digit 2, from index 62.
        for (size_t i = 0; i < length; ++i)
            firmware += static_cast<char>('0' + i % 10);
        s.model.identity.firmware = firmware;
        s.session.Open();
        ASSERT_TRUE(s.session.StartupHandshake())
            << length << ": " << ::testing::PrintToString(s.view.MessageTexts());
        const std::string& shown = s.session.settings().firmwareText;
        // A block holds 63 characters of it; byte by byte it is read whole.
        EXPECT_EQ(shown, ReadsBytewise(GetParam()) ? firmware : firmware.substr(0, 63)) << length;
        EXPECT_EQ(s.session.settings().languageText, "ENGLISH") << length;
        EXPECT_EQ(s.session.settings().modelText, "QTX-K512") << length;
        // Reading the switches afterwards shows that no remainder of the firmware text is waiting
        // in front of their replies either.
        EXPECT_TRUE(s.session.GetStatus()) << length;
    }
}

TEST_P(StatusSessionOn, LaterHandshakesSendNoIdentityRequests) {
    Session s(GetParam());
    s.Start();
    EXPECT_TRUE(s.session.Handshake());
    EXPECT_EQ(s.Writes(), HandshakeBytes(false));
    // A handshake leaves the bar at 90. Bringing it back to 0 is left to the operation that asked
    // for the handshake, as the Set Status sequence further down shows with its "pos 0" right
    // after "pos 90".
    EXPECT_EQ(s.view.Progress(), (std::vector<std::string>{"pos 50", "pos 70", "pos 90"}));
}

TEST_P(StatusSessionOn, ModelPrefixRuleOfTheHandshake) {
    // Both accepted names contain "QTX-", once at the start and once after another word. The
    // refused name below has a space where the hyphen would be, which is enough to fail the
    // handshake.
    for (const std::string model : {"QTX-K599", "ACME QTX-1"}) {
        Session s(GetParam());
        s.model.identity.model = model;
        s.session.Open();
        EXPECT_TRUE(s.session.StartupHandshake()) << model;
    }
    Session s(GetParam());
    s.model.identity.model = "QTX K512";
    s.session.Open();
    EXPECT_FALSE(s.session.StartupHandshake());
    // This has to be an ASSERT: the next checks index messages[1], which exists only if both
    // messages arrived.
    ASSERT_EQ(s.view.MessageTexts(),
              (std::vector<std::string>{"This printer don't match our printer name.",
                                        "Don't use this program for other company product."}));
    EXPECT_EQ(s.view.messages[1].caption, "Information");
    EXPECT_EQ(s.view.messages[1].icon, MessageIcon::Warning);
    EXPECT_EQ(s.session.progressPosition(), 100); // the window closes after it
}

TEST_P(StatusSessionOn, GetStatusReadsEverySwitchInOrder) {
    Session s(GetParam());
    // A switch is written with pin 8 first and pin 1 last. "00000001" therefore turns on pin 1
    // alone, and "10000001" turns on pins 8 and 1.
    s.model.SetSwitch(5, "00000001");
    s.model.SetSwitch(11, "10000001");
    s.Start();
    ASSERT_TRUE(s.session.GetStatus());
    std::vector<Bytes> expected = HandshakeBytes(false);
    for (uint8_t n : MemorySwitchNumbers)
        expected.push_back(B(CmdReadMemorySwitch(n)));
    // After the eight switch reads the printer is selected once more, so the full sequence is four
    // handshake writes, eight reads and this one: thirteen in all.
    expected.push_back(B(CmdSelectPrinter));
    EXPECT_EQ(s.Writes(), expected);
    EXPECT_EQ(s.session.table().Pin(5, 1), PinOn);
    for (int k = 2; k <= 8; ++k)
        EXPECT_EQ(s.session.table().Pin(5, k), PinOff);
    EXPECT_EQ(s.session.table().Pin(11, 8), PinOn);
    EXPECT_EQ(s.view.MessageTexts(), std::vector<std::string>{"Success to get status of printer."});
    // Nine steps a switch byte by byte, eight in a block, and one after the last command.
    EXPECT_EQ(s.view.CountSteps(), (s.bytewise() ? 9 : 8) * 8 + 1);
    for (StatusButton b : AllStatusButtons)
        EXPECT_TRUE(s.session.IsEnabled(b));
    EXPECT_TRUE(s.session.switchPage().hasData);
    EXPECT_EQ(s.session.switchPage().currentPage, 1);
    EXPECT_TRUE(s.session.settings().selectorsEnabled);
    EXPECT_EQ(s.session.progressPosition(), 0);
}

TEST_P(StatusSessionOn, ASwitchThatDoesNotAnswerIsNamedInsteadOfSuccess) {
    Session s(GetParam());
    // One silent switch lies in the middle and the other is the last one read. That both are named
    // shows the reading goes on after the first missing answer instead of stopping there.
    s.Fault("switch3:silent");
    s.Fault("switch12:silent");
    s.Start();
    EXPECT_FALSE(s.session.GetStatus());
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(s.session.table().Pin(3, k), PinNoChange);
    ASSERT_EQ(s.view.messages.size(), 1u);
    EXPECT_EQ(s.view.messages[0].text,
              "These memory switches did not answer: 3, 12.\nTheir pins are shown as \"No Change\".");
    EXPECT_EQ(s.view.messages[0].caption, "Warning");
    EXPECT_TRUE(s.session.IsEnabled(StatusButton::SetStatus)); // the buttons as after success
}

TEST_P(StatusSessionOn, AFailedHandshakeLeavesOnlyExitAndTouchesNoPin) {
    Session s(GetParam());
    s.Start();
    s.session.GetStatus();
    // The copy is taken after a good read, so the comparison at the end is against real pin values
    // and not a table that was never filled.
    const MemorySwitchTable before = s.session.table();
    s.Reset();
    // The printer falls silent only after a successful start, so the failure comes from the
    // handshake inside GetStatus, before any switch is read. That is why the table keeps its pins
    // although the identity texts are blanked.
    s.model.faults.silent = true;
    EXPECT_FALSE(s.session.GetStatus());
    EXPECT_EQ(s.view.MessageTexts(),
              std::vector<std::string>{"Can't connect printer. Please restart printer."});
    for (StatusButton b : AllStatusButtons)
        EXPECT_EQ(s.session.IsEnabled(b), b == StatusButton::Exit);
    EXPECT_EQ(s.session.table(), before);
    EXPECT_EQ(s.session.settings().firmwareText, ""); // the page was blanked
    EXPECT_FALSE(s.session.switchPage().enabled[3]);
}

TEST_P(StatusSessionOn, SetStatusWritesTheTableAndTheStepBecomesTen) {
    Session s(GetParam());
    s.Start();
    s.session.GetStatus();
    // Choosing the speed changes the session's table only; the model gets it through SetStatus.
    // Pin 2 is the second character from the right, hence "00000010" in the check of switch 1
    // below.
    s.session.ChangeSetting(Selector::PrintSpeed, 3); // 220 mm/s: switch 1 pins 1, 2, 3 = off, on, off
    s.Reset();
    ASSERT_TRUE(s.session.SetStatus());
    std::vector<Bytes> expected = HandshakeBytes(false);
    expected.push_back(B(CmdEnterUserMode));
    // Slots count from 1 and the array of switch numbers from 0, hence the minus one: slot 4 is
    // sent under the number at index 3, which is switch 4.
    for (int slot = 1; slot <= 8; ++slot)
        expected.push_back(
            B(CmdWriteMemorySwitch(MemorySwitchNumbers[slot - 1], s.session.table().Slot(slot))));
    expected.push_back(B(CmdEndUserMode));
    expected.push_back(B(CmdSelectPrinter));
    // Firmware and language are read back after the restart; the model is not requested again.
    expected.push_back(B(CmdReadFirmware));
    expected.push_back(B(CmdReadLanguage));
    EXPECT_EQ(s.Writes(), expected);
    EXPECT_EQ(s.model.Switch(1), "00000010");
    EXPECT_EQ(s.model.restarts(), 1);
    // With a step of ten, twelve steps run past the end of the bar: the tenth reaches 100, the
    // eleventh shows 0 and the twelfth 10. The sequence below has to end its steps there.
    EXPECT_EQ(s.session.progressStep(), 10);
    EXPECT_EQ(s.view.MessageTexts(), std::vector<std::string>{"Success to set status of printer"});
    // 1 after the acknowledgement, 7 for 8 writes, 4 around the two one-second waits.
    EXPECT_EQ(s.view.CountSteps(), 12);
    // The bar goes from 0 in steps of ten (past the end it starts over, as a native bar does),
    // stands at 100 while the identity is read back and at 0 once the result was shown.
    EXPECT_EQ(
        s.view.Progress(),
        (std::vector<std::string>{"pos 50", "pos 70", "pos 90", "pos 0", "stepsize 10", "step 10", "step 20",
                                  "step 30", "step 40", "step 50", "step 60", "step 70", "step 80", "step 90",
                                  "step 100", "step 0", "step 10", "pos 100", "pos 0"}));
    // Leaves out the single steps, so the last three entries show the order that matters: the bar
    // stands at 100 while the message is shown and returns to 0 afterwards. The size check keeps
    // end() - 3 inside the vector.
    std::vector<std::string> positionsAndMessages;
    for (const std::string& e : s.view.events)
        if (e.starts_with("pos ") || e.starts_with("message ")) positionsAndMessages.push_back(e);
    ASSERT_GE(positionsAndMessages.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(positionsAndMessages.end() - 3, positionsAndMessages.end()),
              (std::vector<std::string>{"pos 100", "message Success to set status of printer", "pos 0"}));
    EXPECT_EQ(s.session.progressPosition(), 0);
    // The three waits must follow one another directly, but may stand anywhere among the other
    // waits, so the search looks for a run instead of comparing the whole list.
    const std::vector<int> restartWaits{100, 1000, 1000};
    EXPECT_NE(
        std::search(s.pauser.waits.begin(), s.pauser.waits.end(), restartWaits.begin(), restartWaits.end()),
        s.pauser.waits.end());
    for (StatusButton b : AllStatusButtons)
        EXPECT_TRUE(s.session.IsEnabled(b));
}

TEST_P(StatusSessionOn, ASetStatusWriteThatFallsShortStillEndsUserModeButReportsFailure) {
    Session s(GetParam());
    s.Start();
    s.session.GetStatus();
    s.Reset();
    // The fourth switch write moves only part of its bytes.
    const size_t handshakeWrites = HandshakeBytes(false).size();
    // Indices count from the Reset above. The handshake takes 0 to 3, entering user mode takes 4
    // and the switches start at 5, so the fourth switch is index 4 + 1 + 3 = 8. That write moves 5
    // bytes and the others go out whole.
    s.wire->writeLimit = [&](size_t index, uint32_t count) {
        return index == handshakeWrites + 1 + 3 ? 5u : count;
    };
    EXPECT_FALSE(s.session.SetStatus());
    EXPECT_EQ(s.view.MessageTexts(),
              std::vector<std::string>{
                  "Failed to set status of printer: the link broke while switch 4 was being written."});
    ASSERT_EQ(s.view.messages.size(), 1u);
    const std::string& detail = s.view.messages.front().detail;
    // The switches after the broken one are still written, so the message lists 5, 6, 11 and 12 as
    // sent.
    EXPECT_NE(detail.find("Switches 1, 2, 3, 5, 6, 11 and 12 had gone out; 4 had not."), std::string::npos)
        << detail;
    EXPECT_NE(detail.find("may still be in its setting mode"), std::string::npos) << detail;
    // Leaving user mode must happen exactly once even after a broken write, and the printer still
    // restarts once. Returning early from the switch loop would break both checks.
    EXPECT_EQ(std::count(s.model.events().begin(), s.model.events().end(), std::string("end-user-mode")), 1);
    EXPECT_EQ(s.model.restarts(), 1);
}

TEST_P(StatusSessionOn, PrintStatusAndFullCodepage) {
    Session s(GetParam());
    s.Start();
    s.session.PrintFullCodepage();
    // The code page command goes out on its own, without a handshake before it; the status page
    // below is sent after a full one.
    EXPECT_EQ(s.Writes(), (std::vector<Bytes>{B(CmdPrintFullCodepage)}));
    s.Reset();
    EXPECT_TRUE(s.session.PrintStatus());
    std::vector<Bytes> expected = HandshakeBytes(false);
    expected.push_back(B(CmdPrintStatusPage));
    EXPECT_EQ(s.Writes(), expected);
    EXPECT_EQ(s.session.progressPosition(), 0);
    s.Reset();
    s.model.faults.silent = true;
    EXPECT_FALSE(s.session.PrintStatus());
    EXPECT_EQ(s.view.MessageTexts(),
              std::vector<std::string>{"Can't connect printer. Please restart printer."});
    // With no answer to the handshake the print command must not reach the printer, so the event
    // count has to be zero as well as the result false.
    EXPECT_EQ(std::count(s.model.events().begin(), s.model.events().end(), std::string("print-status")), 0);
}

// Without this, GoogleTest would have no parameters to run the TEST_P bodies with. Each one runs
// once per link type in BothStyles(), and the lambda puts the link's name into the test name.
INSTANTIATE_TEST_SUITE_P(Links, StatusSessionOn, ::testing::ValuesIn(BothStyles()),
                         [](const auto& info) { return Name(info.param); });

// A reply that is not framed as a switch reply never reaches the table: that switch shows
// "No Change" and is named, the others are read as they are. Only where the header is waited for
// (switches 2 to 6 on byte-by-byte links) is a stray byte skipped and the reply read.
TEST(GetStatus, ABadReplyLeavesOnlyItsSwitchUnchangedAndNamesIt) {
    struct Case {
        const char* fault;
        // True where the fault leaves the real reply intact behind the stray byte, so a reader
        // that waits for the header can still find it. The other faults replace the reply itself.
        bool skippedWhenWaitingForHeader;
    };
    const std::vector<Case> faults{{"prefix=41", true},
                                   {"reply=3821313030303030303100", false},
                                   {"reply=3721313030303030303101", false},
                                   {"reply=3721313032303030303100", false},
                                   {"reply=37213130303030", false}};
    for (InterfaceType type : {InterfaceType::Serial, InterfaceType::Usb}) {
        for (int n : {1, 2, 3, 5, 6, 11, 12}) {
            for (const Case& c : faults) {
                Session s(type);
                // All switches get the same pattern, with both on and off pins, so a spoiled
                // switch differs from its neighbours in each of its eight pins and a disturbed
                // neighbour shows up too.
                for (int m : {1, 2, 3, 4, 5, 6, 11, 12})
                    s.model.SetSwitch(m, "10000001");
                s.Fault("switch" + std::to_string(n) + ":" + c.fault);
                s.Start();
                // For example, the stray byte before switch 3 on a byte-by-byte link is skipped
                // and the whole status succeeds. Before switch 1 or 11, or on a block link, the
                // same byte costs that switch its reply.
                const bool readAnyway =
                    ReadsBytewise(type) && n >= 2 && n <= 6 && c.skippedWhenWaitingForHeader;
                EXPECT_EQ(s.session.GetStatus(), readAnyway) << c.fault << " before switch " << n;
                for (int m : {1, 2, 3, 4, 5, 6, 11, 12}) {
                    const bool spoiled = m == n && !readAnyway;
                    for (int k = 1; k <= 8; ++k) {
                        // A spoiled switch shows No Change on all eight pins; no part of a badly
                        // framed reply is taken over.
                        const int expected = spoiled ? PinNoChange : (k == 1 || k == 8) ? PinOn : PinOff;
                        EXPECT_EQ(s.session.table().Pin(m, k), expected)
                            << c.fault << " before switch " << n << ": switch " << m << " pin " << k;
                    }
                }
                ASSERT_FALSE(s.view.messages.empty());
                if (readAnyway) {
                    EXPECT_EQ(s.view.messages.back().text, "Success to get status of printer.");
                } else {
                    EXPECT_EQ(s.view.messages.back().text,
                              "These memory switches did not answer: " + std::to_string(n) +
                                  ".\nTheir pins are shown as \"No Change\".");
                }
            }
        }
    }
}

TEST(GetStatus, ASecondGetStatusBringsThePageBackToOne) {
    Session s(InterfaceType::Usb);
    s.Start();
    s.session.GetStatus();
    // Pages count from 1, so three steps forward lead to page 4.
    s.session.NextPage();
    s.session.NextPage();
    s.session.NextPage();
    EXPECT_EQ(s.session.switchPage().currentPage, 4);
    s.session.GetStatus();
    EXPECT_EQ(s.session.switchPage().currentPage, 1);
}

TEST(StatusFiles, SaveThenLoadRestoresTheStoredSlots) {
    const TestFolder folder("tarnwell-sts"); // gone at the end, also after a failed check
    ASSERT_FALSE(folder.path().empty());
    const std::filesystem::path& dir = folder.path();
    Session s(InterfaceType::Usb);
    // Both values have pins turned on, so a load that did nothing after the initialization would
    // be noticed.
    s.model.SetSwitch(2, "11000011");
    s.model.SetSwitch(12, "10101010");
    s.Start();
    s.session.GetStatus();
    const MemorySwitchTable read = s.session.table();
    const std::string path = (dir / "saved.sts").string();
    ASSERT_TRUE(s.session.SaveStatus(path));
    EXPECT_EQ(std::filesystem::file_size(path), 292u);
    // Puts the table and the selections back to their defaults between saving and loading, so the
    // pins found afterwards can only come from the file. Pin 1 of switch 2 was on and must now be
    // off.
    s.session.InitializeStatus();
    EXPECT_EQ(s.session.table().Pin(2, 1), PinOff);
    EXPECT_EQ(s.session.switchPage().selections, (std::array<int, 8>{2, 2, 2, 2, 2, 2, 2, 2}));
    ASSERT_TRUE(s.session.LoadStatus(path));
    for (int slot : {1, 2, 7, 8})
        EXPECT_EQ(s.session.table().Slot(slot), read.Slot(slot));
    // After a load, slots 3 to 6 have every pin off; they are not compared with what was read from
    // the printer.
    for (int slot : {3, 4, 5, 6})
        for (int k = 1; k <= 8; ++k)
            EXPECT_EQ(s.session.table().Slot(slot)[k], PinOff);
    EXPECT_EQ(s.session.initializedFlag(), 0);

    s.Reset();
    // The copies have the same contents as the file that has just loaded, so they are refused for
    // their names alone. The ending must be ".sts" in lower case.
    for (const std::string bad : {"saved.STS", "saved", "saved.bin"}) {
        std::filesystem::copy_file(path, dir / bad, std::filesystem::copy_options::overwrite_existing);
        EXPECT_FALSE(s.session.LoadStatus((dir / bad).string()));
    }
    EXPECT_EQ(s.view.MessageTexts(), std::vector<std::string>(3, "Wrong format files loaded."));
    s.Reset();
    const MemorySwitchTable before = s.session.table();
    // This name has the right ending, so the failure is the missing file and not the format. The
    // message detail must name the file, and the table must stay as it was.
    EXPECT_FALSE(s.session.LoadStatus((dir / "missing.sts").string()));
    EXPECT_EQ(s.view.messages.at(0).caption, "Warning");
    EXPECT_NE(s.view.messages.at(0).detail.find("missing.sts"), std::string::npos);
    EXPECT_EQ(s.session.table(), before);
    EXPECT_FALSE(s.session.SaveStatus((dir / "no-such-folder" / "x.sts").string()));
}

TEST(FontSender, StreamsAreSentInRoundsOf4096) {
    struct Case {
        size_t size;
        int rounds;
    };
    // The number of rounds is the size divided by 4096, rounded up: one byte more than a full
    // round costs a second one, and 3 * 4096 + 5 bytes need a fourth round for the last 5.
    for (const Case c : {Case{4096, 1}, Case{4097, 2}, Case{3 * 4096 + 5, 4}}) {
        Session s(InterfaceType::Usb);
        s.Start();
        Bytes stream(c.size, 0x00);
        // The stream must begin with the signature, or StartFontDownload refuses it and returns
        // NoTimer.
        std::copy(FontStreamSignature.begin(), FontStreamSignature.end(), stream.begin());
        auto timer = s.session.StartFontDownload(stream);
        EXPECT_EQ(timer, StatusSession::SendTimer);
        for (StatusButton b : AllStatusButtons)
            EXPECT_FALSE(s.session.IsEnabled(b));
        int rounds = 0;
        // Each firing sends one round and returns the timer to fire next. After the last round
        // that is FinishTimer, whose own firing ends the download.
        while (timer == StatusSession::SendTimer) {
            ++rounds;
            timer = s.session.FontTimerFired(timer);
        }
        EXPECT_EQ(timer, StatusSession::FinishTimer);
        EXPECT_EQ(rounds, c.rounds) << c.size;
        EXPECT_EQ(s.session.FontTimerFired(timer), StatusSession::NoTimer);
        ASSERT_GE(s.Writes().size(), static_cast<size_t>(c.rounds)) << c.size;
        Bytes sent;
        // Compares only as many writes as there were rounds, so anything written when the download
        // finishes does not count as part of the stream.
        for (size_t i = 0; i < static_cast<size_t>(c.rounds); ++i)
            sent.insert(sent.end(), s.Writes()[i].begin(), s.Writes()[i].end());
        EXPECT_EQ(sent, stream);
        ASSERT_FALSE(s.view.messages.empty()) << c.size;
        EXPECT_EQ(s.view.messages.back().text, "Success to Download Font!, And Reboot Printer");
        for (StatusButton b : AllStatusButtons)
            EXPECT_TRUE(s.session.IsEnabled(b));
        EXPECT_EQ(s.session.progressPosition(), 0);
    }
}

// The window's comings and goings, in order: the wait box goes before the window closes or takes
// the keyboard; nothing closes the window while a font goes out; Download Font goes with Get Status.
TEST(StatusWindowRules, StartupOrderClosingAndTheFontButton) {
    // Keeps the three events whose order matters and drops the rest, such as progress entries,
    // without changing the order.
    auto windowEvents = [](const RecordingView& view) {
        std::vector<std::string> seen;
        for (const std::string& e : view.events)
            if (e == "wait box closed" || e == "window closed" || e == "keyboard taken") seen.push_back(e);
        return seen;
    };
    for (const bool answers : {true, false}) {
        Session s(InterfaceType::Usb);
        if (!answers) s.model.identity.model = "QTX K512";
        s.session.Open();
        EXPECT_FALSE(s.session.IsEnabled(StatusButton::DownloadFont));
        // StartupHandshake is not called here: FinishStartup reaches the model check itself. A
        // name that passes gives the window the keyboard, the wrong one closes it, and the wait
        // box is gone before either.
        s.session.FinishStartup();
        const std::vector<std::string> expected{"wait box closed",
                                                answers ? "keyboard taken" : "window closed"};
        EXPECT_EQ(windowEvents(s.view), expected);
        EXPECT_EQ(s.session.IsEnabled(StatusButton::DownloadFont), answers);
    }
    Session s(InterfaceType::Usb);
    s.Start();
    Bytes stream(2 * 4096, 0x00);
    std::copy(FontStreamSignature.begin(), FontStreamSignature.end(), stream.begin());
    auto timer = s.session.StartFontDownload(stream);
    ASSERT_EQ(timer, StatusSession::SendTimer);
    EXPECT_FALSE(s.session.IsEnabled(StatusButton::DownloadFont));
    // The request is dropped, not put off: after the download a second request is needed, and the
    // list then holds a single "window closed".
    s.session.RequestClose();
    EXPECT_TRUE(windowEvents(s.view).empty());
    // Runs until NoTimer and not just past the last SendTimer, because the buttons come back in
    // the finishing step.
    while (timer != StatusSession::NoTimer)
        timer = s.session.FontTimerFired(timer);
    EXPECT_TRUE(s.session.IsEnabled(StatusButton::DownloadFont));
    s.session.RequestClose();
    EXPECT_EQ(windowEvents(s.view), std::vector<std::string>{"window closed"});
}

TEST(FontSender, ShortAndFailedWrites) {
    Session s(InterfaceType::Usb);
    s.Start();
    // Successive bytes differ by 7, kept to eight bits, so the pattern repeats every 256 bytes.
    // Going on at 4096 instead of 1000 would shift the data by 3096 bytes, which is no multiple of
    // 256 and therefore shows.
    Bytes stream(10000);
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<uint8_t>(i * 7);
    std::copy(FontStreamSignature.begin(), FontStreamSignature.end(), stream.begin());
    s.wire->writeLimit = [](size_t index, uint32_t count) { return index == 0 ? 1000u : count; };
    auto timer = s.session.StartFontDownload(stream);
    while (timer == StatusSession::SendTimer)
        timer = s.session.FontTimerFired(timer);
    Bytes sent;
    // The log holds the bytes that really moved, so the first entry is 1000 bytes long and joining
    // the entries must give the stream without a gap or a repeat.
    for (const auto& w : s.Writes())
        if (sent.size() < stream.size()) sent.insert(sent.end(), w.begin(), w.end());
    sent.resize(stream.size());
    EXPECT_EQ(sent, stream); // the next round went on from the first byte not sent
    ASSERT_GE(s.Writes().size(), 2u);
    ASSERT_FALSE(s.Writes()[1].empty());
    EXPECT_EQ(s.Writes()[1].front(), stream[1000]);

    Session f(InterfaceType::Usb);
    f.Start();
    // The second write moves nothing. Unlike a short write, which the next round continues, this
    // ends the download: FailTimer comes back, and firing it shows the message and enables the
    // buttons again.
    f.wire->writeLimit = [](size_t index, uint32_t count) { return index == 1 ? 0u : count; };
    timer = f.session.StartFontDownload(stream);
    while (timer == StatusSession::SendTimer)
        timer = f.session.FontTimerFired(timer);
    EXPECT_EQ(timer, StatusSession::FailTimer);
    EXPECT_EQ(f.session.FontTimerFired(timer), StatusSession::NoTimer);
    ASSERT_EQ(f.view.MessageTexts(), std::vector<std::string>{"Fail to download Font!"});
    EXPECT_EQ(f.view.messages[0].icon, MessageIcon::Warning);
    for (StatusButton b : AllStatusButtons)
        EXPECT_TRUE(f.session.IsEnabled(b));
}

TEST(FontSender, ProgressStepsOnRoundsFourEightTwelveButNeverTheLast) {
    Session s(InterfaceType::Usb);
    s.Start();
    // Exactly twelve full rounds, so the last one is also a multiple of four. It must not step,
    // which leaves rounds 4 and 8.
    Bytes stream(12 * 4096, 0);
    std::copy(FontStreamSignature.begin(), FontStreamSignature.end(), stream.begin());
    auto timer = s.session.StartFontDownload(stream);
    std::vector<int> steppedOn;
    int round = 0;
    while (timer == StatusSession::SendTimer) {
        ++round;
        // Counting before and after each firing ties a step to the round that caused it; the total
        // alone would not show which round it was.
        const int before = s.view.CountSteps();
        timer = s.session.FontTimerFired(timer);
        if (s.view.CountSteps() > before) steppedOn.push_back(round);
    }
    EXPECT_EQ(round, 12);
    EXPECT_EQ(steppedOn, (std::vector<int>{4, 8}));
}

TEST(FontSender, RefusesWhatIsNotAFontStream) {
    Session s(InterfaceType::Usb);
    s.Start();
    // A refused stream changes nothing: no timer is started, no byte is written and the buttons
    // stay enabled.
    EXPECT_EQ(s.session.StartFontDownload(Bytes{0x1B, 0x40, 0, 0, 0, 0, 0}), StatusSession::NoTimer);
    EXPECT_EQ(s.view.MessageTexts(),
              std::vector<std::string>{"This file is not a font stream for this printer."});
    EXPECT_TRUE(s.Writes().empty());
    EXPECT_TRUE(s.session.IsEnabled(StatusButton::GetStatus));

    // A known stream is recognised by its size together with its first bytes. Shortening it to
    // 1000 bytes keeps the head unchanged, so the empty answer afterwards is due to the size
    // alone.
    Bytes known(615695, 0);
    const auto& head = KnownFontStreams()[1].head;
    std::copy(head.begin(), head.end(), known.begin());
    EXPECT_EQ(IdentifyFontStream(known.size(), known), "142 or 144");
    known.resize(1000);
    EXPECT_EQ(IdentifyFontStream(known.size(), known), "");
}

} // namespace
} // namespace tarnwell::testing
