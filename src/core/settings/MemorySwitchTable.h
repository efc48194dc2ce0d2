#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarnwell {

enum PinValue : int32_t { PinNoChange = 0, PinOn = 1, PinOff = 2 };

// Element 0 is not used by any page; elements 1 to 8 hold pins 1 to 8.
using SwitchPins = std::array<int32_t, 9>;

inline constexpr int kSlotCount = 8;
// The switches the program handles, slot 1 to slot 8 in this order.
inline constexpr std::array<uint8_t, kSlotCount> MemorySwitchNumbers{1, 2, 3, 4, 5, 6, 11, 12};

// The printer's eight memory switches as one table. Slots are numbered 1 to 8.
class MemorySwitchTable {
  public:
    SwitchPins& Slot(int slot) { return slots_.at(static_cast<size_t>(slot - 1)); }
    const SwitchPins& Slot(int slot) const { return slots_.at(static_cast<size_t>(slot - 1)); }

    // The slot of a switch number (1..6, 11, 12), or 0 when the program does not handle it.
    static int SlotOfSwitch(int switchNumber);

    int32_t& Pin(int switchNumber, int pin) {
        return Slot(SlotOfSwitch(switchNumber)).at(static_cast<size_t>(pin));
    }
    int32_t Pin(int switchNumber, int pin) const {
        return Slot(SlotOfSwitch(switchNumber)).at(static_cast<size_t>(pin));
    }

    void Clear() { slots_ = {}; }
    // Every pin (1..8) of every slot becomes PinOff; element 0 is left alone.
    void SetAllPinsOff();

    bool operator==(const MemorySwitchTable&) const = default;

  private:
    std::array<SwitchPins, kSlotCount> slots_{};
};

// A reply character: '1' on, '0' off, anything else no change.
constexpr int32_t PinFromReplyChar(uint8_t c) {
    return c == '1' ? PinOn : c == '0' ? PinOff : PinNoChange;
}

} // namespace tarnwell
