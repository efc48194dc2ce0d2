// The registry's serial settings texts and values.

#include "system/RegistrySettings.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    const std::string text(reinterpret_cast<const char*>(data), size);
    LinkSettings link;
    ApplySerialSettingsText(text, link);
    if (size > 0) {
        // The first byte, modulo 8, fills the first field and the rest the data: 0x0C gives 4. An
        // input of one byte gives empty data.
        RegistryValue value{static_cast<uint32_t>(data[0] % 8), std::vector<uint8_t>(data + 1, data + size)};
        RegistryString(value);
        RegistryDword(value);
    }
    return 0;
}
