#include "settings/MemorySwitchTable.h"

namespace tarnwell {

int MemorySwitchTable::SlotOfSwitch(int switchNumber) {
    for (int s = 0; s < kSlotCount; ++s)
        if (MemorySwitchNumbers[static_cast<size_t>(s)] == switchNumber) return s + 1;
    // Pin passes this 0 on to Slot, where at() throws std::out_of_range.
    return 0;
}

void MemorySwitchTable::SetAllPinsOff() {
    for (auto& slot : slots_)
        for (int k = 1; k <= 8; ++k)
            slot[static_cast<size_t>(k)] = PinOff;
}

} // namespace tarnwell
