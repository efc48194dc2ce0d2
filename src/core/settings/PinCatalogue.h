#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tarnwell {

// What one pin means on the memory switch page.
struct PinEntry {
    std::string label;        // shown beside the pin's list
    std::string firstChoice;  // list index 1, stores PinOn
    std::string secondChoice; // list index 2, stores PinOff
    bool editable = true;     // false: the pin is set on the printer setting page only
};

// One page of the memory switch page: switch 1..6 on pages 1..6, switch 11 on page 7.
struct SwitchPageEntry {
    int switchNumber = 0;
    std::string numberText;
    std::array<PinEntry, 8> pins; // pins[0] is pin 1
};

inline constexpr int kSwitchPageCount = 7;
inline constexpr std::string_view kNoChangeChoice = "No Change";
inline constexpr std::string_view kAfterCuttingNote = "* This functions operate only after cutting";

// "[PIN k] Reserved".
std::string ReservedLabel(int pin);

// The fixed description of pages 1..7. Switch 12 has no page.
const std::array<SwitchPageEntry, kSwitchPageCount>& PinCatalogue();
const SwitchPageEntry& CataloguePage(int page);

} // namespace tarnwell
