// The memory-switch page's model: its labels and choices for each switch, read from and written to
// the one table.

#include "settings/SwitchPage.h"
#include "settings/PinCatalogue.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

// Slots 1 to 8 get pin values from 0 to 2, each a possible place in a three-entry choice list;
// slot 7 pin 1, for example, holds (7 + 1) % 3 = 2. The page starts without data, so a test that
// needs a working page sets hasData first.
struct PageFixture {
    PageFixture() {
        for (int s = 1; s <= 8; ++s)
            for (int k = 1; k <= 8; ++k)
                table.Slot(s)[k] = (s + k) % 3;
    }
    MemorySwitchTable table;
    SwitchPageModel page;
};

TEST(SwitchPage, IgnoresEveryRequestUntilItHasData) {
    PageFixture f;
    EXPECT_FALSE(f.page.Show(3, true, f.table));
    EXPECT_EQ(f.page.currentPage, 1);
    EXPECT_EQ(f.page.labels[0], "[PIN 1] Reserved");
    EXPECT_EQ(f.page.selections, (std::array<int, 8>{-1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_FALSE(f.page.nextEnabled);
    EXPECT_EQ(f.page.numberText, "1");
}

TEST(SwitchPage, PageOneAndPageSeven) {
    PageFixture f;
    f.page.hasData = true;
    ASSERT_TRUE(f.page.Show(1, true, f.table));
    EXPECT_FALSE(f.page.backEnabled);
    EXPECT_TRUE(f.page.nextEnabled);
    EXPECT_EQ(f.page.enabled, (std::array<bool, 8>{false, false, false, true, true, false, false, false}));
    EXPECT_EQ(f.page.statusLine, "* This functions operate only after cutting");
    EXPECT_EQ(f.page.labels[0], "Print Speed (Set in Printer Setting Tab)");

    ASSERT_TRUE(f.page.Show(7, true, f.table));
    // Page 7 is filled from slot 7 but shows 11, so the number passed to Show must not be taken
    // for the number the user reads.
    EXPECT_EQ(f.page.numberText, "11");
    EXPECT_TRUE(f.page.backEnabled);
    EXPECT_FALSE(f.page.nextEnabled);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(f.page.enabled[i]);
        EXPECT_EQ(f.page.choices[i], (std::vector<std::string>{"No Change", "Enable", "Disable"}));
        // The page's arrays count from 0 and the table's pins from 1, hence i + 1.
        EXPECT_EQ(f.page.selections[i], f.table.Slot(7)[i + 1]);
    }
}

TEST(SwitchPage, DisabledShowsSwitchOneUnderReservedLabels) {
    PageFixture f;
    f.page.hasData = true;
    // Page 4 comes first so that the number text has something to keep when the disabled Show of
    // switch 1 follows.
    f.page.Show(4, true, f.table);
    f.page.Show(1, false, f.table);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_FALSE(f.page.enabled[i]);
        EXPECT_EQ(f.page.labels[i], ReservedLabel(static_cast<int>(i + 1)));
        EXPECT_EQ(f.page.selections[i], f.table.Slot(1)[i + 1]);
    }
    EXPECT_FALSE(f.page.backEnabled);
    EXPECT_FALSE(f.page.nextEnabled);
    EXPECT_EQ(f.page.numberText, "4"); // unchanged without enable
}

TEST(SwitchPage, ChoicesGoIntoTheTableAndValuesOutsideTheListShowNothing) {
    PageFixture f;
    f.page.hasData = true;
    f.page.Show(6, true, f.table);
    // The second argument is a place in the choice list, where 0 is "No Change": 1 stores PinOn
    // whatever its wording, and 2 stores PinOff.
    f.page.StorePinChoice(2, 1, f.table); // "Disable" is listed first on switch 6 pin 2
    EXPECT_EQ(f.table.Pin(6, 2), PinOn);
    f.page.StorePinChoice(5, 2, f.table); // "Step Mode"
    EXPECT_EQ(f.table.Pin(6, 5), PinOff);
    // One value lies above the list and one below it. They go straight into the table, so it takes
    // another Show to bring them to the page.
    f.table.Pin(6, 3) = 7;
    f.table.Pin(6, 4) = -1;
    f.page.Show(6, true, f.table);
    EXPECT_EQ(f.page.selections[2], -1);
    EXPECT_EQ(f.page.selections[3], -1);
    EXPECT_EQ(f.page.choices[4], (std::vector<std::string>{"No Change", "Pulse Mode", "Step Mode"}));
}

TEST(SwitchPage, InitializeTurnsEveryPinOffIncludingSwitchTwelve) {
    PageFixture f;
    f.page.hasData = true;
    f.page.Show(5, true, f.table);
    f.page.InitializeAll(f.table);
    for (int s = 1; s <= 8; ++s)
        for (int k = 1; k <= 8; ++k)
            EXPECT_EQ(f.table.Slot(s)[k], PinOff);
    // No Show comes in between: InitializeAll itself refreshes the selections of the page on
    // display and stays on that page.
    EXPECT_EQ(f.page.selections, (std::array<int, 8>{2, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(f.page.currentPage, 5);
    EXPECT_EQ(f.page.labels[0], "[PIN 1] Auto Cutter Function");
}

} // namespace
} // namespace tarnwell
