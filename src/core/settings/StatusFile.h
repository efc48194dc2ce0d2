#pragma once

#include "settings/MemorySwitchTable.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwell {

// A status file is a 292-byte image: eight records of nine signed 32-bit little-endian integers
// (one record per table slot) and the initialized flag. Only slots 1, 2, 7 and 8 are stored; the
// records of slots 3 to 6 are zeros and are never read back.
inline constexpr size_t kStatusFileSize = 292;
using StatusImage = std::array<uint8_t, kStatusFileSize>;

StatusImage MakeStatusImage(const MemorySwitchTable& table, int32_t initializedFlag);

// Loads up to 292 bytes (a shorter image reads as zeros past its end) into slots 1, 2, 7 and 8 and
// the flag; slots 3 to 6 are left as they are. The values are not checked.
void LoadStatusImage(const uint8_t* bytes, size_t size, MemorySwitchTable& table, int32_t& initializedFlag);

// What in an image could not have been written by this program: a length other than 292, a pin
// value other than 0, 1 and 2, a record of slots 3 to 6 or a record's unused first value that is
// not zero, a flag other than 0 and 1. Empty when the image is one the program writes.
std::string StatusImageProblem(const uint8_t* bytes, size_t size);

// The window's only format check: the last three characters of the file's name are exactly "sts".
bool HasStatusFileName(std::string_view path);

} // namespace tarnwell
