#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tarnwell {

// The first bytes of every font stream.
inline constexpr std::array<uint8_t, 6> FontStreamSignature{0x1C, 0x6C, 0x64, 0x73, 0x58, 0x06};

// The largest stream the printer's font memory takes; the streams the printers come with are
// about 0.6 to 1 MB.
inline constexpr uint64_t kFontStreamLimit = 4 * 1024 * 1024;

// Whether the bytes begin like a font stream of these printers.
bool IsFontStream(std::span<const uint8_t> bytes);

// A font stream of the printer that a file matches by size and first bytes.
struct KnownFontStream {
    int id;
    uint32_t size;
    std::array<uint8_t, 16> head;
};
const std::array<KnownFontStream, 4>& KnownFontStreams();

// "141", "143", or "142 or 144" (those two share size and first bytes); empty when none matches.
// `size` is the whole stream's, `head` at least its first 16 bytes.
std::string IdentifyFontStream(uint64_t size, std::span<const uint8_t> head);

} // namespace tarnwell
