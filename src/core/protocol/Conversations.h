#pragma once

#include "link/LinkSettings.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tarnwell {

class PrinterLink;
class Pauser;
class MessageSink;

inline constexpr char kMakerName[] = "KESTRAN";
inline constexpr char kModelK510[] = "QTX-K510";
inline constexpr char kModelK512[] = "QTX-K512";
inline constexpr char kModelPrefix[] = "QTX-";
inline constexpr std::chrono::milliseconds kSelfTestWait{4300};

// Check Communication from configuring the link to "Printer is connected.": configures and opens
// the link, brings the printer into a known state and checks its version byte, maker and model.
// `readStyle` is the interface choice that decides how replies are read. On success the link stays
// open and the result is true; on every failure the user is told why and the link is closed again
// (or was never opened).
bool CheckCommunication(PrinterLink& link, const LinkSettings& settings, InterfaceType readStyle,
                        Pauser& pauser, MessageSink& messages);

// Tells the user why the link did not open: "Can't open port and Printer is disconnected" with
// the transport's reason, after the network link's own message for a network printer.
void ShowOpenFailure(const PrinterLink& link, MessageSink& messages);

// Self Test: the status test print, then the 4.3 s the printer needs. `launchButtons` is told to
// disable the launch buttons for the wait and to enable them again after it.
void SelfTest(PrinterLink& link, Pauser& pauser, const std::function<void(bool enable)>& launchButtons = {});

// Writes a whole command; returns the count the link reports.
uint32_t WriteCommand(PrinterLink& link, std::span<const uint8_t> bytes);

// The 52 bytes of "Print Test String".
std::string_view TestPrintString();

// Print Test String of the command editor: the test text, then print-and-feed, in two writes.
void PrintTestString(PrinterLink& link);

} // namespace tarnwell
