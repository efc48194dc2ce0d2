#pragma once
// A registry of the test's own: values kept by key and name, read as the program reads the
// system's.
#include "system/RegistrySettings.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell::testing {

class MapRegistry final : public RegistryReader {
  public:
    static constexpr uint32_t kText = 1;   // REG_SZ
    static constexpr uint32_t kNumber = 4; // REG_DWORD

    std::optional<RegistryValue> QueryValue(const std::string& key, const std::string& name) override {
        const auto it = values.find(key + "|" + name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    // A text value as the system stores it, with its ending zero.
    void Text(const std::string& key, const std::string& name, const std::string& text) {
        RegistryValue v{kText, std::vector<uint8_t>(text.begin(), text.end())};
        v.data.push_back(0);
        values[key + "|" + name] = v;
    }
    void Number(const std::string& key, const std::string& name, uint32_t n) {
        values[key + "|" + name] = {kNumber,
                                    {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}};
    }
    std::map<std::string, RegistryValue> values;
};

} // namespace tarnwell::testing
