/*
 * Turns profile JSON into a pin table and writes such JSON back from a table. Parsing checks the
 * members in document order, lays the pins of each named setting into the profile, and places the
 * singly named pins only at the end, so that a clash between the two is found whichever comes
 * first in the text. WriteSelection is the one source of which pins an entry sets: scratch tables
 * are filled by it and then merged or compared. This relies on a new MemorySwitchTable holding
 * PinNoChange in every pin.
 */
#include "settings/Profile.h"

#include "util/Json.h"

#include <algorithm>
#include <array>

namespace tarnwell {
namespace {

// The switch numbers as a profile writes them: "1" ... "6", "11", "12".
std::optional<int> SwitchFromKey(std::string_view key) {
    // Compares text and not numbers, so "01" or " 1" is not found although it would convert to 1.
    for (uint8_t n : MemorySwitchNumbers)
        if (key == std::to_string(n)) return n;
    return std::nullopt;
}

std::optional<int> PinFromKey(std::string_view key) {
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '8') return key[0] - '0';
    return std::nullopt;
}

// Serves a single Read, since problem_ and pinLines_ are not cleared between calls. A check that
// fails leaves its message in problem_ by way of Fail and returns false; Read then hands that
// message to the caller with an empty result.
class ProfileReader {
  public:
    std::optional<Profile> Read(std::string_view text, std::string* why) {
        JsonError error;
        const auto doc = ParseJson(text, &error);
        if (!doc) return Refuse(why, error.Text());
        if (doc->kind != JsonValue::Kind::Object)
            return Refuse(why, At(*doc) + "a profile is an object ({...}), not " + JsonKindText(doc->kind));
        Profile p;
        for (const auto& [name, value] : doc->members) {
            bool ok = true;
            if (name == "$schema" || name == "description")
                ok = Expect(value, JsonValue::Kind::String, name);
            else if (name == "printer")
                ok = Source(value, p.source);
            else if (name == "settings")
                ok = Settings(value, p);
            else if (name == "switches")
                ok = Switches(value, p);
            else
                ok = Fail(value,
                          "\"" + name +
                              "\" is no member of a profile (it has \"settings\", \"switches\", \"printer\", "
                              "\"description\" and \"$schema\")");
            if (!ok) return Refuse(why, problem_);
        }
        // This has to wait until the loop is done: "switches" may stand before "settings" in the
        // text, and the settings to test against are complete only here. It also writes the singly
        // named pins, so without it they would be missing from p.pins.
        if (!Conflicts(p)) return Refuse(why, problem_);
        return p;
    }

  private:
    // The return type nullopt_t lets Read return this call directly as its empty result. The
    // caller may pass no `why`, and the message is then dropped.
    static std::nullopt_t Refuse(std::string* why, std::string text) {
        if (why) *why = std::move(text);
        return std::nullopt;
    }
    static std::string At(const JsonValue& v) {
        return "line " + std::to_string(v.line) + ", column " + std::to_string(v.column) + ": ";
    }
    bool Fail(const JsonValue& at, const std::string& what) {
        problem_ = At(at) + what;
        return false;
    }
    bool Expect(const JsonValue& v, JsonValue::Kind kind, const std::string& path) {
        if (v.kind == kind) return true;
        return Fail(v, path + " must be " + JsonKindText(kind) + ", not " + JsonKindText(v.kind));
    }

    bool Source(const JsonValue& v, ProfileSource& source) {
        if (!Expect(v, JsonValue::Kind::Object, "printer")) return false;
        for (const auto& [name, value] : v.members) {
            // Picks the target string by member name; null marks a name that is not one of the
            // four.
            std::string* field = name == "model"      ? &source.model
                                 : name == "firmware" ? &source.firmware
                                 : name == "language" ? &source.language
                                 : name == "device"   ? &source.device
                                                      : nullptr;
            if (!field)
                return Fail(value,
                            "printer." + name +
                                ": the printer is described by \"model\", \"firmware\", \"language\" and "
                                "\"device\"");
            if (!Expect(value, JsonValue::Kind::String, "printer." + name)) return false;
            *field = value.text;
        }
        return true;
    }

