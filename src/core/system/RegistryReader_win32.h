#pragma once

#include "system/RegistrySettings.h"

#include <windows.h>

namespace tarnwell::win32 {

// The registry calls of the launch for a system printer, in one table so that a test can make
// them fail.
struct RegistryCalls {
    LSTATUS(WINAPI* openKey)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);
    LSTATUS(WINAPI* queryValue)(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
    LSTATUS(WINAPI* closeKey)(HKEY);
};
RegistryCalls& Registry();
const RegistryCalls& SystemRegistryCalls();

// Reads values below one root key (the machine's, unless told otherwise), read-only. Every
// failure is silent: the value is simply not there.
class SystemRegistryReader final : public RegistryReader {
  public:
    explicit SystemRegistryReader(HKEY root = HKEY_LOCAL_MACHINE) : root_(root) {}
    std::optional<RegistryValue> QueryValue(const std::string& keyPath,
                                            const std::string& valueName) override;

  private:
    HKEY root_;
};

} // namespace tarnwell::win32
