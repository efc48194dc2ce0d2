// Profiles: read strictly, written losslessly, in step with their published schema.

#include "settings/Profile.h"
#include "util/Json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace tarnwell {
namespace {

// Gives each pin that AllPins() lists a definite on or off, never "no change", as a table read
// from a printer would have. The generator comes by reference, so a second call goes on in its
// sequence and yields another table.
MemorySwitchTable RandomTable(std::mt19937& rng) {
    MemorySwitchTable t;
    for (const auto& [sw, pin] : AllPins())
        t.Pin(sw, pin) = rng() % 2 ? PinOn : PinOff;
    return t;
}

// Follows one text into the three results of parsing: settings as entry numbers, namedPins as the
// pins written out under "switches", and pins as the table both lead to.
TEST(Profile, ReadsSettingsByEntryAndPinsBySwitchAndPin) {
    const auto p = ParseProfile(R"P({"$schema": "profile.schema.json", "description": "store 12",
        "printer": {"model": "QTX-K512", "device": "socket://10.0.0.5:9100"},
        "settings": {"printSpeed": "220 mm/s", "singleByteFont": "Font B (9x17)"},
        "switches": {"5": {"1": "on", "3": "off"}, "12": {"8": "on"}}})P");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->source.model, "QTX-K512");
    EXPECT_EQ(p->source.device, "socket://10.0.0.5:9100");
    ASSERT_EQ(p->settings.size(), 2u);
    // The number is the entry's place in the list, with "No Change" at 0 and 300 mm/s at 1, so 220
    // mm/s is 3.
    EXPECT_EQ(p->settings[0], (std::pair{Selector::PrintSpeed, 3}));
    // Pins that come from a setting are not listed here, only those written one by one. Switch 12
    // follows 5, where sorting the names as text would put it first.
    EXPECT_EQ(p->namedPins, (std::vector<std::pair<int, int>>{{5, 1}, {5, 3}, {12, 8}}));
    // A default table holds "no change" for every pin, so comparing whole tables also proves that
    // no pin beyond these eight was touched.
    MemorySwitchTable want;
    want.Pin(1, 1) = PinOff; // 220 mm/s: pins 1..3 = off, on, off
    want.Pin(1, 2) = PinOn;
    want.Pin(1, 3) = PinOff;
    want.Pin(4, 3) = PinOn; // Font B: pin 3 on, pin 4 off
    want.Pin(4, 4) = PinOff;
    want.Pin(5, 1) = PinOn;
    want.Pin(5, 3) = PinOff;
    want.Pin(12, 8) = PinOn;
    EXPECT_EQ(p->pins, want);
}

// "No Change" asks nothing of the printer: its pins stay as they are.
TEST(Profile, NoChangeEntriesNameNoPin) {
    const auto p = ParseProfile(R"P({"settings": {"codePage": "No Change", "printDensity": "No Change",
        "singleByteFont": "No Chnage"}})P");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pins, MemorySwitchTable{});
    // empty() asks whether the profile names anything, not whether it would change a pin: three
    // settings of "No Change" count, and only {} is empty.
    EXPECT_FALSE(p->empty());
    const auto none = ParseProfile("{}");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// Each refusal has to name the place and the reason, since the text is what a person editing the
