#pragma once

#include "settings/MemorySwitchTable.h"

#include <array>
#include <string>
#include <vector>

namespace tarnwell {

// The memory switch page as the user sees it: one switch at a time, one list per pin.
struct SwitchPageModel {
    bool hasData = false; // until set, every request to show a page is ignored
    int currentPage = 1;  // 1..7: switch 1..6, then switch 11
    std::array<std::string, 8> labels;
    std::array<std::vector<std::string>, 8> choices;
    std::array<int, 8> selections{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<bool, 8> enabled{};
    bool backEnabled = false;
    bool nextEnabled = false;
    std::string statusLine;
    std::string numberText = "1";

    SwitchPageModel();

    // Redraws the page for switch `page`; with enable false everything is disabled and switch 1's
    // values stand under the reserved labels. Returns false (and changes nothing) without data.
    bool Show(int page, bool enable, const MemorySwitchTable& table);
    // The user chose `index` (-1 for none) in the list of `pin` (1..8); it goes into the table.
    void StorePinChoice(int pin, int index, MemorySwitchTable& table);
    // Every pin of every switch off; the lists show their second choice.
    void InitializeAll(MemorySwitchTable& table);
};

} // namespace tarnwell
