/*
 * Compares catalogue entries with a literal table, so that label texts, choice order and edit
 * flags cannot change unnoticed. Each row names a page and a pin, both counted from 1, and the
 * loop fetches that entry and compares its four fields. A second loop checks the number text of
 * pages 1 to 7.
 */
#include "settings/PinCatalogue.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

TEST(PinCatalogue, EveryRowOfEveryPage) {
    struct Row {
        int page, pin;
        const char* label;
        const char* first;
        const char* second;
        bool editable;
    };
    // In these rows a pin whose label says it is set in the Printer Setting Tab is not editable,
    // and each other pin is. Choice order matters: page 6 pin 2 has "Disable" first and "Enable"
    // second, the reverse of the other enable/disable rows. A pin is compared only if it has a row
    // here, so a new or changed entry needs its own row.
    const std::vector<Row> rows{
        {1, 1, "Print Speed (Set in Printer Setting Tab)", "Enable", "Disable", false},
        {1, 3, "Print Speed (Set in Printer Setting Tab)", "Enable", "Disable", false},
        {1, 4, "[PIN 4] Reserved", "Enable", "Disable", true},
        {1, 5, "[PIN 5] Reserved", "Enable", "Disable", true},
        {1, 6, "Print Density (Set in Printer Setting Tab)", "Enable", "Disable", false},
        {1, 8, "Print Density (Set in Printer Setting Tab)", "Enable", "Disable", false},
        {2, 1, "[PIN 1] Specification for Destination", "Double byte Country", "Single byte Country", true},
        {2, 2, "[PIN 2] Reserved", "Enable", "Disable", true},
        {2, 3, "Codepage(Set in Printer Setting Tab)", "Enable", "Disable", false},
        {2, 8, "Codepage(Set in Printer Setting Tab)", "Enable", "Disable", false},
        {3, 1, "Select Emulation (Set in Printer Setting Tab)", "Enable", "Disable", false},
        {3, 3, "Select Emulation (Set in Printer Setting Tab)", "Enable", "Disable", false},
        {3, 4, "[PIN 4] Reserved", "Enable", "Disable", true},
        {4, 1, "[PIN 1]ASCII font selection", "Customized font", "Resident font", true},
        {4, 2, "[PIN 2]Extended font selection", "Customized font", "Resident font", true},
        {4, 3, "B font Size Selection(Set in Printer Setting Tab)", "Enable", "Disable", false},
        {4, 4, "B font Size Selection(Set in Printer Setting Tab)", "Enable", "Disable", false},
        {4, 5, "Double byte Font selection(Set in Printer Setting Tab)", "Enable", "Disable", false},
        {4, 7, "Double byte Font selection(Set in Printer Setting Tab)", "Enable", "Disable", false},
        {4, 8, "[PIN 8] Reserved", "Enable", "Disable", true},
        {5, 1, "[PIN 1] Auto Cutter Function", "Full Cutting", "Partial Cutting", true},
        {5, 2, "[PIN 2] Reserved", "Enable", "Disable", true},
        {5, 3, "[PIN 3] Two-Color Support", "Enable", "Disable", true},
        {5, 4, "[PIN 4] Auto Line Feed", "Enable", "Disable", true},
        {5, 5, "[PIN 5] Near End Sensor Disable", "Enable", "Disable", true},
        {5, 6, "[PIN 6] Reserved", "Enable", "Disable", true},
        {6, 1, "[PIN 1] Auto generate pulse to internal Buzzer", "Enable", "Disable", true},
        {6, 2, "[PIN 2] Internal buzzer control", "Disable", "Enable", true},
        {6, 3, "[PIN 3] Internal buzzer with cash drawer pulse", "Enable", "Disable", true},
        {6, 4, "[PIN 4] Reserved", "Enable", "Disable", true},
        {6, 5, "[PIN 5] Offline Status Condition", "Pulse Mode", "Step Mode", true},
        {6, 8, "[PIN 8] Reserved", "Enable", "Disable", true},
        {7, 1, "[PIN 1] Reserved", "Enable", "Disable", true},
        {7, 8, "[PIN 8] Reserved", "Enable", "Disable", true},
    };
    for (const auto& r : rows) {
        // The page number is passed as it is, but the pin is shifted to a zero-based index: pin 8
        // reads pins[7]. A row with pin 0 would turn into a huge index through the cast, so rows
        // must start at pin 1.
        const PinEntry& e = CataloguePage(r.page).pins[static_cast<size_t>(r.pin - 1)];
        EXPECT_EQ(e.label, r.label) << "page " << r.page << " pin " << r.pin;
        EXPECT_EQ(e.firstChoice, r.first) << "page " << r.page << " pin " << r.pin;
        EXPECT_EQ(e.secondChoice, r.second) << "page " << r.page << " pin " << r.pin;
        EXPECT_EQ(e.editable, r.editable) << "page " << r.page << " pin " << r.pin;
    }
    // The number text is not always the page number: page 7 looks up numbers[6] and must show
    // "11".
    const std::vector<std::string> numbers{"1", "2", "3", "4", "5", "6", "11"};
    for (int p = 1; p <= 7; ++p)
        EXPECT_EQ(CataloguePage(p).numberText, numbers[static_cast<size_t>(p - 1)]);
}

} // namespace
} // namespace tarnwell
