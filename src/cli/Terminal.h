#pragma once

#include <string>
#include <string_view>

namespace tarnwell::cli {

// Whether standard error is a terminal, and how many lines it shows (24 when it does not say).
bool ErrorIsTerminal();
int TerminalRows();

// A message's own text as the standard streams should be given it: a CR LF in it ends the line
// there as a line feed does (the text mode of Windows adds its own CR), so that no raw carriage
// return reaches a terminal or a log; any other control character but the line feed is escaped.
std::string ForStandardStream(std::string_view text);

} // namespace tarnwell::cli
