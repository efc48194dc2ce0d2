#pragma once

#include "settings/MemorySwitchTable.h"

#include <array>
#include <cstdint>
#include <span>

namespace tarnwell {

using CommandBytes = std::span<const uint8_t>;

// Several commands carry a 00 byte as a parameter, so every command is sent with its length.
inline constexpr std::array<uint8_t, 2> CmdInitialize{0x1B, 0x40};           // ESC @
inline constexpr std::array<uint8_t, 3> CmdSelectPrinter{0x1B, 0x3D, 0x01};  // ESC = 1
inline constexpr std::array<uint8_t, 3> CmdAsbOff{0x1D, 0x61, 0x00};         // GS a 0
inline constexpr std::array<uint8_t, 3> CmdReadRomVersion{0x1D, 0x49, 0x03}; // GS I 3
inline constexpr std::array<uint8_t, 3> CmdReadFirmware{0x1D, 0x49, 0x41};   // GS I 65
inline constexpr std::array<uint8_t, 3> CmdReadMaker{0x1D, 0x49, 0x42};      // GS I 66
inline constexpr std::array<uint8_t, 3> CmdReadModel{0x1D, 0x49, 0x43};      // GS I 67
inline constexpr std::array<uint8_t, 3> CmdReadLanguage{0x1D, 0x49, 0x45};   // GS I 69
inline constexpr std::array<uint8_t, 8> CmdEnterUserMode{0x1D, 0x28, 0x45, 0x03, 0x00, 0x01, 0x49, 0x4E};
inline constexpr std::array<uint8_t, 9> CmdEndUserMode{0x1D, 0x28, 0x45, 0x04, 0x00, 0x02, 0x4F, 0x55, 0x54};
inline constexpr std::array<uint8_t, 7> CmdTestPrintStatus{0x1D, 0x28, 0x41, 0x02, 0x00, 0x01, 0x02};
inline constexpr std::array<uint8_t, 3> CmdPrintFullCodepage{0x1B, 0x39, 0x05}; // ESC 9 5
inline constexpr std::array<uint8_t, 3> CmdPrintStatusPage{0x1B, 0x39, 0x06};   // ESC 9 6
inline constexpr std::array<uint8_t, 3> CmdPrintAndFeed{0x1B, 0x4A, 0xFF};      // ESC J 255
// DLE EOT 1: the printer's real-time status, answered at once with one byte; prints nothing.
inline constexpr std::array<uint8_t, 3> CmdRealTimeStatus{0x10, 0x04, 0x01};
// The fixed form of that byte: bits 1 and 4 set, bits 0 and 7 clear.
inline constexpr uint8_t kRealTimeStatusMask = 0x93;
inline constexpr uint8_t kRealTimeStatusForm = 0x12;
// DLE EOT 2, 3 and 4: why the printer is off line, its errors, its roll paper sensors; answered
// as DLE EOT 1 is, with a byte of the same form.
inline constexpr std::array<uint8_t, 3> CmdOfflineCauseStatus{0x10, 0x04, 0x02};
inline constexpr std::array<uint8_t, 3> CmdErrorStatus{0x10, 0x04, 0x03};
inline constexpr std::array<uint8_t, 3> CmdPaperSensorStatus{0x10, 0x04, 0x04};
// GS a 15: automatic status back of every item (drawer, on line, errors, paper sensors): four
// bytes at once, then again on each change. CmdAsbOff ends it.
inline constexpr std::array<uint8_t, 3> CmdAsbOn{0x1D, 0x61, 0x0F};
// The fixed form of those four bytes: the first has bit 4 set and bits 0, 1 and 7 clear (so that
// it is never taken for a real-time status byte), the others bits 4 and 7 clear.
inline constexpr uint8_t kAutomaticStatusMask = 0x93;
inline constexpr uint8_t kAutomaticStatusForm = 0x10;
inline constexpr uint8_t kAutomaticStatusRestMask = 0x90;

// GS ( E fn 4: transmit memory switch n.
std::array<uint8_t, 7> CmdReadMemorySwitch(uint8_t switchNumber);

// GS ( E fn 3: set memory switch n. The pin field holds pin 8 first; a pin whose value is PinOn
// becomes "1", PinOff "0", and every other value stays "2" (leave the pin as it is).
std::array<uint8_t, 15> CmdWriteMemorySwitch(uint8_t switchNumber, const SwitchPins& pins);

} // namespace tarnwell
