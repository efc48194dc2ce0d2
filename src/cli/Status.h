#pragma once

#include "CommandTable.h"
#include "protocol/PrinterStatus.h"

#include <string>

namespace tarnwell::cli {

// status [--json] [--watch] [--check] [--near-end warning|critical] --device URI... [--devices FILE]:
// the printers and options, checked before any printer is touched.
int PrepareStatus(Invocation& in);
// Reads every printer's live status at once (or follows one with --watch) and shows it; the exit
// status says whether every printer is ready, or with --check is the monitoring state (0 to 3).
int RunStatus(Invocation& in, Printer*);

// One line of a monitoring check: "PRINTER CRITICAL - what | performance data".
std::string CheckLine(Readiness state, const std::string& text, const std::string& performance);

} // namespace tarnwell::cli
