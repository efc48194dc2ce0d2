/*
 * Compares the printer commands byte for byte with literals written out here. The fixed commands
 * share one table of cases, while the memory switch writer, which turns a table of pin values into
 * digits, has tests of its own.
 */
#include "protocol/Commands.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnwell {
namespace {

using Bytes = std::vector<uint8_t>;

// Arrays of different lengths are different types; as vectors they fit one table, and comparing
// them checks the length too.
template <size_t N> Bytes B(const std::array<uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

TEST(Commands, EveryCommandHasItsExactBytesAndLength) {
    struct Case {
        const char* name;
        Bytes actual;
        Bytes expected;
    };
    // In the commands that begin 1D 28, the fourth and fifth bytes count what follows, low byte
    // first: 03 00 precedes the three bytes 01 49 4E. A longer payload needs a new count.
    const std::vector<Case> cases{
        {"CmdInitialize", B(CmdInitialize), {0x1B, 0x40}},
        {"CmdSelectPrinter", B(CmdSelectPrinter), {0x1B, 0x3D, 0x01}},
        {"CmdAsbOff", B(CmdAsbOff), {0x1D, 0x61, 0x00}},
        {"CmdReadRomVersion", B(CmdReadRomVersion), {0x1D, 0x49, 0x03}},
        {"CmdReadFirmware", B(CmdReadFirmware), {0x1D, 0x49, 0x41}},
        {"CmdReadMaker", B(CmdReadMaker), {0x1D, 0x49, 0x42}},
        {"CmdReadModel", B(CmdReadModel), {0x1D, 0x49, 0x43}},
        {"CmdReadLanguage", B(CmdReadLanguage), {0x1D, 0x49, 0x45}},
        {"CmdEnterUserMode", B(CmdEnterUserMode), {0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 0x49, 0x4E}},
        {"CmdEndUserMode", B(CmdEndUserMode), {0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 0x4F, 0x55, 0x54}},
        {"CmdTestPrintStatus", B(CmdTestPrintStatus), {0x1D, 0x28, 0x41, 0x02, 0x00, 0x01, 0x02}},
        {"CmdPrintFullCodepage", B(CmdPrintFullCodepage), {0x1B, 0x39, 0x05}},
        {"CmdPrintStatusPage", B(CmdPrintStatusPage), {0x1B, 0x39, 0x06}},
        {"CmdPrintAndFeed", B(CmdPrintAndFeed), {0x1B, 0x4A, 0xFF}},
        {"CmdReadMemorySwitch 11", B(CmdReadMemorySwitch(11)), {0x1D, 0x28, 0x45, 0x02, 0x00, 0x04, 0x0B}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
    // The 00 parameter of GS a 0 is part of the command.
    EXPECT_EQ(CmdAsbOff.size(), 3u);
}

// A pin value of 1 is sent as '1' (31), 2 as '0' (30), and others, such as 0 or -1, as '2' (32).
// The digits run from pin 8 down to pin 1, so the values here come out as 0 2 2 2 2 0 1 2.
TEST(Commands, SwitchWriteTakesPinEightFirstAndLeavesOtherValuesAsTwo) {
    SwitchPins pins{};
    const int32_t values[8] = {0, 1, 2, -1, 0, 0, 0, 2}; // pins 1..8
    for (int k = 1; k <= 8; ++k)
        pins[k] = values[k - 1];
    const auto cmd = CmdWriteMemorySwitch(3, pins);
    EXPECT_EQ(B(cmd), (Bytes{0x1D, 0x28, 0x45, 0x0A, 0x00, 0x03, 0x03, 0x30, 0x32, 0x32, 0x32, 0x32, 0x30,
                             0x31, 0x32}));
}

TEST(Commands, SwitchWriteOfAFreshTableLeavesEveryPinAndCarriesTheSwitchNumber) {
    const SwitchPins none{};
    for (uint8_t n : MemorySwitchNumbers) {
        const auto cmd = CmdWriteMemorySwitch(n, none);
        // Byte 6 holds the switch number, and the eight pin digits start at byte 7.
        EXPECT_EQ(cmd[6], n);
        EXPECT_EQ(std::string(cmd.begin() + 7, cmd.end()), "22222222");
    }
    SwitchPins off{};
    for (int k = 1; k <= 8; ++k)
        off[k] = PinOff;
    const auto cmd = CmdWriteMemorySwitch(12, off);
    EXPECT_EQ(std::string(cmd.begin() + 7, cmd.end()), "00000000");
}

} // namespace
} // namespace tarnwell
