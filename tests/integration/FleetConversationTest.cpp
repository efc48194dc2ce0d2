#include "fleet/FleetApply.h"
#include "protocol/Conversations.h"
#include "settings/Profile.h"
#include "status/StatusSession.h"

#include "PrinterFixture.h"

#include <gtest/gtest.h>

namespace tarnwell::testing {
namespace {

std::vector<std::string> Texts(const std::vector<Message>& messages) {
    std::vector<std::string> texts;
    for (const Message& m : messages)
        texts.push_back(m.text);
    return texts;
}

// A printer of a fleet gets from its headless conversation exactly what the status session gives
// a printer for the same change when it reads back as the command line's does: Check
// Communication, the opening handshake, Get Status, Set Status and the read-back, byte for byte
// and write for write, and it is told the same.
class FleetConversationOn : public ::testing::TestWithParam<InterfaceType> {};

TEST_P(FleetConversationOn, APrinterOfAFleetGetsWhatTheStatusWindowSends) {
    const InterfaceType type = GetParam();

    // The status window: Check Communication, opened, Get Status, one pin turned, Set Status.
    SimPrinter window(type);
    ASSERT_TRUE(CheckCommunication(window.link, window.Settings(), window.pauser, window.view));
    StatusSession session(window.link, window.pauser, window.view);
    session.UseChecks({true, true});
    session.Open();
    ASSERT_TRUE(session.StartupHandshake());
    ASSERT_TRUE(session.GetStatus());
    const int32_t was = session.table().Pin(5, 3);
    ASSERT_NE(was, PinNoChange);
    Profile profile;
    profile.pins.Pin(5, 3) = was == PinOn ? PinOff : PinOn;
    profile.namedPins = {{5, 3}};
    ApplyPins(profile.pins, session.table());
    ASSERT_TRUE(session.SetStatus());
    window.link.Close();

    // The same printer in a fleet.
    SimPrinter fleet(type);
    FleetPrinter printer;
    printer.device = "the printer";
    printer.settings = fleet.Settings();
    ApplyProfile(printer, profile, {}, [&](InterfaceType, const LinkContext&) {
        return std::make_unique<SimTransport>(fleet.model, fleet.wire);
    });

    EXPECT_EQ(printer.result.load(), FleetResult::Changed) << printer.failure;
    EXPECT_TRUE(printer.verified);
    ASSERT_EQ(printer.changes.size(), 1u);
    EXPECT_EQ(fleet.Writes(), window.Writes());
    EXPECT_EQ(Texts(printer.messages), Texts(window.view.messages));
    EXPECT_EQ(printer.model, session.settings().modelText);
    EXPECT_EQ(printer.firmware, session.settings().firmwareText);
    EXPECT_EQ(fleet.model.switches(), window.model.switches());
    EXPECT_NE(fleet.model.switches(), SimPrinter(type).model.switches()); // the pin did change
    EXPECT_TRUE(fleet.wire->closed);
}

INSTANTIATE_TEST_SUITE_P(EveryInterface, FleetConversationOn,
                         // Replies read byte by byte, and as blocks (the fleet's waits are real ones).
                         ::testing::Values(InterfaceType::Serial, InterfaceType::Ethernet),
                         [](const auto& info) { return Name(info.param); });

} // namespace
} // namespace tarnwell::testing
