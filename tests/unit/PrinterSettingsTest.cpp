/*
 * Checks the mapping between list selections and memory switch pins in both directions, and the
 * settings page built on it. ReadSelection turns pins into a list index, WriteSelection turns an
 * index into pins, and a round trip ties the two together. The page tests then call Refresh with
 * whole tables and look at which selections and texts it sets, keeps or clears. The tables mostly
 * come from TableWith, whose fill value decides what the pins a case doesn't list hold.
 */
#include "settings/PrinterSettings.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

// One pin assignment; switch and pin both count from 1, as in the comments on the cases.
struct PinSet {
    int sw, pin;
    int32_t value;
};

// Fills all 64 pins first and applies the listed ones afterwards, so a listed pin overrides the
// fill, and the last one wins if a pin is listed twice. With the default fill, a pin that a case
// leaves out reads as "no change", not as off.
MemorySwitchTable TableWith(const std::vector<PinSet>& pins, int32_t fill = PinNoChange) {
    MemorySwitchTable t;
    for (int s = 1; s <= 8; ++s)
        for (int k = 1; k <= 8; ++k)
            t.Slot(s)[k] = fill;
    for (const auto& p : pins)
        t.Pin(p.sw, p.pin) = p.value;
    return t;
}

constexpr int32_t N = PinNoChange, On = PinOn, Off = PinOff;
constexpr int kPrev = 99; // a previous selection, to see where it is kept

TEST(ReadSelection, EverySelectorFromItsPins) {
    struct Case {
        Selector s;
        std::vector<PinSet> pins;
        int expected;
    };
    // Speed, emulation and code page read as a binary code plus one: speed pins 1 and 2 on give 1
    // + 2 + 1 = 4, and code page pins 3 and 6 on give 32 + 4 + 1 = 37. Density follows its own
    // order, with both pins off as 3. When no pin is on and some are "no change", speed and code
    // page keep the previous selection, while emulation falls back to 1 and the single-byte font
    // to 0. For the double-byte font, switch 2 pin 1 off gives 6 whatever the font pins say.
    const std::vector<Case> cases{
        // Print speed: switch 1 pins 1, 2, 3.
        {Selector::PrintSpeed, {{1, 1, Off}, {1, 2, Off}, {1, 3, Off}}, 1},
        {Selector::PrintSpeed, {{1, 1, On}, {1, 2, Off}, {1, 3, Off}}, 2},
        {Selector::PrintSpeed, {{1, 1, Off}, {1, 2, On}, {1, 3, Off}}, 3},
        {Selector::PrintSpeed, {{1, 1, On}, {1, 2, On}, {1, 3, Off}}, 4},
        {Selector::PrintSpeed, {{1, 3, On}}, 5}, // past the list: no entry
        {Selector::PrintSpeed, {{1, 1, Off}, {1, 2, N}, {1, 3, Off}}, kPrev},
        // Print density: switch 1 pins 6, 7.
        {Selector::PrintDensity, {{1, 6, Off}, {1, 7, On}}, 1},
        {Selector::PrintDensity, {{1, 6, On}, {1, 7, Off}}, 2},
        {Selector::PrintDensity, {{1, 6, Off}, {1, 7, Off}}, 3},
        {Selector::PrintDensity, {{1, 6, On}, {1, 7, On}}, 4},
        {Selector::PrintDensity, {{1, 6, N}, {1, 7, On}}, kPrev},
        // Emulation: switch 3 pins 1, 2, 3.
        {Selector::Emulation, {{3, 1, Off}, {3, 2, Off}, {3, 3, Off}}, 1},
        {Selector::Emulation, {{3, 1, On}, {3, 2, Off}}, 2},
        {Selector::Emulation, {{3, 1, On}, {3, 2, On}}, 4},
        {Selector::Emulation, {{3, 2, On}}, 3},
        {Selector::Emulation, {{3, 3, On}}, 5},
        {Selector::Emulation, {}, 1},
        // Double-byte font: switch 2 pin 1 first, then switch 4 pins 5, 6, 7.
        {Selector::DoubleByteFont, {{2, 1, Off}, {4, 5, On}}, 6},
        {Selector::DoubleByteFont, {{2, 1, On}, {4, 5, Off}, {4, 6, Off}, {4, 7, Off}}, 1},
        {Selector::DoubleByteFont, {{4, 5, On}}, 2},
        {Selector::DoubleByteFont, {{4, 6, On}}, 3},
        {Selector::DoubleByteFont, {{4, 5, On}, {4, 6, On}}, 4},
        {Selector::DoubleByteFont, {{4, 7, On}}, 5},
        {Selector::DoubleByteFont, {{4, 5, On}, {4, 6, Off}, {4, 7, On}}, 6},
        {Selector::DoubleByteFont, {}, kPrev},
        // Single-byte font: switch 4 pins 3, 4.
        {Selector::SingleByteFont, {}, 0},
        {Selector::SingleByteFont, {{4, 3, Off}, {4, 4, Off}}, 1},
        {Selector::SingleByteFont, {{4, 3, On}, {4, 4, Off}}, 2},
        {Selector::SingleByteFont, {{4, 3, Off}, {4, 4, On}}, 3},
        {Selector::SingleByteFont, {{4, 3, On}, {4, 4, On}}, 0},
        // Code page: switch 2 pins 3..8, bit 0 on pin 4 ... bit 5 on pin 3.
        {Selector::CodePage,
         {{2, 3, Off}, {2, 4, Off}, {2, 5, Off}, {2, 6, Off}, {2, 7, Off}, {2, 8, Off}},
         1},
        {Selector::CodePage, {{2, 4, On}}, 2},
        {Selector::CodePage, {{2, 5, On}, {2, 6, On}}, 7},
        {Selector::CodePage, {{2, 3, On}, {2, 6, On}}, 37},
        {Selector::CodePage, {{2, 3, On}, {2, 4, On}, {2, 6, On}}, 38}, // code 37: no entry
        {Selector::CodePage, {}, kPrev},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // No case expects 99 from its pins, so that result shows that the previous selection was
        // returned.
        EXPECT_EQ(ReadSelection(c.s, TableWith(c.pins), kPrev), c.expected)
            << "case " << i << " (" << SelectorKey(c.s) << ")";
    }
}

