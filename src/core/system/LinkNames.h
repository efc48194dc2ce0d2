#pragma once

#include "link/LinkSettings.h"

#include <optional>
#include <string>

namespace tarnwell {

// What a device text of the command line names besides a device URI, on this platform. On
// Windows: a port name ("COM3", "\\.\COM12", "LPT1", also with the colon the spooler writes) or
// the name of an installed printer, whose port and settings the registry gives. Linux knows only
// device URIs, so nothing is named here.
// Nothing, with `why` empty: the text is none of these (it may be a device URI). Nothing, with
// `why` set: it names something that cannot be used, and `why` says what, for the user.
std::optional<LinkSettings> LinkForName(const std::string& text, std::string& why);

} // namespace tarnwell
