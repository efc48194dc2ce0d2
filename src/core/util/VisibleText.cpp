#include "util/VisibleText.h"

#include <cstdint>
#include <cstdio>

namespace tarnwell {
namespace {

// The length of the UTF-8 sequence that starts at `at`, or 0 when it is not a whole, shortest-form
// sequence of a code point that may be shown (the C1 controls U+0080 to U+009F may not).
size_t Utf8Length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool c1 = code >= 0x80 && code <= 0x9F;
    if (overlong || surrogate || c1 || code > 0x10FFFF) return 0;
    return length;
}

void Escape(std::string& out, uint8_t c) {
    switch (c) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default: {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
    }
    }
}

// Appends `text` from `at` on, escaping as above, up to `limit` bytes of the input; returns where
// it stopped.
size_t Append(std::string& out, std::string_view text, size_t limit, bool keepLineFeeds) {
    size_t at = 0;
    while (at < text.size() && at < limit) {
        const auto c = static_cast<uint8_t>(text[at]);
        if (c < 0x80) {
            if ((c < 0x20 && !(keepLineFeeds && c == '\n')) || c == 0x7F)
                Escape(out, c);
            else
                out += static_cast<char>(c);
            ++at;
            continue;
        }
        const size_t length = Utf8Length(text, at);
        if (length == 0) {
            Escape(out, c);
            ++at;
        } else {
            if (at + length > limit) break; // not half a character at the cut
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return at;
}

} // namespace

std::string VisibleText(std::string_view text, size_t limit) {
    std::string out;
    const size_t stopped = Append(out, text, limit, false);
    if (stopped < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

std::string VisibleLines(std::string_view text) {
    std::string out;
    Append(out, text, text.size(), true);
    return out;
}

} // namespace tarnwell