TEST(WriteSelection, EverySelectorWritesItsPins) {
    struct Case {
        Selector s;
        int index;
        // The pins the call must set; the rest of the table has to stay as it was.
        std::vector<PinSet> expected;
    };
    // Index 0 writes "no change" here, and higher indexes write index minus one in binary, except
    // for density: code page 32 is code 31, so pins 4 to 8 go on and pin 3 off. An index outside
    // the list also writes "no change" for speed, emulation and the single-byte font, but code
    // page -1 turns its six pins off. Double-byte entries 1 to 5 also turn switch 2 pin 1 on,
    // while entry 6 turns it off and sets the font pins to "no change".
    const std::vector<Case> cases{
        {Selector::PrintSpeed, 0, {{1, 1, N}, {1, 2, N}, {1, 3, N}}},
        {Selector::PrintSpeed, 1, {{1, 1, Off}, {1, 2, Off}, {1, 3, Off}}},
        {Selector::PrintSpeed, 2, {{1, 1, On}, {1, 2, Off}, {1, 3, Off}}},
        {Selector::PrintSpeed, 3, {{1, 1, Off}, {1, 2, On}, {1, 3, Off}}},
        {Selector::PrintSpeed, 4, {{1, 1, On}, {1, 2, On}, {1, 3, Off}}},
        {Selector::PrintSpeed, -1, {{1, 1, N}, {1, 2, N}, {1, 3, N}}},
        {Selector::PrintDensity, 1, {{1, 6, Off}, {1, 7, On}}},
        {Selector::PrintDensity, 2, {{1, 6, On}, {1, 7, Off}}},
        {Selector::PrintDensity, 3, {{1, 6, Off}, {1, 7, Off}}},
        {Selector::PrintDensity, 4, {{1, 6, On}, {1, 7, On}}},
        {Selector::Emulation, 0, {{3, 1, N}, {3, 2, N}, {3, 3, N}}},
        {Selector::Emulation, 1, {{3, 1, Off}, {3, 2, Off}, {3, 3, Off}}},
        {Selector::Emulation, 2, {{3, 1, On}, {3, 2, Off}, {3, 3, Off}}},
        {Selector::Emulation, 3, {{3, 1, Off}, {3, 2, On}, {3, 3, Off}}},
        {Selector::Emulation, 4, {{3, 1, On}, {3, 2, On}, {3, 3, Off}}},
        {Selector::Emulation, 5, {{3, 1, Off}, {3, 2, Off}, {3, 3, On}}},
        {Selector::Emulation, 9, {{3, 1, N}, {3, 2, N}, {3, 3, N}}},
        {Selector::DoubleByteFont, 1, {{4, 5, Off}, {4, 6, Off}, {4, 7, Off}, {2, 1, On}}},
        {Selector::DoubleByteFont, 2, {{4, 5, On}, {4, 6, Off}, {4, 7, Off}, {2, 1, On}}},
        {Selector::DoubleByteFont, 3, {{4, 5, Off}, {4, 6, On}, {4, 7, Off}, {2, 1, On}}},
        {Selector::DoubleByteFont, 4, {{4, 5, On}, {4, 6, On}, {4, 7, Off}, {2, 1, On}}},
        {Selector::DoubleByteFont, 5, {{4, 5, Off}, {4, 6, Off}, {4, 7, On}, {2, 1, On}}},
        {Selector::DoubleByteFont, 6, {{4, 5, N}, {4, 6, N}, {4, 7, N}, {2, 1, Off}}},
        {Selector::SingleByteFont, 0, {{4, 3, N}, {4, 4, N}}},
        {Selector::SingleByteFont, 1, {{4, 3, Off}, {4, 4, Off}}},
        {Selector::SingleByteFont, 2, {{4, 3, On}, {4, 4, Off}}},
        {Selector::SingleByteFont, 3, {{4, 3, Off}, {4, 4, On}}},
        {Selector::SingleByteFont, 7, {{4, 3, N}, {4, 4, N}}},
        {Selector::CodePage, 0, {{2, 3, N}, {2, 4, N}, {2, 5, N}, {2, 6, N}, {2, 7, N}, {2, 8, N}}},
        {Selector::CodePage,
         1,
         {{2, 3, Off}, {2, 4, Off}, {2, 5, Off}, {2, 6, Off}, {2, 7, Off}, {2, 8, Off}}},
        {Selector::CodePage, 7, {{2, 3, Off}, {2, 4, Off}, {2, 5, On}, {2, 6, On}, {2, 7, Off}, {2, 8, Off}}},
        {Selector::CodePage, 32, {{2, 3, Off}, {2, 4, On}, {2, 5, On}, {2, 6, On}, {2, 7, On}, {2, 8, On}}},
        {Selector::CodePage,
         37,
         {{2, 3, On}, {2, 4, Off}, {2, 5, Off}, {2, 6, On}, {2, 7, Off}, {2, 8, Off}}},
        {Selector::CodePage,
         -1,
         {{2, 3, Off}, {2, 4, Off}, {2, 5, Off}, {2, 6, Off}, {2, 7, Off}, {2, 8, Off}}},
    };
    // Both tables start from this filler, so a value other than 7 written to a pin outside the
    // case's list makes the comparison fail.
    constexpr int32_t kUntouched = 7;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        MemorySwitchTable t = TableWith({}, kUntouched);
        WriteSelection(c.s, t, c.index);
        MemorySwitchTable expected = TableWith({}, kUntouched);
        for (const auto& p : c.expected)
            expected.Pin(p.sw, p.pin) = p.value;
        EXPECT_EQ(t, expected) << "case " << i << " (" << SelectorKey(c.s) << " index " << c.index << ")";
    }
}

