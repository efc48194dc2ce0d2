#include "protocol/Commands.h"

#include <algorithm>

namespace tarnwell {

std::array<uint8_t, 7> CmdReadMemorySwitch(uint8_t n) {
    return {0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, n};
}

std::array<uint8_t, 15> CmdWriteMemorySwitch(uint8_t n, const SwitchPins& pins) {
    std::array<uint8_t, 15> cmd{0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, n,  '2',
                                '2',  '2',  '2',  '2',  '2',  '2',  '2'};
    constexpr size_t kPinField = 7; // c8 c7 ... c1
    for (int k = 1; k <= 8; ++k) {
        uint8_t& c = cmd[kPinField + 8 - k];
        if (pins[k] == PinOn)
            c = '1';
        else if (pins[k] == PinOff)
            c = '0';
    }
    return cmd;
}

} // namespace tarnwell
