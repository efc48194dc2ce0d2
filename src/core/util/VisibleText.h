#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwell {

// Text that came from outside (a printer's reply, a file, the command line, the system) as it is
// safe to show on a terminal or in a message: control characters are written as escapes ("\n",
// "\r", "\t", "\x1b"), and so are bytes that are not UTF-8 and the C1 controls, so nothing it holds
// can move the cursor, recolour or retitle a terminal, or start a line of its own. A text longer
// than `limit` bytes is cut there and ends with how long it was. A backslash stays as it is.
inline constexpr size_t kVisibleTextLimit = 256;
std::string VisibleText(std::string_view text, size_t limit = kVisibleTextLimit);

// The same for text the program composed itself around such parts, whose own line breaks stay:
// every control character but the line feed is escaped; nothing is cut.
std::string VisibleLines(std::string_view text);

} // namespace tarnwell
