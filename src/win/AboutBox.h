#pragma once

#include <windows.h>

namespace tarnwell::win {

// "About Tarnwell" (template 100): the icon, the version text and OK.
struct AboutBox {
    static void Run(HWND parent);
};

} // namespace tarnwell::win
