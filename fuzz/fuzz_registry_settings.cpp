// The registry's serial settings texts and values, and an installed printer's entries read into
// the link they describe.

#include "system/RegistrySettings.h"

#include <string>

namespace {

// Every value the link is read from holds the fuzzer's bytes, with the type of the first.
struct FuzzRegistry final : tarnwell::RegistryReader {
    tarnwell::RegistryValue value;
    std::optional<tarnwell::RegistryValue> QueryValue(const std::string&, const std::string&) override {
        return value;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    const std::string text(reinterpret_cast<const char*>(data), size);
    LineSettings line;
    ApplySerialSettingsText(text, line);
    SplitDottedAddress(text);
    if (size > 0) {
        FuzzRegistry registry;
        registry.value = {static_cast<uint32_t>(data[0] % 8), std::vector<uint8_t>(data + 1, data + size)};
        RegistryString(registry.value);
        RegistryDword(registry.value);
        SystemPrinterFromRegistry(registry, "Printer");
        LinkForRegistryLaunch(text, registry);
    }
    return 0;
}
