#include "util/FileIo.h"

#include <cstdio>

namespace tarnwell {

FileResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit) {
    FileStream file;
    if (FileResult r = file.Open(path, limit); !r.ok) return r;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    // One block for the whole: a pipe or device of unknown size may fill it up to the limit, and
    // no larger copy is ever made on the way.
    bytes.reserve(static_cast<size_t>(file.size() > 0 ? file.size() : limit + sizeof chunk));
    for (;;) {
        size_t got = 0;
        if (FileResult r = file.Read(chunk, sizeof chunk, got); !r.ok) return r;
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    out = std::move(bytes);
    return {true, {}};
}

std::string SizeText(uint64_t bytes) {
    constexpr uint64_t kMiB = 1024 * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kMiB) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / kMiB);
        return text;
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace tarnwell
