#pragma once

#include "link/LinkSettings.h"
#include "system/RegistrySettings.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell::win32 {

// The port a text names ("COM3", "com3", "COM3:", "\\.\COM12", "LPT1"), as the link takes it;
// nothing when it names no port.
std::optional<LinkSettings> LinkForPortName(const std::string& text);

// The link of an installed printer as its registry entries describe it, the way the connection
// window preselects it: a COM or LPT port with the port's settings, the first USB printer the
// search finds for a printer on a USB port, or the network address and TCP port of a printer on
// a standard TCP/IP port. Nothing, with the reason in `why`, when there is no such printer or
// it prints where this program cannot go ("FILE:", no USB printer attached).
std::optional<LinkSettings> LinkForPrinter(RegistryReader& registry, const std::string& name,
                                           std::string& why,
                                           const std::function<std::vector<UsbLink>()>& findUsbPrinters);

} // namespace tarnwell::win32
