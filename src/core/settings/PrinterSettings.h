#pragma once

#include "settings/MemorySwitchTable.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// The six printer settings; each is a view on a group of pins of the memory switch table.
enum class Selector { CodePage, PrintSpeed, PrintDensity, Emulation, DoubleByteFont, SingleByteFont };

inline constexpr std::array<Selector, 6> AllSelectors{Selector::CodePage,       Selector::PrintSpeed,
                                                      Selector::PrintDensity,   Selector::Emulation,
                                                      Selector::DoubleByteFont, Selector::SingleByteFont};

// The list entries, index 0 first.
const std::vector<std::string>& SelectorEntries(Selector selector);
// The name used on the command line and in JSON: codePage, printSpeed, printDensity, emulation,
// doubleByteFont, singleByteFont.
std::string_view SelectorKey(Selector selector);
std::optional<Selector> SelectorFromKey(std::string_view key);
// The caption of the selector's group on the printer setting page.
std::string_view SelectorCaption(Selector selector);

// The selection computed back from the pins; `previous` is kept where the pins select nothing
// the rules name. An index past the list selects no entry.
int ReadSelection(Selector selector, const MemorySwitchTable& table, int previous);

// Writes the pins for a chosen index (any index, -1 for an empty list included).
void WriteSelection(Selector selector, MemorySwitchTable& table, int index);

// The printer setting page's own fields: the identity texts and the six selections.
struct PrinterSettings {
    std::string firmwareText;
    std::string modelText;
    std::string languageText;
    std::array<int, 6> selection{}; // indexed by Selector
    bool hasData = false;
    bool selectorsEnabled = false; // the six lists start disabled

    int& Selection(Selector s) { return selection[static_cast<size_t>(s)]; }
    int Selection(Selector s) const { return selection[static_cast<size_t>(s)]; }

    // enable: compute every selection from the table. Not enable: blank the texts and the code
    // page, speed, density and emulation selections; the two font selections stay. Does nothing
    // while hasData is false. Returns whether anything was done.
    bool Refresh(bool enable, const MemorySwitchTable& table);
};

} // namespace tarnwell
