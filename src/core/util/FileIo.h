#pragma once

#include "util/Fd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell {

struct FileResult {
    bool ok = false;
    std::string reason; // why it failed, with the path, for the message's detail
};

// Where a file the user saves may go: a regular file, or a name where nothing is yet. A symbolic
// link counts as the file it points to, which is what gets replaced. A device, a folder or any
// other special file is refused, and nothing is written to it. On success `target` is the path
// to write.
FileResult SaveTarget(const std::string& path, std::string& target);

// Writes the whole file or nothing: the bytes go to a temporary file in the same folder, which is
// flushed to disk and then renamed over the target (see SaveTarget), so an existing file is never
// left half-written.
FileResult WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads at most `limit` bytes from the start of a file.
FileResult ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t limit = SIZE_MAX);

// Reads a whole file that may not be larger than `limit`; a larger one is refused before its
// bytes are read (or, for a pipe or device, once more than `limit` bytes came).
FileResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit);

// A file read in parts, for sending one that is too large to be held whole.
class FileStream {
public:
    // Opens a file of at most `limit` bytes; a folder or a larger regular file is refused.
    FileResult Open(const std::string& path, uint64_t limit);
    // Reads up to `size` bytes; 0 at the end. Fails once more than the limit came (a pipe or device).
    FileResult Read(uint8_t* buffer, size_t size, size_t& got);
    // Reads what is left, up to the limit, onto the end of `out`.
    FileResult ReadRest(std::vector<uint8_t>& out);
    // The size of a regular file; 0 for a pipe or device.
    uint64_t size() const { return size_; }

private:
    // Starts over for `path`: nothing read yet, the size unknown.
    void Begin(const std::string& path, uint64_t limit);
    // A regular file of `size` bytes: refused when larger than the limit.
    FileResult SizeKnown(uint64_t size);
    // Counts `got` bytes read: fails once more than the limit came.
    FileResult Counted(size_t got);

    Fd fd_;
    std::string path_;
    uint64_t size_ = 0;
    uint64_t limit_ = 0;
    uint64_t read_ = 0;
};

// What kind of file a stat mode stands for, as a sentence says it: "a regular file", "a folder",
// "a character device", "a block device", "a pipe", "a socket", "a symbolic link".
const char* FileTypeText(unsigned mode);

// Size in bytes as people write it: "16 MiB", "4 MiB", "300 bytes".
std::string SizeText(uint64_t bytes);

} // namespace tarnwell
