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

inline constexpr char kModelK510[] = "QTX-K510";
inline constexpr char kModelK512[] = "QTX-K512";
inline constexpr char kModelPrefix[] = "QTX-";
inline constexpr std::chrono::milliseconds kSelfTestWait{4300};

// What kept Check Communication (or the status query) from finding a supported printer.
enum class CheckFailure {
    None,
    NotConfigured, // the settings could not be applied to the link
    NotOpened,     // the link did not open
    PortError,     // the first command could not be written
    NoAnswer,      // nothing came within the link's wait
    Closed,        // the other end closed the connection
    NotAPrinter,   // an answer came, but not as a receipt printer answers
    Unsupported,   // a printer answered, of another maker or model
};

// What happened, as a list of many printers leads with it: "no answer within 1 s", "closed the
// connection", "answered, but not as a printer"; "" for the others, whose messages say it.
std::string CheckFailureText(CheckFailure failure);

// A failure as a list of many printers gives it: what happened first, then what the check said
// (`said`, on one line); `said` alone when the failure has no text of its own.
std::string FailureSummary(CheckFailure failure, std::string said);

// Check Communication from configuring the link to "Printer is connected.": configures and opens
// the link, brings the printer into a known state and checks its version byte, maker and model.
// Replies are read as the link's kind has them read. On success the link stays open and the result
// is true; on every failure the user is told why and the link is closed again (or was never opened).
// `failure`, when given, is told what went wrong.
bool CheckCommunication(PrinterLink& link, const LinkSettings& settings, Pauser& pauser,
                        MessageSink& messages, CheckFailure* failure = nullptr);

// The conversation of Check Communication on a link that is open already.
bool CheckOpenLink(PrinterLink& link, Pauser& pauser, MessageSink& messages, CheckFailure* failure = nullptr);

// Sends only the real-time status query CmdRealTimeStatus (three bytes that print nothing) on an
// open link and waits for its reply, at most the link's receive limit: None when one byte of the
// reply's fixed form came; NoAnswer, Closed or NotAPrinter otherwise.
CheckFailure QueryRealTimeStatus(PrinterLink& link);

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
