/*
 * Builds what one memory switch page shows from the settings table and writes the user's choices
 * back into it. Show rebuilds labels, lists and selections, while StorePinChoice and InitializeAll
 * change the table and the selections together, so the two agree without a redraw.
 */
#include "settings/SwitchPage.h"

#include "settings/PinCatalogue.h"

namespace tarnwell {
namespace {

std::vector<std::string> DefaultChoices() {
    return {std::string(kNoChangeChoice), "Enable", "Disable"};
}

} // namespace

SwitchPageModel::SwitchPageModel() {
    for (int k = 1; k <= 8; ++k)
        labels[static_cast<size_t>(k - 1)] = ReservedLabel(k);
}

bool SwitchPageModel::Show(int page, bool enable, const MemorySwitchTable& table) {
    if (!hasData) return false;
    currentPage = page;
    for (int k = 1; k <= 8; ++k)
        labels[static_cast<size_t>(k - 1)] = ReservedLabel(k);
    backEnabled = nextEnabled = enable;
    for (size_t i = 0; i < 8; ++i) {
        choices[i] = DefaultChoices();
        // Element 0 of a slot is no pin, hence i + 1. The stored value is itself the list
        // position: 0 is the no-change choice, 1 the first choice, 2 the second.
        selections[i] = table.Slot(1)[i + 1];
        enabled[i] = enable;
    }
    if (enable) {
        const SwitchPageEntry& entry = CataloguePage(page);
        statusLine = kAfterCuttingNote;
        for (size_t i = 0; i < 8; ++i) {
            const PinEntry& pin = entry.pins[i];
            labels[i] = pin.label;
            choices[i] = {std::string(kNoChangeChoice), pin.firstChoice, pin.secondChoice};
            if (!pin.editable) enabled[i] = false;
        }
        if (page == 1) backEnabled = false;
        if (page == kSwitchPageCount) nextEnabled = false;
        for (size_t i = 0; i < 8; ++i)
            selections[i] = table.Slot(page)[i + 1];
        numberText = entry.numberText;
    }
    // A value outside the list shows an empty list.
    for (int& s : selections)
        if (s < 0 || s > 2) s = -1;
    return true;
}

void SwitchPageModel::StorePinChoice(int pin, int index, MemorySwitchTable& table) {
    // currentPage doubles as the slot number, so page 7 writes slot 7, which belongs to switch 11.
    if (pin < 1 || pin > 8 || currentPage < 1 || currentPage > kSwitchPageCount) return;
    table.Slot(currentPage)[static_cast<size_t>(pin)] = index;
    selections[static_cast<size_t>(pin - 1)] = index;
}

void SwitchPageModel::InitializeAll(MemorySwitchTable& table) {
    table.SetAllPinsOff();
    selections.fill(PinOff);
}

} // namespace tarnwell