// profile by hand gets to see.
TEST(Profile, RefusesWhatIsNotAProfileAndSaysWhere) {
    struct Case {
        const char* text;
        const char* says;
    };
    // A column points at the value, not at the member's name: in {"setings": {}} the name starts
    // at column 2 and the inner brace stands at 13. For the stray comma it is the brace after it,
    // at column 40. Entries and switch numbers are matched as exact text, so "220 MM/S" and "05"
    // are refused. A pin may not be given by a setting and by a switch at once, even when both
    // would agree.
    const std::vector<Case> cases{
        {"[]", "line 1, column 1: a profile is an object ({...}), not a list"},
        {R"P({"setings": {}})P", "line 1, column 13: \"setings\" is no member of a profile"},
        {R"P({"settings": []})P", "settings must be an object, not a list"},
        {R"P({"settings": {"speed": "220 mm/s"}})P",
         "settings.speed: there is no such setting (the settings are codePage, printSpeed"},
        {R"P({"settings": {"printSpeed": "225 mm/s"}})P",
         "settings.printSpeed: \"225 mm/s\" is not an entry of printSpeed; its entries are:\n  No Change\n  "
         "300 mm/s [Default]"},
        {R"P({"settings": {"printSpeed": "220 MM/S"}})P", "is not an entry of printSpeed"},
        {R"P({"settings": {"printSpeed": 220}})P", "settings.printSpeed must be a text, not a number"},
        {R"P({"switches": {"7": {"1": "on"}}})P", "switches.7: there is no memory switch \"7\""},
        {R"P({"switches": {"05": {"1": "on"}}})P", "there is no memory switch \"05\""},
        {R"P({"switches": {"5": {"9": "on"}}})P", "switches.5.9: the pins are \"1\" to \"8\""},
        {R"P({"switches": {"5": {"0": "on"}}})P", "switches.5.0: the pins are \"1\" to \"8\""},
        {R"P({"switches": {"5": {"1": "yes"}}})P", "switches.5.1: a pin is \"on\" or \"off\", not \"yes\""},
        {R"P({"switches": {"5": {"1": true}}})P", "switches.5.1 must be a text, not true or false"},
        {R"P({"switches": {"5": ["on"]}})P", "switches.5 must be an object, not a list"},
        {R"P({"printer": {"serial": "X"}})P", "printer.serial: the printer is described by"},
        {R"P({"description": 5})P", "description must be a text, not a number"},
        {"{\"settings\": {\"printSpeed\": \"220 mm/s\"},\n \"switches\": {\"1\": {\"2\": \"on\"}}}",
         "line 2, column 26: switches.1.2: this pin is set by the setting printSpeed as well"},
        {R"P({"settings": {"doubleByteFont": "KS5601"}, "switches": {"2": {"1": "off"}}})P",
         "switches.2.1: this pin is set by the setting doubleByteFont as well"},
        {R"P({"settings": {"printSpeed": "220 mm/s",}})P",
         "line 1, column 40: a comma may not come after the last member"},
        {R"P({"settings": {"printSpeed": "220 mm/s", "printSpeed": "180 mm/s"}})P",
         "the member \"printSpeed\" appears twice"},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so that a message left by the row before can't satisfy the
        // check.
        std::string why;
        EXPECT_FALSE(ParseProfile(c.text, &why)) << c.text;
        // Looks for a fragment, because several messages go on with a list of the valid names or
        // entries.
        EXPECT_NE(why.find(c.says), std::string::npos) << c.text << "\n  says: " << why;
    }
    // A pin that the named setting leaves alone may be named: [Single Byte Font] sets switch 2
    // pin 1 only, not the font pins of switch 4.
    EXPECT_TRUE(ParseProfile(
        R"P({"settings": {"doubleByteFont": "[Single Byte Font]"}, "switches": {"4": {"5": "on"}}})P"));
}

// No pin stands in two of these lists, so the order in which settings are applied can't change the
// result. A list holds every pin that some entry of the setting may write; a single entry may
// write fewer, as [Single Byte Font] does with 2.1 alone out of four.
TEST(Profile, EachSettingOwnsItsPins) {
    using Pins = std::vector<std::pair<int, int>>;
    EXPECT_EQ(SelectorPins(Selector::PrintSpeed), (Pins{{1, 1}, {1, 2}, {1, 3}}));
    EXPECT_EQ(SelectorPins(Selector::PrintDensity), (Pins{{1, 6}, {1, 7}}));
    EXPECT_EQ(SelectorPins(Selector::CodePage), (Pins{{2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}}));
    EXPECT_EQ(SelectorPins(Selector::Emulation), (Pins{{3, 1}, {3, 2}, {3, 3}}));
    EXPECT_EQ(SelectorPins(Selector::DoubleByteFont), (Pins{{2, 1}, {4, 5}, {4, 6}, {4, 7}}));
    EXPECT_EQ(SelectorPins(Selector::SingleByteFont), (Pins{{4, 3}, {4, 4}}));
}

