#pragma once

#include "link/LinkSettings.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

// The link for the window's command line: a device URI, or the name of a system printer whose
// device URI `lookUp` gives, its kind always set: a serial line (with the options the URI gives
// over the start-up line; those it does not give or that are not understood are left), a
// parallel port, a USB printer, a network socket, and anything else as the network interface with
// no address and no TCP port. A printer that is not known, or a URI that cannot be read, gives the
// network interface with no address too; `problem` then tells the user why, and stays empty
// otherwise.
LinkSettings LinkForLaunch(std::string_view launchText,
                           const std::function<std::optional<std::string>(const std::string&)>& lookUp,
                           std::string* problem = nullptr);

} // namespace tarnwell
