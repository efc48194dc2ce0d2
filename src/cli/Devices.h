#pragma once

#include "CommandTable.h"
#include "link/LinkSettings.h"
#include "settings/MemorySwitchTable.h"
#include "settings/Profile.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell::cli {

// The link a device URI describes; a URI that cannot be used is refused with the reason.
std::optional<LinkSettings> DeviceSettings(const std::string& text, std::string& why);

// The supported USB printers attached, as the device URIs discover lists ("usb:K512:/dev/usb/lp0");
// the probe of each goes to `diagnostics` (none when null).
std::vector<std::string> AttachedPrinterUris(std::FILE* diagnostics);

// Gives back what earlier runs that were killed left held, and says which queues.
void RecoverLeftoverQueues(SystemPrinters& printers);

// Holds the print queues on the device off it while we use it, and tells which.
void HoldQueues(SystemPrinters& printers, PortTakeover& takeover, const LinkSettings& settings);

// Checks the printer a device URI names (`settings`, read from `uri`) and reads its memory switches
// whole, as `get` does (print queues on a shared port are held off it meanwhile). kOk,
// kPrinterFailed, or kBadUsage for a device that cannot be a printer.
int ReadPrinterTable(Invocation& in, const std::string& uri, const LinkSettings& settings,
                     MemorySwitchTable& table, ProfileSource* source);

} // namespace tarnwell::cli
