/*
 * Turns the text of one pin or setting option into a Change, checking each part before the Change
 * is filled in, so a caller gets a complete one or nothing. Each refusal puts its reason into why,
 * which stays untouched on success. Neither parser reads or alters a switch table; the value is
 * only recorded.
 */
#include "Changes.h"

#include "settings/MemorySwitchTable.h"

#include <charconv>

namespace tarnwell::cli {
namespace {

// The whole text has to be a decimal int: from_chars stops at the first character it can't use, so
// 5x fails on end, and an overflow fails on ec.
std::optional<int> WholeNumber(std::string_view text) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

} // namespace

std::optional<Change> ParsePinChange(const std::string& text, std::string& why) {
    const auto dot = text.find('.'), eq = text.find('=');
    if (dot == std::string::npos || eq == std::string::npos || eq < dot) {
        why = "--pin wants SWITCH.PIN=on|off|nochange, not '" + text + "'";
        return std::nullopt;
    }
    // For 5.1=off the dot is at 1 and the equals sign at 3, so the switch is 5 and the pin is the
    // one character between.
    const std::string switchText = text.substr(0, dot), pinText = text.substr(dot + 1, eq - dot - 1);
    const auto switchNumber = WholeNumber(switchText);
    const auto pin = WholeNumber(pinText);
    if (!switchNumber || MemorySwitchTable::SlotOfSwitch(*switchNumber) == 0) {
        why = "there is no memory switch " + switchText + " (switches are 1 to 6, 11 and 12)";
        return std::nullopt;
    }
    if (!pin || *pin < 1 || *pin > 8) {
        why = "pins are numbered 1 to 8, not " + pinText;
        return std::nullopt;
    }
    Change c;
    c.kind = Change::Pin;
    c.switchNumber = *switchNumber;
    c.pin = *pin;
    const std::string v = text.substr(eq + 1);
    if (v == "on")
        c.value = PinOn;
    else if (v == "off")
        c.value = PinOff;
    else if (v == "nochange")
        c.value = PinNoChange;
    else {
        why = "a pin is on, off or nochange, not '" + v + "'";
        return std::nullopt;
    }
    return c;
}

std::optional<Change> ParseSettingChange(const std::string& text, std::string& why) {
    const auto eq = text.find('=');
    const auto selector = eq == std::string::npos ? std::nullopt : SelectorFromKey(text.substr(0, eq));
    if (!selector) {
        why = "--setting wants NAME=ENTRY with NAME one of codePage, printSpeed, printDensity, emulation, "
              "doubleByteFont, singleByteFont; got '" +
              text + "'";
        return std::nullopt;
    }
    const std::string entry = text.substr(eq + 1);
    const auto& entries = SelectorEntries(*selector);
    // The entry has to match exactly; its position in the list becomes the value, so the third
    // entry gives 2.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] != entry) continue;
        Change c;
        c.kind = Change::Setting;
        c.selector = *selector;
        c.value = static_cast<int>(i);
        return c;
    }
    why = "'" + entry + "' is not an entry of " + text.substr(0, eq) + "; its entries are:";
    for (const auto& e : entries)
        why += "\n  " + e;
    return std::nullopt;
}

} // namespace tarnwell::cli
