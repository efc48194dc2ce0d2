#pragma once

#include <string>
#include <string_view>

namespace tarnwell::cli {

// Whether standard error is a terminal, and how many lines it shows (24 when it does not say).
bool ErrorIsTerminal();
int TerminalRows();

// A text as the standard streams should be given it: where they turn each line feed into CR LF
// themselves (the text mode of Windows), a CR LF of the text becomes a line feed, so that the line
// ends once and not in CR CR LF.
std::string ForStandardStream(std::string_view text);

} // namespace tarnwell::cli
