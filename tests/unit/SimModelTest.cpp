/*
 * Plays the host to a simulated printer: the tests send raw command bytes and compare the replies,
 * logs, counters and receipt text with exact values. Replies wait in the model until they are
 * taken, so a test drains them after one step to see only the bytes of the next. Receipt text
 * comes another way, through a callback set before the first byte, and is compared after
 * EndConnection has closed the receipt. Faults and sensor conditions are set on the model
 * directly, as they are not something the host sends.
 */
#include "PrinterModel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qtxsim {
namespace {

using Bytes = std::vector<uint8_t>;

// Sizes the buffer from PendingOutput and then empties the model's queue into it, so two calls in
// a row never show the same reply twice. Only the default channel is read.
Bytes Take(PrinterModel& m) {
    Bytes out(m.PendingOutput());
    m.TakeOutput(out.data(), out.size());
    return out;
}

// Lets a test write its bytes as a braced list. It uses the default channel, the one
// EndConnection(0) ends; tests of the serial line call m.Feed(1, ...) themselves.
void Feed(PrinterModel& m, const Bytes& b) {
    m.Feed(b.data(), b.size());
}

// The first line of a receipt of the printer as it leaves the factory.
constexpr const char* kHeader =
    "[code page: PC437 (USA: Standard Europe), font: Font A (12x24), double-byte font: "
    "none, emulation: Emulation 1, cutter: Full Cutting]\n";

// The first line of a receipt as the printer has it with the page `page` chosen by ESC t.
std::string HeaderWithPage(const std::string& page) {
    std::string header = kHeader;
    // 28 is the length of the page name being searched for. If kHeader is changed so that the name
    // is no longer found, replace throws std::out_of_range instead of returning a wrong header.
    return header.replace(header.find("PC437 (USA: Standard Europe)"), 28, page);
}

TEST(SimModel, AnswersIdentityRequestsEvenWhenSplitAcrossWrites) {
    PrinterModel m;
    Feed(m, {0x1D});
    // A lone GS is only the start of a command, so the model has to hold it over to the next write
    // without answering or printing it.
    EXPECT_EQ(m.PendingOutput(), 0u);
    Feed(m, {0x49, 0x42});
    EXPECT_EQ(Take(m), (Bytes{0x5F, 'K', 'E', 'S', 'T', 'R', 'A', 'N', 0x00}));
    Feed(m, {0x1D, 0x49, 0x03});
    // This reply is a bare byte, without the 0x5F and the closing NUL that frame the maker's name.
    EXPECT_EQ(Take(m), Bytes{0x63});
}

TEST(SimModel, SwitchesAreWrittenOnlyInUserModeAndSurviveTheRestart) {
    PrinterModel m;
    // The count 0x0A covers ten bytes: function 3, switch number 5 and eight characters, one for
    // each position of the switch.
    const Bytes write{0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, 0x05, '1', '2', '0', '2', '2', '2', '2', '1'};
    Feed(m, write);
    // The same bytes are sent twice. Here, outside user mode, they leave the switch at its initial
    // value; after the "IN" request they take effect, and the positions written as '2' still read
    // 0 as they did before.
    EXPECT_EQ(m.Switch(5), "00000001");
    Feed(m, {0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 'I', 'N'});
    EXPECT_EQ(Take(m), (Bytes{0x37, 0x20, 0x00}));
    Feed(m, write);
    EXPECT_EQ(m.Switch(5), "10000001");
    Feed(m, {0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 'O', 'U', 'T'});
    EXPECT_FALSE(m.inUserMode());
    EXPECT_EQ(m.restarts(), 1);
    // Sent in a Feed of its own because a restart discards what follows it in the same Feed, as
    // ARestartDropsWhatCameBehindItOnEveryChannel shows. The reply proves that the written value
    // outlived the restart.
    Feed(m, {0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, 0x05});
    EXPECT_EQ(Take(m), (Bytes{0x37, 0x21, '1', '0', '0', '0', '0', '0', '0', '1', 0x00}));
}

TEST(SimModel, FaultsSpoilTheNamedRequests) {
    PrinterModel m;
    std::string error;
    ASSERT_TRUE(ParseFault("maker:text=kestran", m.faults, error));
    // The suffix *1 lets the fault act once: of the two version requests below, the first is
    // answered 0x41 0x63 and the second plain 0x63.
    ASSERT_TRUE(ParseFault("version:prefix=41*1", m.faults, error));
    ASSERT_TRUE(ParseFault("switch3:silent", m.faults, error));
    Feed(m, {0x1D, 0x49, 0x42});
    EXPECT_EQ(Take(m), (Bytes{0x5F, 'k', 'e', 's', 't', 'r', 'a', 'n', 0x00}));
    Feed(m, {0x1D, 0x49, 0x03, 0x1D, 0x49, 0x03});
    EXPECT_EQ(Take(m), (Bytes{0x41, 0x63, 0x63}));
    Feed(m, {0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, 0x03});
    EXPECT_EQ(m.PendingOutput(), 0u);
    // Refused in turn: a request without an action, an unknown action, and a reply of a single hex
    // digit, which does not make a whole byte.
    EXPECT_FALSE(ParseFault("maker", m.faults, error));
    EXPECT_FALSE(ParseFault("maker:explode", m.faults, error));
    EXPECT_FALSE(ParseFault("maker:reply=4", m.faults, error));
}

TEST(SimModel, RecordsPrintCommandsAndTakesEverythingElseAsPrintData) {
    PrinterModel m;
    // Two letters, ESC 9 with 3 bytes, GS ( A with 7 and ESC J with 3 make the 15 bytes expected
    // in received(), which keeps the raw input. The commands go to events() and leave only the
    // letters in printData().
    Feed(m, {'H', 'i', 0x1B, 0x39, 0x05, 0x1D, 0x28, 0x41, 0x02, 0x00, 0x01, 0x02, 0x1B, 0x4A, 0xFF});
    EXPECT_EQ(m.printData(), (Bytes{'H', 'i'}));
    EXPECT_EQ(m.events(), (std::vector<std::string>{"print-codepage", "test-print 1 2", "feed 255"}));
    EXPECT_EQ(m.received().size(), 15u);
}

TEST(SimModel, UnknownFaultRequestsAreRefused) {
    Faults faults;
    std::string error;
    EXPECT_FALSE(ParseFault("makr:silent", faults, error));
    EXPECT_NE(error.find("makr"), std::string::npos);
    // A switch fault needs a number, and 256 is one more than the single byte of the switch
    // commands can hold.
    EXPECT_FALSE(ParseFault("switch:silent", faults, error));
    EXPECT_FALSE(ParseFault("switch256:silent", faults, error));
    for (const char* ok : {"switch12:silent", "status1:silent", "status4:reply=ff", "paper:drop",
                           "drawer:silent", "asb:prefix=00"})
        EXPECT_TRUE(ParseFault(ok, faults, error)) << ok << ": " << error;
}

// Live status as the printer sends it, for each sensor condition.
TEST(SimModel, LiveStatusRepliesFollowTheConditions) {
    struct Case {
        const char* what;
        Conditions c;
        Bytes replies; // DLE EOT 1, 2, 3, 4, GS r 1, GS r 2
    };
    // Conditions are filled by position: paper end, paper near end, cover open, offline. The
    // replies are bits added to an idle 0x12. Being offline adds 0x08 to the first (0x1A), which
    // paper end and an open cover also do, but paper near end does not. Paper end also sets the
    // near-end bits: 0x12 + 0x0C + 0x60 = 0x7E.
    const Case cases[] = {
        {"ready", {}, {0x12, 0x12, 0x12, 0x12, 0x00, 0x00}},
        {"paper near end", {false, true, false, false}, {0x12, 0x12, 0x12, 0x1E, 0x03, 0x00}},
        {"paper end", {true, false, false, false}, {0x1A, 0x32, 0x12, 0x7E, 0x0F, 0x00}},
        {"cover open", {false, false, true, false}, {0x1A, 0x16, 0x12, 0x12, 0x00, 0x00}},
        {"offline", {false, false, false, true}, {0x1A, 0x12, 0x12, 0x12, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        PrinterModel m;
        m.SetConditions(c.c);
        Feed(m, {0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x03, 0x10, 0x04, 0x04, // DLE EOT 1-4
                 0x1D, 0x72, 0x01, 0x1D, 0x72, 0x02});                                   // GS r 1, 2
        EXPECT_EQ(Take(m), c.replies) << c.what;
        // The paper request has other spellings: the digit '1' (0x31, 49) in place of 1, and ESC
        // v. Both must give the byte of GS r 1, which is replies[4].
        Feed(m, {0x1D, 0x72, 0x31, 0x1B, 0x76});
        EXPECT_EQ(Take(m), (Bytes{c.replies[4], c.replies[4]})) << c.what << ": GS r 49 and ESC v";
    }
}

TEST(SimModel, LiveStatusIsAnsweredBetweenTheCommandsOfAJobButNeverFromTheirData) {
    PrinterModel m;
    // A raster image whose dots spell DLE EOT 1, then a real DLE EOT 1, then more of the job.
    Feed(m, {'A', 0x0A, 0x1D, 0x76, 0x30, 0x00, 0x03, 0x00, 0x01, 0x00, 0x10, 0x04, 0x01});
    // The image is 3 bytes wide and 1 row high, so its data is exactly 0x10 0x04 0x01 and ends
    // with this write. The same three bytes in the next write are therefore a command and get
    // their answer.
    EXPECT_EQ(m.PendingOutput(), 0u);
    Feed(m, {0x10, 0x04, 0x01});
    EXPECT_EQ(Take(m), Bytes{0x12});
    Feed(m, {'B', 0x0A, 0x1D, 0x56, 0x00});
    EXPECT_EQ(m.PendingOutput(), 0u);
    EXPECT_EQ(m.printData(), (Bytes{'A', 0x0A, 'B', 0x0A}));
}

TEST(SimModel, AutomaticStatusBackIsSentWhenSwitchedOnAndOnEachChangeOfTheChosenItems) {
    PrinterModel m;
    // The program's handshake turns it off; that gets no reply, now as before.
    Feed(m, {0x1B, 0x40, 0x1B, 0x3D, 0x01, 0x1D, 0x61, 0x00, 0x1D, 0x49, 0x03});
    EXPECT_EQ(Take(m), Bytes{0x63});
    Feed(m, {0x1D, 0x61, 0x0A}); // online/offline and roll paper sensor
    // Switching it on sends the present status at once, as four bytes, without waiting for a
    // change.
    EXPECT_EQ(Take(m), (Bytes{0x10, 0x00, 0x00, 0x00}));
    m.SetConditions({false, true, false, false});
    EXPECT_EQ(Take(m), (Bytes{0x10, 0x00, 0x03, 0x00}));
    m.SetConditions({false, true, false, false}); // no change
    EXPECT_EQ(m.PendingOutput(), 0u);
    m.SetConditions({false, true, true, false});
    // 0x38 is the idle 0x10 with 0x08 for offline and 0x20 for the open cover. The third byte
    // still has the paper bits, since each message carries the whole status and not just what
    // changed.
    EXPECT_EQ(Take(m), (Bytes{0x38, 0x00, 0x03, 0x00}));
    Feed(m, {0x1D, 0x61, 0x08}); // the paper sensor only: sent once, then the cover is not watched
    EXPECT_EQ(Take(m), (Bytes{0x38, 0x00, 0x03, 0x00}));
    // Closing the cover changes the first status byte, but with mask 0x08 only the paper sensor
    // triggers a message. The mask chooses when a status is sent, not what it contains: the reply
    // above still showed the open cover.
    m.SetConditions({false, true, false, false});
    EXPECT_EQ(m.PendingOutput(), 0u);
    Feed(m, {0x1D, 0x61, 0x00});
    m.SetConditions({true, true, false, false});
    EXPECT_EQ(m.PendingOutput(), 0u);
    // One "asb 0" comes from the handshake at the start and one from the switch-off above, so
    // turning it off is logged even when it was off already.
    EXPECT_EQ(std::count(m.events().begin(), m.events().end(), std::string("asb 0")), 2);
}

// The errors and the drawer, by the names the console and the command line take them: each in the
// replies of DLE EOT 1 to 4, GS r 2 and the automatic status back.
TEST(SimModel, ErrorsAndTheDrawerAreReportedAsThePrinterReportsThem) {
    struct Case {
        const char* name;
        Bytes replies;   // DLE EOT 1, 2, 3, 4, GS r 2
        Bytes automatic; // GS a 15
    };
    // Each error sets its own bit in DLE EOT 3 and the same bit in the second automatic byte: for
    // the cutter, 0x12 + 0x08 = 0x1A and 0x08. Errors also take the printer offline and add 0x40
    // to DLE EOT 2. The drawer does neither; it shows as 0x04 in the first byte of both forms and
    // as 0x01 in GS r 2.
    const Case cases[] = {
        {"recoverable-error", {0x1A, 0x52, 0x16, 0x12, 0x00}, {0x18, 0x04, 0x00, 0x00}},
        {"cutter-error", {0x1A, 0x52, 0x1A, 0x12, 0x00}, {0x18, 0x08, 0x00, 0x00}},
        {"unrecoverable-error", {0x1A, 0x52, 0x32, 0x12, 0x00}, {0x18, 0x20, 0x00, 0x00}},
        {"auto-recoverable-error", {0x1A, 0x52, 0x52, 0x12, 0x00}, {0x18, 0x40, 0x00, 0x00}},
        {"drawer-high", {0x16, 0x12, 0x12, 0x12, 0x01}, {0x14, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        PrinterModel m;
        Conditions conditions;
        ASSERT_TRUE(SetCondition(conditions, c.name, true)) << c.name;
        m.SetConditions(conditions);
        Feed(m, {0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x03, 0x10, 0x04, 0x04, 0x1D, 0x72, 0x02});
        EXPECT_EQ(Take(m), c.replies) << c.name;
        Feed(m, {0x1D, 0x61, 0x0F});
        EXPECT_EQ(Take(m), c.automatic) << c.name;
        // Cleared, it goes back to the host at once.
        ASSERT_TRUE(SetCondition(conditions, c.name, false));
        m.SetConditions(conditions);
        EXPECT_EQ(Take(m), (Bytes{0x10, 0x00, 0x00, 0x00})) << c.name;
    }
    Conditions c;
    EXPECT_FALSE(SetCondition(c, "frobnicate", true));
    // Every name is one the help lists, once.
    std::vector<std::string> names;
    for (const ConditionName& n : ConditionNames())
        names.emplace_back(n.name);
    // The comparison covers the order as well as the names, so a condition added to the list or
    // moved within it has to be changed here too.
    EXPECT_EQ(names, (std::vector<std::string>{"paper-end", "paper-near-end", "cover-open", "offline",
                                               "recoverable-error", "cutter-error", "unrecoverable-error",
                                               "auto-recoverable-error", "drawer-high"}));
}

TEST(SimModel, StatusRepliesTakeFaultsLikeTheOtherRequests) {
    PrinterModel m;
    std::string error;
    ASSERT_TRUE(ParseFault("status2:reply=ff*1", m.faults, error));
    ASSERT_TRUE(ParseFault("paper:silent", m.faults, error));
    ASSERT_TRUE(ParseFault("asb:prefix=41", m.faults, error));
    Feed(m, {0x10, 0x04, 0x02, 0x10, 0x04, 0x02, 0x1D, 0x72, 0x01, 0x1D, 0x61, 0x02});
    // Read in order: 0xFF from the one-time fault, 0x12 from the second, unspoiled DLE EOT 2,
    // nothing for the silenced paper request, then the prefix 0x41 before the four bytes of
    // automatic status.
    EXPECT_EQ(Take(m), (Bytes{0xFF, 0x12, 0x41, 0x10, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(ParseFault("status1:drop", m.faults, error));
    Feed(m, {0x10, 0x04, 0x01});
    EXPECT_TRUE(m.dropRequested);
}

TEST(SimModel, AnUnknownPairSkipsOnlyItself) {
    PrinterModel m;
    Feed(m, {0x1B, 'x', 'A', 0x1C, 'Z', 'B', 0x1D, 0x49, 0x42});
    // Only ESC x and FS Z are skipped. The letter after each still prints and the request at the
    // end is still answered, so an unknown command does not throw off the reading of what follows.
    EXPECT_EQ(m.printData(), (Bytes{'A', 'B'}));
    EXPECT_EQ(m.unknownCommands(), 2u);
    EXPECT_EQ(Take(m), (Bytes{0x5F, 'K', 'E', 'S', 'T', 'R', 'A', 'N', 0x00}));
}

TEST(SimModel, EachConnectionStartsWithAFreshFramer) {
    PrinterModel m;
    // A job cut off in a command whose count would swallow the next job's request.
    Feed(m, {'x', 0x1D, 0x28, 0x45, 0x20, 0x00, 0x03});
    // The unfinished command announced 0x20 = 32 data bytes and got one. If it stayed open, the
    // three bytes of the next request would be taken as its data and nothing would be answered.
    m.EndConnection(0);
    Feed(m, {0x1D, 0x49, 0x42});
    EXPECT_EQ(Take(m), (Bytes{0x5F, 'K', 'E', 'S', 'T', 'R', 'A', 'N', 0x00}));
    // Automatic status back and unread replies end with the connection too.
    Feed(m, {0x1D, 0x61, 0x0F, 0x1D, 0x49, 0x03});
    // Four bytes of automatic status and one of the version reply.
    EXPECT_EQ(m.PendingOutput(), 5u);
    m.EndConnection(0);
    EXPECT_EQ(m.PendingOutput(), 0u);
    EXPECT_EQ(m.asbMask(), 0);
}

TEST(SimModel, ARestartDropsWhatCameBehindItOnEveryChannel) {
    PrinterModel m;
    Feed(m, {0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 'I', 'N'});
    // Throws away the reply to entering user mode, so that the zero pending bytes expected below
    // can only mean that the request behind the restart went unanswered.
    Take(m);
    m.Feed(1, Bytes{0x1D, 0x28, 0x45, 0x0A, 0x00}.data(), 5); // begun on the serial line
    const Bytes endThenAsk{0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 'O', 'U', 'T', 0x1D, 0x49, 0x42};
    Feed(m, endThenAsk);
    EXPECT_EQ(m.restarts(), 1);
    EXPECT_EQ(m.PendingOutput(), 0u) << "the request behind the restart is lost";
    // Channel 1 was left waiting for ten data bytes. Had the restart on the other channel not
    // cleared that, these three would have been swallowed instead of answered with one byte.
    m.Feed(1, Bytes{0x1D, 0x49, 0x03}.data(), 3);
    EXPECT_EQ(m.PendingOutput(1), 1u) << "the serial line's framer started afresh";
}

TEST(SimModel, KeepsBoundedLogsHoweverMuchComesIn) {
    PrinterModel m;
    // 1000 letters, a line feed and ESC @ make 1003 bytes. Repeated 5000 times that is over 5
    // million, and every repeat puts one "init" in the event log.
    const Bytes line = [] {
        Bytes b(1000, 'x');
        b.push_back(0x0A);
        b.insert(b.end(), {0x1B, 0x40});
        return b;
    }();
    for (int i = 0; i < 5000; ++i)
        Feed(m, line);
    EXPECT_EQ(m.bytesReceived(), 5000u * line.size());
    EXPECT_LE(m.received().size(), m.retention.receivedBytes);
    // Trimming may drop older bytes, but at least half of the limit must remain. The checks on the
    // last event and the last three bytes make sure that the newest entries are the ones kept.
    EXPECT_GE(m.received().size(), m.retention.receivedBytes / 2);
    EXPECT_LE(m.printData().size(), m.retention.printBytes);
    EXPECT_LE(m.events().size(), m.retention.events);
    ASSERT_FALSE(m.events().empty());
    EXPECT_EQ(m.events().back(), "init");
    ASSERT_GE(m.received().size(), 3u);
    EXPECT_EQ(Bytes(m.received().end() - 3, m.received().end()), (Bytes{0x0A, 0x1B, 0x40}));
    // New limits of zero stop further logging, while ClearLogs removes what was kept under the old
    // ones; the empty logs at the end depend on both.
    m.retention = {0, 0, 0};
    m.ClearLogs();
    Feed(m, line);
    EXPECT_TRUE(m.received().empty());
    EXPECT_TRUE(m.printData().empty());
    EXPECT_TRUE(m.events().empty());
}

TEST(SimModel, TheReceiptShowsTextCutsAndANoteForEachImageOrCode) {
    PrinterModel m;
    std::string receipt;
    m.receiptSink = [&](int channel, std::string_view text) {
        EXPECT_EQ(channel, 0);
        receipt += text;
    };
    const Bytes job{0x1B, 0x40, 'C',  'a',  'f',  0x82, 0x0A,                   // PC437 e acute
                    0x1B, 0x74, 0x10, 0x80, 0x0A,                               // WPC1252 euro sign
                    0x1D, 0x6B, 0x04, 'A',  'B',  0x00,                         // CODE39
                    0x1D, 0x28, 0x6B, 0x05, 0x00, 0x31, 0x50, 0x30, 'q',  'r',  // QR data
                    0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30,             // print it
                    0x1B, 0x5A, 0x00, 0x4C, 0x06, 0x03, 0x00, 'e',  's',  'c',  // ESC Z QR code
                    0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x02, 0x00, 0xFF, 0xFF, // 8 x 2 dots
                    0x1B, 0x2A, 0x21, 0x01, 0x00, 1,    2,    3,    0x0A, 0x1B, 0x2A,
                    0x21, 0x01, 0x00, 1,    2,    3,    0x0A, // two bands
                    'e',  'n',  'd',  0x1D, 0x56, 0x42, 0x00, 'n',  'e',  'x',  't'};
    Feed(m, job);
    m.EndConnection(0);
    // The header names the page of the first line, so the later ESC t 16 leaves it at PC437. The
    // QR data gives no note until the print function follows. The two 24-dot bands, parted only by
    // a line feed, join into one image 48 dots high. "next" has no line feed and gets its line end
    // when the connection closes.
    EXPECT_EQ(receipt, std::string(kHeader) + "Caf\u00e9\n"
                                              "\u20ac\n"
                                              "[barcode CODE39 \"AB\"]\n"
                                              "[QR code \"qr\"]\n"
                                              "[QR code \"esc\"]\n"
                                              "[image 8 x 2 dots]\n"
                                              "[image 1 x 48 dots]\n"
                                              "end\n"
                                              "-------- partial cut --------\n"
                                              "next\n");
}

// The same kind of words in the code pages of the printer's list, each byte as that page has it.
TEST(SimModel, TheReceiptShowsTheTextOfEveryCodePageItKnows) {
    struct Case {
        uint8_t table;    // ESC t n
        const char* page; // as the printer's list names it
        Bytes bytes;
        const char* text;
    };
    // The pages share bytes with different meanings, so a wrong table shows up: 0x9D is a yen sign
    // on page 0, a slashed O on page 2 and a stroked L on page 18. In the other direction, pages
    // 17 and 28 spell the same Russian word with different bytes.
    const std::vector<Case> cases{
        {0, "PC437 (USA: Standard Europe)", {'C', 'a', 'f', 0x82, ' ', 0x9D}, "Caf\u00e9 \u00a5"},
        {1, "Katakana", {0xB6, 0xC0, 0xB6, 0xC5}, "\uff76\uff80\uff76\uff85"},
        {2,
         "PC850 (Multilingual)",
         {'G', 'r', 0x94, 0xE1, 'e', ' ', 0x9D, 'r', 'e'},
         "Gr\u00f6\u00dfe \u00d8re"},
        {16, "WPC1252 (Lantin 1)", {'5', ' ', 0x80, ' ', 0xE9}, "5 \u20ac \u00e9"},
        {17,
         "PC866 (Cyrillic #2)",
         {0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2},
         "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {18, "PC852 (Latin 2)", {0x9D, 0xA2, 'd', 0xAB}, "\u0141\u00f3d\u017a"},
        {19, "PC858 (Euro)", {'5', ' ', 0xD5}, "5 \u20ac"},
        {28,
         "WPC1251 (Cyrillic)",
         {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2},
         "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {23,
         "Thai character code 42",
         {0xCA, 0xC7, 0xD1, 0xCA, 0xB4, 0xD5},
         "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35"},
        {34,
         "Thai character code 11",
         {0xCA, 0xC7, 0xD1, 0xCA, 0xB4, 0xD5},
         "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35"},
        {24, "WPC1253 (Greek)", {0xE3, 0xE5, 0xE9, 0xDC}, "\u03b3\u03b5\u03b9\u03ac"},
        {21, "PC862 (Hebrew DOS code)", {0x99, 0x8C, 0x85, 0x8D}, "\u05e9\u05dc\u05d5\u05dd"},
    };
    for (const Case& c : cases) {
        // A new model for each page keeps the page chosen in one round from carrying over into the
        // next.
        PrinterModel m;
        std::string receipt;
        m.receiptSink = [&](int, std::string_view text) { receipt += text; };
        Bytes job{0x1B, 0x74, c.table};
        job.insert(job.end(), c.bytes.begin(), c.bytes.end());
        job.push_back(0x0A);
        Feed(m, job);
        m.EndConnection(0);
        EXPECT_EQ(receipt, HeaderWithPage(c.page) + c.text + "\n") << c.page;
    }
}

TEST(SimModel, ACharacterWithoutAMappingShowsAsAQuestionMarkAndIsCountedPerReceipt) {
    PrinterModel m;
    std::string receipt;
    m.receiptSink = [&](int, std::string_view text) { receipt += text; };
    // 0x98 has no character in WPC1251; the Farsi page (27) has none the preview knows.
    Feed(m, {0x1B, 0x74, 28, 'a', 0x98, 0x0A, 0x1B, 0x74, 27, 0xE0, 0xE1, 0x0A, 0x1B, 0x40, 0x82, 0x0A});
    m.EndConnection(0);
    // The three are 0x98 and the two Farsi bytes. ESC @ goes back to PC437, so 0x82 prints as e
    // acute and is not counted, and the header keeps the page the receipt began with.
    EXPECT_EQ(receipt, HeaderWithPage("WPC1251 (Cyrillic)") +
                           "a?\n??\n\u00e9\n[3 characters have no mapping in the code page and show as ?]\n");
    receipt.clear();
    Feed(m, {0x1B, 0x74, 28, 0xE0, 0x98, 0x0A});
    m.EndConnection(0);
    EXPECT_EQ(receipt, HeaderWithPage("WPC1251 (Cyrillic)") +
                           "\u0430?\n[1 character has no mapping in the code page and shows as ?]\n");
    receipt.clear();
    Feed(m, {0x1B, 0x74, 28, 0xE0, 0x0A});
    m.EndConnection(0);
    EXPECT_EQ(receipt, HeaderWithPage("WPC1251 (Cyrillic)") + "\u0430\n")
        << "the count starts afresh with each receipt";
}

// A host that never reads its answers: the printer keeps what its buffer holds and drops the rest,
// and answers again once the host has read.
TEST(SimModel, AnswersNotTakenAreKeptUpToTheBufferAndTheRestIsDropped) {
    PrinterModel m;
    Bytes queries;
    // Each DLE EOT 1 is answered with one byte, so this asks for 1000 bytes more than the buffer
    // holds.
    for (size_t i = 0; i < PrinterModel::kOutputLimit + 1000; ++i)
        queries.insert(queries.end(), {0x10, 0x04, 0x01});
    Feed(m, queries);
    EXPECT_EQ(m.PendingOutput(), PrinterModel::kOutputLimit);
    Feed(m, {0x1D, 0x49, 0x42});
    EXPECT_EQ(m.PendingOutput(), PrinterModel::kOutputLimit) << "no room for the maker either";
    EXPECT_EQ(Take(m), Bytes(PrinterModel::kOutputLimit, 0x12));
    Feed(m, {0x1D, 0x49, 0x42});
    // The nine bytes arrive whole and alone: nothing of the replies dropped earlier is sent late.
    EXPECT_EQ(Take(m), (Bytes{0x5F, 'K', 'E', 'S', 'T', 'R', 'A', 'N', 0x00}));
}

TEST(SimModel, StateTextRoundTrips) {
    PrinterModel a;
    // SetSwitch works without user mode, unlike the write command, so the saved text can be tested
    // without any command bytes.
    a.SetSwitch(11, "10101010");
    PrinterModel b;
    EXPECT_TRUE(b.LoadState(a.SaveState()));
    EXPECT_EQ(b.Switch(11), "10101010");
    // Text that is not a saved state is reported by the return value, not by an exception.
    EXPECT_FALSE(b.LoadState("garbage"));
}

} // namespace
} // namespace qtxsim
