// Differences between two tables, named as the user knows them.

#include "settings/TableDiff.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

TEST(TableDiff, NamesSettingsAndPinsAsTheUserKnowsThem) {
    MemorySwitchTable a, b;
    a.SetAllPinsOff();
    b.SetAllPinsOff();
    b.Pin(1, 2) = PinOn;  // 220 mm/s
    b.Pin(5, 1) = PinOn;  // full cutting
    b.Pin(6, 2) = PinOn;  // the buzzer pin whose first choice is "Disable"
    b.Pin(12, 3) = PinOn; // a switch without a page
    const auto d = CompareTables(a, b);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].name, "Print Speed (printSpeed)");
    EXPECT_EQ(d[0].left, "300 mm/s [Default]");
    EXPECT_EQ(d[0].right, "220 mm/s");
    EXPECT_EQ(d[1].name, "Memory switch 5, [PIN 1] Auto Cutter Function");
    EXPECT_EQ(d[1].left, "off (Partial Cutting)");
    EXPECT_EQ(d[1].right, "on (Full Cutting)");
    EXPECT_EQ(d[2].right, "on (Disable)");
    EXPECT_EQ(d[3].name, "Memory switch 12, pin 3");
    EXPECT_EQ(d[3].right, "on");
    EXPECT_EQ(PinsInCommon(a, b), 64);

    // Only pins both sides name are compared; a setting one side holds in part shows its pins.
    MemorySwitchTable partial;
    partial.Pin(1, 1) = PinOn;
    const auto p = CompareTables(a, partial);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].right, "pins 1.1=on 1.2=? 1.3=?");
    EXPECT_EQ(PinsInCommon(a, partial), 1);
    EXPECT_TRUE(CompareTables(partial, MemorySwitchTable{}).empty());
    EXPECT_EQ(PinsInCommon(partial, MemorySwitchTable{}), 0);
}

} // namespace
} // namespace tarnwell
