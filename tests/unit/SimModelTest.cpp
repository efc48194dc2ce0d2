#include "PrinterModel.h"

#include <gtest/gtest.h>

namespace qtxsim {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Take(PrinterModel& m) {
    Bytes out(m.PendingOutput());
    m.TakeOutput(out.data(), out.size());
    return out;
}

void Feed(PrinterModel& m, const Bytes& b) { m.Feed(b.data(), b.size()); }

TEST(SimModel, AnswersIdentityRequestsEvenWhenSplitAcrossWrites) {
    PrinterModel m;
    Feed(m, {0x1D});
    EXPECT_EQ(m.PendingOutput(), 0u);
    Feed(m, {0x49, 0x42});
    EXPECT_EQ(Take(m), (Bytes{0x5F, 'K', 'E', 'S', 'T', 'R', 'A', 'N', 0x00}));
    Feed(m, {0x1D, 0x49, 0x03});
    EXPECT_EQ(Take(m), Bytes{0x63});
}

TEST(SimModel, SwitchesAreWrittenOnlyInUserModeAndSurviveTheRestart) {
    PrinterModel m;
    const Bytes write{0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, 0x05, '1', '2', '0', '2', '2', '2', '2', '1'};
    Feed(m, write);
    EXPECT_EQ(m.Switch(5), "00000001");
    Feed(m, {0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 'I', 'N'});
    EXPECT_EQ(Take(m), (Bytes{0x37, 0x20, 0x00}));
    Feed(m, write);
    EXPECT_EQ(m.Switch(5), "10000001");
    Feed(m, {0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 'O', 'U', 'T'});
    EXPECT_FALSE(m.inUserMode());
    EXPECT_EQ(m.restarts(), 1);
    Feed(m, {0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, 0x05});
    EXPECT_EQ(Take(m), (Bytes{0x37, 0x21, '1', '0', '0', '0', '0', '0', '0', '1', 0x00}));
}

TEST(SimModel, FaultsSpoilTheNamedRequests) {
    PrinterModel m;
    std::string error;
    ASSERT_TRUE(ParseFault("maker:text=kestran", m.faults, error));
    ASSERT_TRUE(ParseFault("version:prefix=41*1", m.faults, error));
    ASSERT_TRUE(ParseFault("switch3:silent", m.faults, error));
    Feed(m, {0x1D, 0x49, 0x42});
    EXPECT_EQ(Take(m), (Bytes{0x5F, 'k', 'e', 's', 't', 'r', 'a', 'n', 0x00}));
    Feed(m, {0x1D, 0x49, 0x03, 0x1D, 0x49, 0x03});
    EXPECT_EQ(Take(m), (Bytes{0x41, 0x63, 0x63}));
    Feed(m, {0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, 0x03});
    EXPECT_EQ(m.PendingOutput(), 0u);
    EXPECT_FALSE(ParseFault("maker", m.faults, error));
    EXPECT_FALSE(ParseFault("maker:explode", m.faults, error));
    EXPECT_FALSE(ParseFault("maker:reply=4", m.faults, error));
}

TEST(SimModel, RecordsPrintCommandsAndTakesEverythingElseAsPrintData) {
    PrinterModel m;
    Feed(m, {'H', 'i', 0x1B, 0x39, 0x05, 0x1D, 0x28, 0x41, 0x02, 0x00, 0x01, 0x02, 0x1B, 0x4A, 0xFF});
    EXPECT_EQ(m.printData(), (Bytes{'H', 'i'}));
    EXPECT_EQ(m.events(), (std::vector<std::string>{"print-codepage", "test-print 1 2", "feed 255"}));
    EXPECT_EQ(m.received().size(), 15u);
}

TEST(SimModel, StateTextRoundTrips) {
    PrinterModel a;
    a.SetSwitch(11, "10101010");
    PrinterModel b;
    EXPECT_TRUE(b.LoadState(a.SaveState()));
    EXPECT_EQ(b.Switch(11), "10101010");
    EXPECT_FALSE(b.LoadState("garbage"));
}

} // namespace
} // namespace qtxsim
