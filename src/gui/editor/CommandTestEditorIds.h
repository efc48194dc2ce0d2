#pragma once

// Control ids of the Command Test Editor (template 147) and its three pickers (templates 148, 149
// and 151), shared by the windows and their tests.
namespace tarnwell::gui::editor_ids {

inline constexpr int kIdClose = 1; // the OK command
inline constexpr int kIdWriteCommand = 11;
inline constexpr int kIdLoad = 12;
inline constexpr int kIdSave = 13;
inline constexpr int kIdOpenDrawer2 = 14;
inline constexpr int kIdLineSpacing = 15;
inline constexpr int kIdOpenDrawer1 = 16;
inline constexpr int kIdClear = 17;
inline constexpr int kIdSelectCodepage = 18;
inline constexpr int kIdPrintTestString = 19;
inline constexpr int kIdCommandEdit = 1009;
inline constexpr int kIdBold = 1012;
inline constexpr int kIdUnderline = 1013;
inline constexpr int kIdLeftAlignment = 1112;
inline constexpr int kIdCenterAlignment = 1113;
inline constexpr int kIdRightAlignment = 1114;
inline constexpr int kIdFontA = 1115;
inline constexpr int kIdFontB = 1116;
inline constexpr int kIdPrintNvImage = 1117;
inline constexpr int kIdPaperCut = 1118;
inline constexpr int kIdFeed = 1119;

} // namespace tarnwell::gui::editor_ids

namespace tarnwell::gui::picker_ids {

inline constexpr int kIdOk = 1;
// "Select Range(0~255)"
inline constexpr int kIdRangeValue = 1009;
inline constexpr int kIdRangeSpin = 1013;
inline constexpr int kIdDefaultLineSpacing = 1014;
// "Select Codepage"
inline constexpr int kIdCodepageList = 11;
// "Select Address"
inline constexpr int kIdAddressList = 1016;

} // namespace tarnwell::gui::picker_ids
