/*
 * Answers from the Windows console, and drops a carriage return only where a line feed follows it.
 */
#include "Terminal.h"

#include <io.h>
#include <windows.h>

namespace tarnwell::cli {

bool ErrorIsTerminal() { return ::_isatty(2) != 0; }

int TerminalRows() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return 24;
    // Both window edges are inclusive, hence the 1: top 0 and bottom 29 make 30 rows.
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return rows > 0 ? rows : 24;
}

std::string ForStandardStream(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

} // namespace tarnwell::cli
