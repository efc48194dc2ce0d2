/*
 * Runs the connection check, the self test and the test print against a simulated printer and
 * compares the bytes written, the pauses asked for and the messages shown with fixed expectations.
 * Each check gets a fresh SimPrinter, so nothing carries over between cases. Faults and identity
 * texts are set before the call, because the model answers while the call runs. The parameterized
 * tests run on each interface; the others pick their link themselves.
 */
#include "protocol/Conversations.h"

#include "PrinterFixture.h"

#include <gtest/gtest.h>

namespace tarnwell::testing {
namespace {

// The six writes of a check that succeeds, in order. The write counts in the failure cases below
// are positions in this list: 4 stops after the version request, 5 after the maker, 6 after the
// model.
std::vector<Bytes> CheckBytes() {
    return {B(CmdInitialize),     B(CmdSelectPrinter), B(CmdAsbOff),
            B(CmdReadRomVersion), B(CmdReadMaker),     B(CmdReadModel)};
}

class CheckCommunicationOn : public ::testing::TestWithParam<InterfaceType> {};

TEST_P(CheckCommunicationOn, ASupportedPrinterIsConnectedWithTheExactBytesAndWaits) {
    SimPrinter p(GetParam());
    ASSERT_TRUE(CheckCommunication(p.link, p.Settings(), p.pauser, p.view));
    EXPECT_TRUE(p.link.HasTransport());
    EXPECT_FALSE(p.wire->closed);
    EXPECT_EQ(p.Writes(), CheckBytes());
    ASSERT_EQ(p.view.MessageTexts(), std::vector<std::string>{"Printer is connected."});
    EXPECT_EQ(p.view.messages[0].caption, "Information");
    EXPECT_EQ(p.view.messages[0].icon, MessageIcon::Information);
    std::vector<int> waits;
    // A byte-by-byte link pauses 5 x 50 + 5 x 100 + 3 x 100 = 1050 ms in all, a block link 3 x 200
    // = 600 ms. The whole list is compared, so a changed order fails too.
    if (p.bytewise()) {
        waits = std::vector<int>(5, 50);            // drain until quiet
        waits.insert(waits.end(), 5, 100);          // fixed flush
        waits.insert(waits.end(), {100, 100, 100}); // before each reply
    } else {
        waits = {200, 200, 200};
    }
    EXPECT_EQ(p.pauser.waits, waits);
}

TEST_P(CheckCommunicationOn, FailuresShowTheirMessageAndCloseTheLink) {
    struct Case {
        const char* fault;
        std::string maker, model;
        const char* message;
        const char* caption;
        MessageIcon icon;
        size_t writes;
    };
    // The maker is compared with its case, so kestran is refused. QTX-K51 is the right name short
    // of its last character, so a matching start is not enough. A maker that stays silent is told
    // as a wrong one.
    const std::vector<Case> cases{
        {"version:silent", "KESTRAN", "QTX-K512",
         "This F/W version is not supported!!!\n Please update printer F/W!!", "Information",
         MessageIcon::Information, 4},
        {nullptr, "kestran", "QTX-K512", "This printer don't match our company name.", "Warning",
         MessageIcon::Warning, 5},
        {nullptr, "KESTRAN", "QTX-K510 ", "The connected printer has different Model name.", "Warning",
         MessageIcon::Warning, 6},
        {nullptr, "KESTRAN", "QTX-K51", "The connected printer has different Model name.", "Warning",
         MessageIcon::Warning, 6},
        {"maker:silent", "KESTRAN", "QTX-K512", "This printer don't match our company name.", "Warning",
         MessageIcon::Warning, 5},
    };
    for (const auto& c : cases) {
        SimPrinter p(GetParam());
        // A null fault leaves the printer answering normally; only its identity text is wrong
        // then.
        if (c.fault) p.Fault(c.fault);
        p.model.identity.maker = c.maker;
        p.model.identity.model = c.model;
        EXPECT_FALSE(CheckCommunication(p.link, p.Settings(), p.pauser, p.view));
        ASSERT_EQ(p.view.messages.size(), 1u) << c.message;
        EXPECT_EQ(p.view.messages[0].text, c.message);
        EXPECT_EQ(p.view.messages[0].caption, c.caption);
        EXPECT_EQ(p.view.messages[0].icon, c.icon);
        // The fixture shares the wire with the transport, so it can still be asked after the link
        // has let its transport go.
        EXPECT_TRUE(p.wire->closed) << c.message;
        EXPECT_FALSE(p.link.HasTransport());
        EXPECT_EQ(p.Writes().size(), c.writes) << c.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Links, CheckCommunicationOn, ::testing::ValuesIn(AllInterfaces()),
                         [](const auto& info) { return Name(info.param); });

TEST(CheckCommunication, VersionRetriesDependOnTheLinkStyle) {
    SimPrinter usb(InterfaceType::Usb);
    usb.Fault("version:silent");
    EXPECT_FALSE(CheckCommunication(usb.link, usb.Settings(), usb.pauser, usb.view));
    EXPECT_EQ(usb.pauser.waits, (std::vector<int>{200})); // rejected at once

    SimPrinter serial(InterfaceType::Serial);
    serial.Fault("version:silent");
    EXPECT_FALSE(CheckCommunication(serial.link, serial.Settings(), serial.pauser, serial.view));
    // Five of these pauses are the fixed flush; the other eleven go to the version reply that
    // never comes, where USB gives up after a single 200 ms.
    EXPECT_EQ(std::count(serial.pauser.waits.begin(), serial.pauser.waits.end(), 100), 5 + 11);

    SimPrinter late(InterfaceType::Serial);
    // Three stray bytes come before the answer. The byte-by-byte link gets past them, while the
    // block link below fails on a single one.
    late.Fault("version:prefix=414243");
    EXPECT_TRUE(CheckCommunication(late.link, late.Settings(), late.pauser, late.view));

    SimPrinter lateBlock(InterfaceType::Ethernet);
    lateBlock.Fault("version:prefix=41");
    EXPECT_FALSE(CheckCommunication(lateBlock.link, lateBlock.Settings(), lateBlock.pauser, lateBlock.view));
}

TEST(CheckCommunication, AShortInitializeWriteIsAPortErrorAndNothingMoreIsSent) {
    SimPrinter p(InterfaceType::Serial);
    // The wire takes one byte per write, so just the 0x1B gets out; the single recorded write
    // shows that the rest is not tried again.
    p.wire->writeLimit = [](size_t, uint32_t) { return 1u; };
    PrinterLink& link = p.link;
    EXPECT_FALSE(CheckCommunication(link, p.Settings(), p.pauser, p.view));
    EXPECT_EQ(p.view.MessageTexts(), std::vector<std::string>{"Port error! Check printer's port, please."});
    EXPECT_EQ(p.Writes(), (std::vector<Bytes>{{0x1B}}));
    EXPECT_TRUE(p.wire->closed);
}

TEST(CheckCommunication, SettingsThatMatchNoInterfaceAreAConfigurationError) {
    SimPrinter p(InterfaceType::Ethernet);
    const LinkSettings s; // as the window's form gives it for a network printer without a TCP port
    EXPECT_FALSE(CheckCommunication(p.link, s, p.pauser, p.view));
    EXPECT_EQ(p.view.MessageTexts(), std::vector<std::string>{"Port Configuration Set Error!"});
    // The settings are refused before the link's factory is called.
    EXPECT_EQ(p.transportsMade, 0);
}

TEST(SelfTest, SendsTheTestPrintAndWaits4300WithTheLaunchButtonsOff) {
    SimPrinter p(InterfaceType::Serial);
    p.Attach();
    std::vector<bool> buttons;
    SelfTest(p.link, p.pauser, [&](bool on) { buttons.push_back(on); });
    EXPECT_EQ(p.Writes(), (std::vector<Bytes>{B(CmdTestPrintStatus)}));
    EXPECT_EQ(p.wire->reads, 0);
    EXPECT_EQ(p.pauser.waits, (std::vector<int>{4300}));
    EXPECT_EQ(buttons, (std::vector<bool>{false, true}));
    EXPECT_EQ(p.model.events(), (std::vector<std::string>{"test-print 1 2"}));
}

TEST(PrintTestString, TheTextThenPrintAndFeedInTwoWrites) {
    SimPrinter p(InterfaceType::Usb);
    p.Attach();
    PrintTestString(p.link);
    ASSERT_EQ(p.Writes().size(), 2u);
    // 25 + 2 + 25 = 52: two lines of 25 characters with CR LF between them, and no line end or
    // terminating zero after the second.
    EXPECT_EQ(p.Writes()[0].size(), 52u);
    EXPECT_EQ(std::string(p.Writes()[0].begin(), p.Writes()[0].end()),
              "Command Test String Line1\r\nCommand Test String Line2");
    EXPECT_EQ(p.Writes()[1], B(CmdPrintAndFeed));
}

} // namespace
} // namespace tarnwell::testing