    // Resolves each member to a selector and an entry index, then merges the pins of that entry
    // into p.pins. The entry text has to match exactly, letter case and spaces included, because
    // the strings are compared as they are.
    bool Settings(const JsonValue& v, Profile& p) {
        if (!Expect(v, JsonValue::Kind::Object, "settings")) return false;
        for (const auto& [name, value] : v.members) {
            const auto selector = SelectorFromKey(name);
            if (!selector) {
                std::string keys;
                for (Selector s : AllSelectors)
                    keys += std::string(keys.empty() ? "" : ", ") + std::string(SelectorKey(s));
                return Fail(value, "settings." + name + ": there is no such setting (the settings are " +
                                       keys + ")");
            }
            if (!Expect(value, JsonValue::Kind::String, "settings." + name)) return false;
            const auto& entries = SelectorEntries(*selector);
            const auto it = std::find(entries.begin(), entries.end(), value.text);
            if (it == entries.end()) {
                std::string list;
                for (const auto& e : entries)
                    list += "\n  " + e;
                return Fail(value, "settings." + name + ": \"" + value.text + "\" is not an entry of " +
                                       name + "; its entries are:" + list);
            }
            // The position in the list is the index WriteSelection expects: the third entry gives
            // 2.
            const int index = static_cast<int>(it - entries.begin());
            p.settings.emplace_back(*selector, index);
            // "No Change" entries leave their pins as the printer has them.
            MemorySwitchTable written;
            // The entry goes into a fresh table first, and ApplyPins copies only its on and off
            // pins. Written straight into p.pins, an entry could also overwrite pins that an
            // earlier setting had filled.
            WriteSelection(*selector, written, index);
            ApplyPins(written, p.pins);
        }
        return true;
    }

    // Checks and records the pins but leaves p.pins alone; Conflicts writes them once it knows
    // that no named setting claims them.
    bool Switches(const JsonValue& v, Profile& p) {
        if (!Expect(v, JsonValue::Kind::Object, "switches")) return false;
        for (const auto& [switchKey, pins] : v.members) {
            const auto sw = SwitchFromKey(switchKey);
            if (!sw)
                return Fail(pins, "switches." + switchKey + ": there is no memory switch \"" + switchKey +
                                      "\" (the switches are \"1\" to \"6\", \"11\" and \"12\")");
            if (!Expect(pins, JsonValue::Kind::Object, "switches." + switchKey)) return false;
            for (const auto& [pinKey, value] : pins.members) {
                const std::string path = "switches." + switchKey + "." + pinKey;
                const auto pin = PinFromKey(pinKey);
                if (!pin) return Fail(value, path + ": the pins are \"1\" to \"8\"");
                if (!Expect(value, JsonValue::Kind::String, path)) return false;
                if (value.text != "on" && value.text != "off")
                    return Fail(value, path + ": a pin is \"on\" or \"off\", not \"" + value.text + "\"");
                // The pointer leads into the document held by Read, which outlives the call to
                // Conflicts. It keeps both the "on" or "off" text and the line and column for a
                // later error message.
                pinLines_.emplace_back(std::pair{*sw, *pin}, &value);
                p.namedPins.emplace_back(*sw, *pin);
            }
        }
        return true;
    }

    // A pin named by itself that a named setting sets too would make the profile say two things.
    bool Conflicts(Profile& p) {
        for (const auto& [at, value] : pinLines_) {
            const auto [sw, pin] = at;
            for (const auto& [selector, index] : p.settings) {
                // Each setting is written alone into an empty table, so the message can name the
                // setting that claims the pin. p.pins holds the merged result and could not tell
                // which one it was.
                MemorySwitchTable written;
                WriteSelection(selector, written, index);
                // A setting whose chosen entry leaves the pin unnamed is no conflict, even if
                // another entry of the same setting would use that pin.
                if (written.Pin(sw, pin) == PinNoChange) continue;
                return Fail(*value, "switches." + std::to_string(sw) + "." + std::to_string(pin) +
                                        ": this pin is set by the setting " +
                                        std::string(SelectorKey(selector)) +
                                        " as well; name one or the other");
            }
            // Switches has let through only "on" and "off", so whatever is not "on" here is "off".
            p.pins.Pin(sw, pin) = value->text == "on" ? PinOn : PinOff;
        }
        return true;
    }

    std::string problem_;
    // Pairs of (switch, pin) with the JSON value that names them; the pointers are valid only
    // while Read holds its document.
    std::vector<std::pair<std::pair<int, int>, const JsonValue*>> pinLines_;
};

} // namespace

std::optional<Profile> ParseProfile(std::string_view text, std::string* why) {
    return ProfileReader().Read(text, why);
}

// Built on the first call and kept for the whole run, so the returned reference stays valid. Eight
// switches with eight pins each give 64 pairs, from (1, 1) to (12, 8).
const std::vector<std::pair<int, int>>& AllPins() {
    static const std::vector<std::pair<int, int>> pins = [] {
        std::vector<std::pair<int, int>> all;
        for (uint8_t n : MemorySwitchNumbers)
            for (int k = 1; k <= 8; ++k)
                all.emplace_back(n, k);
        return all;
    }();
    return pins;
}

