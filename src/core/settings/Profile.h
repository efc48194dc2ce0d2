#pragma once

#include "settings/MemorySwitchTable.h"
#include "settings/PrinterSettings.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwell {

// A profile is a readable description of printer settings, in JSON:
//   {"settings": {"printSpeed": "220 mm/s"}, "switches": {"5": {"1": "on"}}}
// Settings are named by their key and the text of a list entry, pins by switch and pin. What a
// profile leaves out stays as the printer has it. docs/profile.schema.json describes the format.

// Where a profile came from; for the reader only, never applied.
struct ProfileSource {
    std::string model, firmware, language, device;
};

struct Profile {
    // What the profile asks of every pin: PinOn, PinOff, or PinNoChange where it says nothing.
    MemorySwitchTable pins;
    // The settings it names, with their entry index, in the order written.
    std::vector<std::pair<Selector, int>> settings;
    // The pins it names one by one, as (switch, pin), in the order written.
    std::vector<std::pair<int, int>> namedPins;
    ProfileSource source;

    bool empty() const { return settings.empty() && namedPins.empty(); }
};

// A profile read strictly: malformed JSON, an unknown member, a setting or entry that does not
// exist, a switch or pin out of range, a pin value other than "on" and "off", or a pin that a
// named setting also sets, gives nothing and says where and why in `why`.
std::optional<Profile> ParseProfile(std::string_view text, std::string* why = nullptr);

// The profile of a table read whole from a printer: each setting whose pins are exactly what one
// of its entries sets, by that entry, and every other pin by itself, so that applying it gives
// back the same table.
std::string FullProfileText(const MemorySwitchTable& table, const ProfileSource& source = {});

// The pins that some entry of a selector sets, as (switch, pin).
const std::vector<std::pair<int, int>>& SelectorPins(Selector selector);

// The entry of a selector that a (possibly partial) table holds: the entry whose pins are all
// there and exactly as the entry sets them. Nothing when no entry but "No Change" fits.
std::optional<int> EntryOf(Selector selector, const MemorySwitchTable& table);

// Puts every pin that `wanted` names (PinOn or PinOff) into `table`; the others stay.
void ApplyPins(const MemorySwitchTable& wanted, MemorySwitchTable& table);

// Every switch and pin, slot order, as (switch, pin).
const std::vector<std::pair<int, int>>& AllPins();

} // namespace tarnwell
