#include "settings/PinCatalogue.h"

#include <initializer_list>

namespace tarnwell {
namespace {

// The pin list only refers to an array that lives as long as the MakePage call's expression, so a
// Row must not be kept; MakePage copies its texts into strings.
struct Row {
    std::initializer_list<int> pins;
    const char* label; // null: the reserved label
    const char* first;
    const char* second;
    bool editable;
};

SwitchPageEntry MakePage(int switchNumber, std::initializer_list<Row> rows) {
    SwitchPageEntry page;
    page.switchNumber = switchNumber;
    page.numberText = std::to_string(switchNumber);
    for (int k = 1; k <= 8; ++k)
        page.pins[static_cast<size_t>(k - 1)] = {ReservedLabel(k), "Enable", "Disable", true};
    for (const Row& row : rows) {
        for (int k : row.pins) {
            PinEntry& e = page.pins[static_cast<size_t>(k - 1)];
            if (row.label) e.label = row.label;
            e.firstChoice = row.first;
            e.secondChoice = row.second;
            e.editable = row.editable;
        }
    }
    return page;
}

} // namespace

std::string ReservedLabel(int pin) {
    return "[PIN " + std::to_string(pin) + "] Reserved";
}

const std::array<SwitchPageEntry, kSwitchPageCount>& PinCatalogue() {
    static const std::array<SwitchPageEntry, kSwitchPageCount> pages{
        MakePage(1, {{{1, 2, 3}, "Print Speed (Set in Printer Setting Tab)", "Enable", "Disable", false},
                     {{6, 7, 8}, "Print Density (Set in Printer Setting Tab)", "Enable", "Disable", false}}),
        MakePage(2,
                 {{{1},
                   "[PIN 1] Specification for Destination",
                   "Double byte Country",
                   "Single byte Country",
                   true},
                  {{3, 4, 5, 6, 7, 8}, "Codepage(Set in Printer Setting Tab)", "Enable", "Disable", false}}),
        MakePage(3,
                 {{{1, 2, 3}, "Select Emulation (Set in Printer Setting Tab)", "Enable", "Disable", false}}),
        MakePage(4,
                 {{{1}, "[PIN 1]ASCII font selection", "Customized font", "Resident font", true},
                  {{2}, "[PIN 2]Extended font selection", "Customized font", "Resident font", true},
                  {{3, 4}, "B font Size Selection(Set in Printer Setting Tab)", "Enable", "Disable", false},
                  {{5, 6, 7},
                   "Double byte Font selection(Set in Printer Setting Tab)",
                   "Enable",
                   "Disable",
                   false}}),
        MakePage(5, {{{1}, "[PIN 1] Auto Cutter Function", "Full Cutting", "Partial Cutting", true},
                     {{3}, "[PIN 3] Two-Color Support", "Enable", "Disable", true},
                     {{4}, "[PIN 4] Auto Line Feed", "Enable", "Disable", true},
                     {{5}, "[PIN 5] Near End Sensor Disable", "Enable", "Disable", true}}),
        // Switch 6 pin 2 lists "Disable" first: choosing it stores PinOn.
        MakePage(6, {{{1}, "[PIN 1] Auto generate pulse to internal Buzzer", "Enable", "Disable", true},
                     {{2}, "[PIN 2] Internal buzzer control", "Disable", "Enable", true},
                     {{3}, "[PIN 3] Internal buzzer with cash drawer pulse", "Enable", "Disable", true},
                     {{5}, "[PIN 5] Offline Status Condition", "Pulse Mode", "Step Mode", true}}),
        MakePage(11, {}),
    };
    return pages;
}

const SwitchPageEntry& CataloguePage(int page) {
    return PinCatalogue().at(static_cast<size_t>(page - 1));
}

} // namespace tarnwell
