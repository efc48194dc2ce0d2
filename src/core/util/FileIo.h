#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell {

// The largest command file the editor loads and `tarnwell-cli send --file` sends: far above any
// command sequence, and small enough that its hexadecimal text stays workable.
inline constexpr size_t kCommandFileLimit = 16u * 1024u * 1024u;

struct FileResult {
    bool ok = false;
    std::string reason; // why it failed, with the path, for the message's detail
};

// Writes the whole file or nothing: the bytes go to a temporary file in the same folder, which is
// flushed to disk and then renamed over the target, so an existing file is never left half-written.
FileResult WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads at most `limit` bytes from the start of a file.
FileResult ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t limit = SIZE_MAX);

} // namespace tarnwell
