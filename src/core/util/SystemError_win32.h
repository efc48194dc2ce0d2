#pragma once

#include <string>

namespace tarnwell::win32 {

// The system's sentence for an error code of the platform (GetLastError, WSAGetLastError), without
// its line end; "error N" when the system has none.
std::string SystemErrorText(unsigned long error);

} // namespace tarnwell::win32