// Density index 0 writes nothing, unlike index 0 of speed or emulation, which overwrites the pins
// with "no change". For the double-byte font, indexes 0 and -1 must leave switch 2 pin 1 alone,
// because that pin alone decides whether entry 6 is read back.
TEST(WriteSelection, DensityNoChangeAndDoubleByteNoChangeLeaveWhatTheyDoNotOwn) {
    MemorySwitchTable t = TableWith({{1, 6, On}, {1, 7, Off}, {2, 1, Off}});
    WriteSelection(Selector::PrintDensity, t, 0);
    EXPECT_EQ(t.Pin(1, 6), On);
    EXPECT_EQ(t.Pin(1, 7), Off);
    WriteSelection(Selector::DoubleByteFont, t, 0);
    EXPECT_EQ(t.Pin(2, 1), Off);
    WriteSelection(Selector::DoubleByteFont, t, -1);
    EXPECT_EQ(t.Pin(2, 1), Off);
}

TEST(ReadSelection, RoundTripsEveryEntryItWrites) {
    for (Selector s : AllSelectors) {
        const int count = static_cast<int>(SelectorEntries(s).size());
        // Index 0 is left out because it does not survive the trip: density 0 leaves both pins off
        // in this table, and that reads back as 3.
        for (int index = 1; index < count; ++index) {
            MemorySwitchTable t = TableWith({}, PinOff);
            WriteSelection(s, t, index);
            // The previous selection of -5 is no list index, so a read that merely kept it would
            // fail.
            EXPECT_EQ(ReadSelection(s, t, -5), index) << SelectorKey(s) << " " << index;
        }
    }
}

