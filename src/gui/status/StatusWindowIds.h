#pragma once

#include "status/StatusSession.h"

#include <array>

// Control ids of the status window (template 130) and its two pages (templates 105 and 131),
// shared by the windows and their tests. The pages reuse some of the window's numbers.
namespace tarnwell::gui::status_ids {

inline constexpr int kIdProgress = 10;
inline constexpr int kIdSettingsTab = 1010;
inline constexpr int kIdGetStatus = static_cast<int>(StatusButton::GetStatus);
inline constexpr int kIdSetStatus = static_cast<int>(StatusButton::SetStatus);
inline constexpr int kIdSaveStatus = static_cast<int>(StatusButton::SaveStatus);
inline constexpr int kIdLoadStatus = static_cast<int>(StatusButton::LoadStatus);
inline constexpr int kIdInitializeStatus = static_cast<int>(StatusButton::InitializeStatus);
inline constexpr int kIdExit = static_cast<int>(StatusButton::Exit);
inline constexpr int kIdPrintFullCodepage = static_cast<int>(StatusButton::PrintFullCodepage);
inline constexpr int kIdPrintStatus = static_cast<int>(StatusButton::PrintStatus);
// Starts the font sender; this program's own addition.
inline constexpr int kIdDownloadFont = 1090;

} // namespace tarnwell::gui::status_ids

namespace tarnwell::gui::switch_page_ids {

inline constexpr int kIdSwitchNumber = 1000;
inline constexpr int kIdStatusLine = 1001;
inline constexpr int kIdBack = 1009;
inline constexpr int kIdNext = 1010;
// Pin 1 to pin 8.
inline constexpr std::array<int, 8> kIdPinLabels{1063, 1064, 1065, 1066, 1067, 1068, 1069, 1070};
inline constexpr std::array<int, 8> kIdPinLists{1017, 1026, 1027, 1028, 1029, 1030, 1031, 1032};

} // namespace tarnwell::gui::switch_page_ids

namespace tarnwell::gui::setting_page_ids {

inline constexpr int kIdFirmwareText = 1059;
inline constexpr int kIdLanguageText = 1060;
inline constexpr int kIdModelText = 1061;
inline constexpr int kIdCodePage = 11;
inline constexpr int kIdPrintSpeed = 1018;
inline constexpr int kIdPrintDensity = 1019;
inline constexpr int kIdEmulation = 1020;
inline constexpr int kIdSingleByteFont = 1021;
inline constexpr int kIdDoubleByteFont = 1022;
// In the order of AllSelectors.
inline constexpr std::array<int, 6> kIdSelectors{kIdCodePage,  kIdPrintSpeed,     kIdPrintDensity,
                                                 kIdEmulation, kIdDoubleByteFont, kIdSingleByteFont};

} // namespace tarnwell::gui::setting_page_ids
