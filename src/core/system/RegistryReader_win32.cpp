/*
 * Fetches a single registry value per query by opening its key, asking for the size, reading the
 * bytes and closing the key again. The calls go through a replaceable table that starts as a copy
 * of the system's own functions.
 */
#include "system/RegistryReader_win32.h"

namespace tarnwell::win32 {

const RegistryCalls& SystemRegistryCalls() {
    static const RegistryCalls calls{RegOpenKeyExA, RegQueryValueExA, RegCloseKey};
    return calls;
}

RegistryCalls& Registry() {
    static RegistryCalls calls = SystemRegistryCalls();
    return calls;
}

std::optional<RegistryValue> SystemRegistryReader::QueryValue(const std::string& keyPath,
                                                              const std::string& valueName) {
    HKEY key = nullptr;
    if (Registry().openKey(root_, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    std::optional<RegistryValue> value;
    // Without a buffer the call only reports the size, which the vector is then made to fit. A
    // missing value fails here, and the key is still closed below.
    if (Registry().queryValue(key, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        RegistryValue v;
        v.data.resize(size);
        // A value that grew between the two questions is not read: the answer is refused whole.
        if (Registry().queryValue(key, valueName.c_str(), nullptr, &type, v.data.data(), &size) ==
                ERROR_SUCCESS &&
            size <= v.data.size()) {
            v.data.resize(size);
            v.type = type;
            value = std::move(v);
        }
    }
    Registry().closeKey(key);
    return value;
}

} // namespace tarnwell::win32
