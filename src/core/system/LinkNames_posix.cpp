#include "system/LinkNames.h"

namespace tarnwell {

// Printers and ports are named here by their device URIs alone.
std::optional<LinkSettings> LinkForName(const std::string&, std::string&) {
    return std::nullopt;
}

} // namespace tarnwell
