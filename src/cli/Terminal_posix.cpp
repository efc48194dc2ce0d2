#include "Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace tarnwell::cli {

bool ErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

int TerminalRows() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 24;
}

} // namespace tarnwell::cli