// A printer's full profile, applied over any other printer, gives the first printer's table back,
// and says each setting by its entry where the pins are exactly one.
TEST(Profile, AFullProfileGivesTheSameTableBack) {
    // A fixed seed gives the same 500 rounds on every run, so a failing table can be reproduced.
    std::mt19937 rng(20);
    for (int round = 0; round < 500; ++round) {
        const MemorySwitchTable original = RandomTable(rng);
        const std::string text =
            FullProfileText(original, {"QTX-K510", "V1.0\xE9", "ENGLISH", "socket://10.0.0.5:9100"});
        std::string why;
        const auto p = ParseProfile(text, &why);
        ASSERT_TRUE(p) << why << "\n" << text;
        // The target starts with random values too. A pin missing from the profile would keep its
        // old value and differ from the original about every other round, so equality over all
        // rounds shows that every pin is named.
        MemorySwitchTable other = RandomTable(rng);
        ApplyPins(p->pins, other);
        ASSERT_EQ(other, original) << text;
        for (Selector s : AllSelectors) {
            // Random pins often match no entry of a setting. EntryOf then gives nothing, and the
            // profile must fall back to single pins and leave the setting out; where an entry does
            // match, the setting must be there.
            const bool named =
                std::any_of(p->settings.begin(), p->settings.end(), [&](auto& e) { return e.first == s; });
            EXPECT_EQ(named, EntryOf(s, original).has_value()) << text;
        }
        // The firmware text went in with the single byte 0xE9, which is é in Latin-1. JSON text is
        // UTF-8, where the same character takes the two bytes C3 A9.
        EXPECT_EQ(p->source.firmware, "V1.0\xC3\xA9");
    }
}

TEST(Profile, TheFullProfileOfAFreshPrinter) {
    MemorySwitchTable t;
    t.SetAllPinsOff();
    // Pin 1.6 on with 1.7 still off is entry 2 of printDensity; the other settings are read from
    // pins that are all off.
    t.Pin(1, 6) = PinOn; // density level 3
    const auto p = ParseProfile(FullProfileText(t));
    ASSERT_TRUE(p);
    const std::vector<std::pair<Selector, int>> settings{
        {Selector::CodePage, 1},  {Selector::PrintSpeed, 1},     {Selector::PrintDensity, 2},
        {Selector::Emulation, 1}, {Selector::DoubleByteFont, 6}, {Selector::SingleByteFont, 1}};
    EXPECT_EQ(p->settings, settings);
    // The font pins that [Single Byte Font] leaves alone are named one by one.
    const auto& pins = p->namedPins;
    EXPECT_NE(std::find(pins.begin(), pins.end(), std::pair{4, 5}), pins.end());
    // Pin 1.1 is already said by printSpeed. Naming it again would make the text one that
    // ParseProfile refuses.
    EXPECT_EQ(std::find(pins.begin(), pins.end(), std::pair{1, 1}), pins.end());
    // From 64 pins go those the six entries set: 3 for speed, 2 for density, 6 for the code page,
    // 3 for emulation, 1 for the double-byte font and 2 for the single-byte font. That leaves 47
    // to be named singly.
    EXPECT_EQ(pins.size(), 64u - 3 - 2 - 6 - 3 - 1 - 2);
}

// The published schema lists exactly the settings, entries and switches the program knows.
TEST(Profile, TheSchemaMatchesTheProgram) {
    std::ifstream in(PROFILE_SCHEMA);
    ASSERT_TRUE(in) << PROFILE_SCHEMA;
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    JsonError error;
    const auto schema = ParseJson(text, &error);
    ASSERT_TRUE(schema) << error.Text();
    const JsonValue* props = schema->Find("properties");
    ASSERT_TRUE(props);
    const JsonValue* settings = props->Find("settings")->Find("properties");
    ASSERT_TRUE(settings);
    // The loop below finds only settings that the schema lacks. Comparing the counts catches one
    // that the schema has and the program does not.
    EXPECT_EQ(settings->members.size(), AllSelectors.size());
    for (Selector s : AllSelectors) {
        const JsonValue* entry = settings->Find(SelectorKey(s));
        ASSERT_TRUE(entry) << SelectorKey(s);
        std::vector<std::string> listed;
        for (const JsonValue& e : entry->Find("enum")->items)
            listed.push_back(e.text);
        // The vectors are compared in order, so the schema must list the entries in the sequence
        // of the program's own list, spelt the same.
        EXPECT_EQ(listed, SelectorEntries(s)) << SelectorKey(s);
    }
    const JsonValue* switches = props->Find("switches")->Find("properties");
    std::vector<std::string> numbers;
    for (const auto& [name, value] : switches->members)
        numbers.push_back(name);
    std::vector<std::string> known;
    for (uint8_t n : MemorySwitchNumbers)
        known.push_back(std::to_string(n));
    // Member names are texts, so the known numbers are turned into texts as well; order counts
    // here too.
    EXPECT_EQ(numbers, known);
}

} // namespace
} // namespace tarnwell
