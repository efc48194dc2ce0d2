/*
 * Describes in words where two switch tables differ. CompareTables goes through the settings first
 * and then through the pins no setting uses, so a change of several pins behind one setting is
 * told once. A pin counts only where both tables hold on or off, which lets a partial table be
 * compared with a whole one.
 */
#include "settings/TableDiff.h"

#include "settings/PinCatalogue.h"
#include "settings/Profile.h"

#include <algorithm>

namespace tarnwell {
namespace {

bool Named(int32_t v) {
    return v == PinOn || v == PinOff;
}

// Null when the catalogue has no page for the switch; callers then use plain wording. A pin
// outside 1 to 8 makes at() throw.
const PinEntry* CatalogueEntry(int switchNumber, int pin) {
    for (const SwitchPageEntry& page : PinCatalogue())
        if (page.switchNumber == switchNumber) return &page.pins.at(static_cast<size_t>(pin - 1));
    return nullptr;
}

bool OwnedBySetting(int sw, int pin) {
    for (Selector s : AllSelectors) {
        const auto& pins = SelectorPins(s);
        if (std::find(pins.begin(), pins.end(), std::pair{sw, pin}) != pins.end()) return true;
    }
    return false;
}

} // namespace

// If no entry fits exactly, the pins are spelled out in the form "pins 5.1=on 5.2=?", where the
// question mark stands for a value that is neither on nor off.
std::string SettingText(Selector selector, const MemorySwitchTable& table) {
    if (const auto index = EntryOf(selector, table))
        return SelectorEntries(selector)[static_cast<size_t>(*index)];
    std::string pins;
    for (const auto& [sw, pin] : SelectorPins(selector)) {
        const int32_t v = table.Pin(sw, pin);
        pins += (pins.empty() ? "" : " ") + std::to_string(sw) + "." + std::to_string(pin) + "=" +
                (v == PinOn    ? "on"
                 : v == PinOff ? "off"
                               : "?");
    }
    return "pins " + pins;
}

std::string PinText(int switchNumber, int pin, int32_t value) {
    if (!Named(value)) return "not named";
    const std::string word = value == PinOn ? "on" : "off";
    const PinEntry* entry = CatalogueEntry(switchNumber, pin);
    if (!entry) return word;
    return word + " (" + (value == PinOn ? entry->firstChoice : entry->secondChoice) + ")";
}

std::string PinName(int switchNumber, int pin) {
    const PinEntry* entry = CatalogueEntry(switchNumber, pin);
    return "Memory switch " + std::to_string(switchNumber) + ", " +
           (entry ? entry->label : "pin " + std::to_string(pin));
}

std::vector<SettingDifference> CompareTables(const MemorySwitchTable& left, const MemorySwitchTable& right) {
    std::vector<SettingDifference> out;
    auto differs = [&](int sw, int pin) {
        const int32_t a = left.Pin(sw, pin), b = right.Pin(sw, pin);
        return Named(a) && Named(b) && a != b;
    };
    for (Selector s : AllSelectors) {
        const auto& pins = SelectorPins(s);
        // One differing pin is enough to report the setting. The texts are then made from each
        // whole table, so one side may show an entry and the other a list of pins.
        if (std::none_of(pins.begin(), pins.end(), [&](const auto& p) { return differs(p.first, p.second); }))
            continue;
        SettingDifference d;
        d.name = std::string(SelectorCaption(s)) + " (" + std::string(SelectorKey(s)) + ")";
        d.left = SettingText(s, left);
        d.right = SettingText(s, right);
        d.selector = s;
        out.push_back(std::move(d));
    }
    for (const auto& [sw, pin] : AllPins()) {
        // Pins of a setting were dealt with above and would otherwise be reported twice.
        if (OwnedBySetting(sw, pin) || !differs(sw, pin)) continue;
        SettingDifference d;
        d.name = PinName(sw, pin);
        d.left = PinText(sw, pin, left.Pin(sw, pin));
        d.right = PinText(sw, pin, right.Pin(sw, pin));
        d.switchNumber = sw;
        d.pin = pin;
        out.push_back(std::move(d));
    }
    return out;
}

// Counts the pins CompareTables can judge. At 0 its empty result means that nothing was compared,
// not that the tables agree.
int PinsInCommon(const MemorySwitchTable& left, const MemorySwitchTable& right) {
    int n = 0;
    for (const auto& [sw, pin] : AllPins())
        if (Named(left.Pin(sw, pin)) && Named(right.Pin(sw, pin))) ++n;
    return n;
}

} // namespace tarnwell
