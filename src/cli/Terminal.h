#pragma once

namespace tarnwell::cli {

// Whether standard error is a terminal, and how many lines it shows (24 when it does not say).
bool ErrorIsTerminal();
int TerminalRows();

} // namespace tarnwell::cli
