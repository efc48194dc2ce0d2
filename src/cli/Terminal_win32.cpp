#include "Terminal.h"

#include <io.h>
#include <windows.h>

namespace tarnwell::cli {

bool ErrorIsTerminal() {
    return ::_isatty(2) != 0;
}

int TerminalRows() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return 24;
    // Both window edges are inclusive, hence the 1: top 0 and bottom 29 make 30 rows.
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return rows > 0 ? rows : 24;
}

} // namespace tarnwell::cli
