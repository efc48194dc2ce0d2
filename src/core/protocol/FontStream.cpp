/*
 * Recognizes font streams by their first bytes and names the known ones. IsFontStream needs only
 * the signature, while IdentifyFontStream compares the size and a 16-byte head with the table, so
 * a stream can pass the first test and still get no name.
 */
#include "protocol/FontStream.h"

#include <algorithm>

namespace tarnwell {

bool IsFontStream(std::span<const uint8_t> bytes) {
    // The length is tested first because std::equal reads six bytes of the input whatever its
    // size.
    return bytes.size() >= FontStreamSignature.size() &&
           std::equal(FontStreamSignature.begin(), FontStreamSignature.end(), bytes.begin());
}

const std::array<KnownFontStream, 4>& KnownFontStreams() {
    static const std::array<KnownFontStream, 4> streams{{
        {141,
         1025807,
         {0x1C, 0x6C, 0x64, 0x73, 0x58, 0x06, 0xA7, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0xFF, 0x00}},
        {142,
         615695,
         {0x1C, 0x6C, 0x64, 0x73, 0x58, 0x06, 0x65, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0xFF, 0x00}},
        {143,
         843791,
         {0x1C, 0x6C, 0x64, 0x73, 0x58, 0x06, 0xE0, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0xFF, 0x00}},
        {144,
         615695,
         {0x1C, 0x6C, 0x64, 0x73, 0x58, 0x06, 0x65, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0xFF, 0x00}},
    }};
    return streams;
}

std::string IdentifyFontStream(uint64_t size, std::span<const uint8_t> head) {
    std::string names;
    for (const auto& known : KnownFontStreams()) {
        if (size != known.size || head.size() < known.head.size() ||
            !std::equal(known.head.begin(), known.head.end(), head.begin()))
            continue;
        // The loop goes on after a match, since entries 142 and 144 are equal in size and head and
        // both must be named.
        names += names.empty() ? std::to_string(known.id) : " or " + std::to_string(known.id);
    }
    return names;
}

} // namespace tarnwell
