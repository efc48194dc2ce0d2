/*
 * Turns the settings table and the initialized flag into the image of a status file and back.
 * MakeStatusImage and LoadStatusImage use the same offsets, so one undoes the other for the stored
 * slots. StatusImageProblem judges raw bytes without touching a table, and HasStatusFileName looks
 * at the name alone.
 */
#include "settings/StatusFile.h"

#include <algorithm>

namespace tarnwell {
namespace {

constexpr std::array<int, 4> kStoredSlots{1, 2, 7, 8};
constexpr size_t kRecordSize = 36;
// Eight records of 36 bytes come first, so the flag starts at 8 * 36 = 288 and fills the last four
// bytes.
constexpr size_t kFlagOffset = 288;

// Shifting the unsigned value fixes the byte order on every machine: 258 is written as 2, 1, 0, 0.
void PutInt(uint8_t* at, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetInt(const uint8_t* at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

} // namespace

StatusImage MakeStatusImage(const MemorySwitchTable& table, int32_t initializedFlag) {
    StatusImage image{};
    for (int slot : kStoredSlots) {
        const auto& pins = table.Slot(slot);
        // Slot 7 starts at 6 * 36 = 216, so its pin 3 lies at 216 + 12 = 228.
        for (size_t i = 0; i < pins.size(); ++i)
            PutInt(image.data() + (slot - 1) * kRecordSize + 4 * i, pins[i]);
    }
    PutInt(image.data() + kFlagOffset, initializedFlag);
    return image;
}

void LoadStatusImage(const uint8_t* bytes, size_t size, MemorySwitchTable& table, int32_t& initializedFlag) {
    StatusImage image{};
    // The zeroed copy keeps the reads below in bounds: null or short input gives zeros, and bytes
    // past the image are dropped.
    if (bytes) std::copy_n(bytes, std::min(size, image.size()), image.begin());
    for (int slot : kStoredSlots) {
        auto& pins = table.Slot(slot);
        for (size_t i = 0; i < pins.size(); ++i)
            pins[i] = GetInt(image.data() + (slot - 1) * kRecordSize + 4 * i);
    }
    initializedFlag = GetInt(image.data() + kFlagOffset);
}

std::string StatusImageProblem(const uint8_t* bytes, size_t size) {
    // Must come first, as the reads below rely on the full length.
    if (size != kStatusFileSize)
        return "it is " + std::to_string(size) + " bytes long; a status file is " +
               std::to_string(kStatusFileSize) + ".";
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const bool stored = std::find(kStoredSlots.begin(), kStoredSlots.end(), slot) != kStoredSlots.end();
        for (size_t i = 0; i < std::tuple_size_v<SwitchPins>; ++i) {
            const int32_t v = GetInt(bytes + (slot - 1) * kRecordSize + 4 * i);
            const bool fits = stored && i > 0 ? v >= 0 && v <= 2 : v == 0;
            if (fits) continue;
            const std::string where =
                "memory switch " + std::to_string(MemorySwitchNumbers[static_cast<size_t>(slot - 1)]);
            if (!stored) return "the record of " + where + " is not empty, which this program never writes.";
            if (i == 0) return "the unused first value of " + where + " is " + std::to_string(v) + ", not 0.";
            return where + ", pin " + std::to_string(i) + " holds " + std::to_string(v) +
                   ", a value this program never writes.";
        }
    }
    if (const int32_t flag = GetInt(bytes + kFlagOffset); flag != 0 && flag != 1)
        return "its initialized flag is " + std::to_string(flag) + ", not 0 or 1.";
    return {};
}

// No dot is required: "sts" alone passes, "a.STS" does not. The directory is cut off first, so
// "s/ts" fails with its two-character name.
bool HasStatusFileName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.size() >= 3 && name.substr(name.size() - 3) == "sts";
}

} // namespace tarnwell
