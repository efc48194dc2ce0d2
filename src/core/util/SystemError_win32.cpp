/*
 * Asks Windows for an error's text and trims its end, falling back to the number.
 */
#include "util/SystemError_win32.h"

#include <windows.h>

namespace tarnwell::win32 {

std::string SystemErrorText(unsigned long error) {
    char text[512];
    // No arguments are passed, so inserts such as %1 must stay unexpanded. On failure n is 0,
    // which leads to the fallback below.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    if (s.empty()) s = "error " + std::to_string(error);
    return s;
}

} // namespace tarnwell::win32
