#pragma once

// Control ids of the connection window (template 102) and the About box (template 100), shared by
// the windows and their tests.
namespace tarnwell::gui::connection_ids {

inline constexpr int kIdExit = 2; // the cancel command
inline constexpr int kIdCheckCommunication = 1001;
inline constexpr int kIdSerial = 1018;
inline constexpr int kIdParallel = 1019;
inline constexpr int kIdUsb = 1020;
inline constexpr int kIdEthernet = 1021;
inline constexpr int kIdPort = 1022;
inline constexpr int kIdSelfTest = 1023;
inline constexpr int kIdBaudRate = 1024;
inline constexpr int kIdDataBits = 1025;
inline constexpr int kIdParity = 1026;
inline constexpr int kIdStopBits = 1027;
inline constexpr int kIdIpAddress = 1028;
inline constexpr int kIdTcpPort = 1029;
inline constexpr int kIdRunManager = 1030;
inline constexpr int kIdFlowControl = 1031;
inline constexpr int kIdCommandTestEditor = 1033;

// Added to the window: "Search..." beside the IP address finds the printers on its network.
inline constexpr int kIdSearchNetwork = 1200;

// The interface radio buttons, by interface type 0..3.
inline constexpr int kIdInterface[4] = {kIdSerial, kIdParallel, kIdUsb, kIdEthernet};

} // namespace tarnwell::gui::connection_ids

// The network search's progress box and the list of printers found.
namespace tarnwell::gui::search_ids {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdProgress = 1201;
inline constexpr int kIdFoundList = 1202;

} // namespace tarnwell::gui::search_ids

namespace tarnwell::gui::about_ids {

inline constexpr int kIdOk = 1;

} // namespace tarnwell::gui::about_ids
