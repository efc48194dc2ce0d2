// A profile of any content: read strictly, and when it is one, written back and read again the same.

#include "settings/Profile.h"
#include "util/Json.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonError error;
    const auto json = ParseJson(text, &error);
    if (!json && error.what.empty()) std::abort(); // a refusal always says why
    std::string why;
    const auto profile = ParseProfile(text, &why);
    if (profile && !json) std::abort();
    if (!profile) return 0;
    // Over a whole table, the profile's pins give a table whose full profile reads back the same.
    MemorySwitchTable table;
    table.SetAllPinsOff();
    ApplyPins(profile->pins, table);
    const auto again = ParseProfile(FullProfileText(table, profile->source));
    if (!again) std::abort();
    MemorySwitchTable other;
    for (const auto& [sw, pin] : AllPins())
        other.Pin(sw, pin) = PinOn;
    ApplyPins(again->pins, other);
    if (!(other == table)) std::abort();
    if (again->source.model != profile->source.model || again->source.firmware != profile->source.firmware)
        std::abort();
    return 0;
}