TEST(PrinterSettings, RefreshShowsTheDefaultsOfAnInitializedTable) {
    PrinterSettings page;
    MemorySwitchTable t;
    t.SetAllPinsOff();
    // Without hasData, Refresh returns false and leaves the selections at zero, even though its
    // first argument is true.
    EXPECT_FALSE(page.Refresh(true, t)); // nothing without data
    EXPECT_EQ(page.selection, (std::array<int, 6>{}));
    page.hasData = true;
    EXPECT_TRUE(page.Refresh(true, t));
    // The selection is used directly as a list index, so this works only while it is not -1, the
    // value that blanking sets.
    auto text = [&](Selector s) { return SelectorEntries(s)[static_cast<size_t>(page.Selection(s))]; };
    EXPECT_EQ(text(Selector::PrintSpeed), "300 mm/s [Default]");
    // Both density pins off read as index 3, whereas speed, emulation, code page and the
    // single-byte font read as 1.
    EXPECT_EQ(text(Selector::PrintDensity), "Density Level 2");
    EXPECT_EQ(text(Selector::Emulation), "Emulation 1 [Default]");
    EXPECT_EQ(text(Selector::CodePage), "PC437 (USA: Standard Europe)");
    EXPECT_EQ(text(Selector::SingleByteFont), "Font A (12x24)");
    // Switch 2 pin 1 is off in this table, which selects entry 6.
    EXPECT_EQ(text(Selector::DoubleByteFont), "[Single Byte Font]");
}

TEST(PrinterSettings, AllNoChangeKeepsFourSelectionsAndResetsTheOtherTwo) {
    PrinterSettings page;
    page.hasData = true;
    // The last two slots hold the double-byte and the single-byte font, here 5 and 2.
    page.selection = {3, 2, 4, 3, 5, 2};
    page.Refresh(true, MemorySwitchTable{});
    EXPECT_EQ(page.Selection(Selector::CodePage), 3);
    EXPECT_EQ(page.Selection(Selector::PrintSpeed), 2);
    EXPECT_EQ(page.Selection(Selector::PrintDensity), 4);
    EXPECT_EQ(page.Selection(Selector::DoubleByteFont), 5);
    // The single-byte font and the emulation do not fall back on the previous selection: 2 becomes
    // 0 and 3 becomes 1.
    EXPECT_EQ(page.Selection(Selector::SingleByteFont), 0); // "No Chnage"
    EXPECT_EQ(page.Selection(Selector::Emulation), 1);
}

TEST(PrinterSettings, BlankingClearsTextsAndFourSelectionsButKeepsTheFonts) {
    PrinterSettings page;
    page.hasData = true;
    page.firmwareText = "V1";
    page.modelText = "QTX-K512";
    page.languageText = "ENGLISH";
    page.selection = {3, 2, 4, 3, 5, 2};
    page.Refresh(false, MemorySwitchTable{});
    // The joined text is empty only if all three parts are.
    EXPECT_EQ(page.firmwareText + page.modelText + page.languageText, "");
    // Blanked selections become -1 rather than 0, since 0 is itself a list entry.
    EXPECT_EQ(page.selection, (std::array<int, 6>{-1, -1, -1, -1, 5, 2}));
}

TEST(SelectorEntries, ListsAreExact) {
    // With 38 entries the last index is 37, so the code page read as 38 above lies past the end.
    EXPECT_EQ(SelectorEntries(Selector::CodePage).size(), 38u);
    EXPECT_EQ(SelectorEntries(Selector::CodePage)[7], "WPC1252 (Lantin 1)");
    EXPECT_EQ(SelectorEntries(Selector::CodePage)[37], "WPC1250 (Czech)");
    // Entries are compared letter by letter, so any change to a list text must be made here too.
    EXPECT_EQ(SelectorEntries(Selector::SingleByteFont)[0], "No Chnage");
    EXPECT_EQ(SelectorEntries(Selector::DoubleByteFont).back(), "[Single Byte Font]");
    EXPECT_EQ(SelectorEntries(Selector::PrintSpeed).back(), "180 mm/s");
    EXPECT_EQ(SelectorEntries(Selector::Emulation).size(), 6u);
}

} // namespace
} // namespace tarnwell
