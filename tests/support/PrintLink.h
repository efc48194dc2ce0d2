#pragma once

// A link in a test's failure, as its device URI spells it.

#include "link/DeviceUri.h"

#include <ostream>

namespace tarnwell {

inline void PrintTo(const LinkSettings& link, std::ostream* out) {
    *out << (link.kind() ? UriFromSettings(link) : std::string("(no link)"));
}

} // namespace tarnwell