// The result is computed once for all selectors and indexed by the enumerator's value, so the
// enumerators must stay numbered from 0 without gaps.
const std::vector<std::pair<int, int>>& SelectorPins(Selector selector) {
    // Found by writing every entry over a table of a value no pin holds: one rule, in
    // WriteSelection, says which pins a setting uses.
    static const std::array<std::vector<std::pair<int, int>>, AllSelectors.size()> owned = [] {
        std::array<std::vector<std::pair<int, int>>, AllSelectors.size()> result;
        for (Selector s : AllSelectors) {
            auto& pins = result[static_cast<size_t>(s)];
            for (const auto& [sw, pin] : AllPins()) {
                // Runs from -1 to one past the last entry, so pins touched only for an index
                // outside the list are found too. With 4 entries the indexes tried are -1 to 4.
                for (int index = -1; index <= static_cast<int>(SelectorEntries(s).size()); ++index) {
                    MemorySwitchTable t;
                    // A fresh table for each try keeps the writes of one index from showing up in
                    // the next. A pin that still holds 7 was not touched; one that now holds
                    // PinNoChange was, and it counts as used.
                    t.Pin(sw, pin) = 7;
                    WriteSelection(s, t, index);
                    if (t.Pin(sw, pin) == 7) continue;
                    pins.emplace_back(sw, pin);
                    // One index that touches the pin is enough; going on would list the pin again
                    // for each further one.
                    break;
                }
            }
        }
        return result;
    }();
    return owned[static_cast<size_t>(selector)];
}

// Takes the index ReadSelection proposes and proves it by writing that entry out and comparing
// pins. The proof is needed because ReadSelection may settle on an entry without every pin of it
// being as the entry sets it.
std::optional<int> EntryOf(Selector selector, const MemorySwitchTable& table) {
    // Passing -1 as the previous selection makes "the pins select nothing" come back as -1 and not
    // as some older choice.
    const int index = ReadSelection(selector, table, -1);
    // Index 0 is refused along with -1, as it is the "No Change" entry; an index past the list has
    // no text to give.
    if (index < 1 || index >= static_cast<int>(SelectorEntries(selector).size())) return std::nullopt;
    MemorySwitchTable written;
    WriteSelection(selector, written, index);
    for (const auto& [sw, pin] : SelectorPins(selector)) {
        const int32_t w = written.Pin(sw, pin);
        if (w != PinNoChange && w != table.Pin(sw, pin)) return std::nullopt;
    }
    return index;
}

void ApplyPins(const MemorySwitchTable& wanted, MemorySwitchTable& table) {
    for (const auto& [sw, pin] : AllPins()) {
        const int32_t w = wanted.Pin(sw, pin);
        // A value that is neither on nor off, a stray number included, never reaches the target.
        if (w == PinOn || w == PinOff) table.Pin(sw, pin) = w;
    }
}

// Writes settings first and then the leftover pins, in the layout ParseProfile reads. A pin that
// is neither on nor off and belongs to no written entry is left out.
std::string FullProfileText(const MemorySwitchTable& table, const ProfileSource& source) {
    std::string out = "{\n";
    std::string printer;
    for (const auto& [name, value] :
         {std::pair{"model", &source.model}, std::pair{"firmware", &source.firmware},
          std::pair{"language", &source.language}, std::pair{"device", &source.device}})
        if (!value->empty())
            printer += std::string(printer.empty() ? "" : ", ") + JsonQuote(name) + ": " + JsonQuote(*value);
    if (!printer.empty()) out += "  \"printer\": {" + printer + "},\n";

    // Gathers the pins that the written settings already account for. Naming such a pin again
    // under "switches" would make ParseProfile refuse the text as a conflict.
    MemorySwitchTable covered;
    out += "  \"settings\": {";
    bool first = true;
    for (Selector s : AllSelectors) {
        const auto index = EntryOf(s, table);
        // Without a fitting entry nothing is added to `covered`, so the pins of this setting
        // appear one by one under "switches".
        if (!index) continue;
        MemorySwitchTable written;
        WriteSelection(s, written, *index);
        ApplyPins(written, covered);
        out += std::string(first ? "\n" : ",\n") + "    " + JsonQuote(SelectorKey(s)) + ": " +
               JsonQuote(SelectorEntries(s)[static_cast<size_t>(*index)]);
        first = false;
    }
    // If no setting was written, `first` is still true and the brace closes on the same line as an
    // empty object.
    out += first ? "},\n" : "\n  },\n";

    out += "  \"switches\": {";
    bool firstSwitch = true;
    for (uint8_t n : MemorySwitchNumbers) {
        std::string pins;
        for (int k = 1; k <= 8; ++k) {
            const int32_t v = table.Pin(n, k);
            // With pin 1 of switch 5 on, pin 2 off and neither covered, the line becomes "5":
            // {"1": "on", "2": "off"}. A switch with no pin left is skipped below.
            if (covered.Pin(n, k) != PinNoChange || (v != PinOn && v != PinOff)) continue;
            pins += std::string(pins.empty() ? "" : ", ") + "\"" + std::to_string(k) +
                    "\": " + (v == PinOn ? "\"on\"" : "\"off\"");
        }
        if (pins.empty()) continue;
        out += std::string(firstSwitch ? "\n" : ",\n") + "    \"" + std::to_string(n) + "\": {" + pins + "}";
        firstSwitch = false;
    }
    out += firstSwitch ? "}\n" : "\n  }\n";
    return out + "}\n";
}

} // namespace tarnwell
