#pragma once

#include "util/Fd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tarnwell {

struct FileResult {
    // What kept the file from being read or written, for a caller that answers some apart.
    enum class Problem {
        None,
        NotAFile, // a folder, a device, a pipe or another special file
        TooLarge, // more than the limit the reader was given
        Other,
    };
    bool ok = false;
    std::string reason; // why it failed, with the path, for the message's detail
    Problem problem = ok ? Problem::None : Problem::Other;
};

// Symbolic links on the way to a file, whether to a folder or to the file itself, are followed one
// by one; one that lies in a folder that everybody may write to and only owners may delete from
// (/tmp) is followed only when it belongs to this user or to the folder's owner. Anybody else could
// have put it there to make this program, perhaps run as root, replace or read a file of their
// choosing. (The kernel's protected-symlinks setting does this for the last link only, and not
// every system has it on.) A folder missing on the way is said before anything else is done.

// Where a file the user saves may go: a regular file, or a name where nothing is yet in a folder
// that is there. A symbolic link counts as the file it points to, which is what gets replaced. A
// device, a folder or any other special file is refused, and nothing is written to it. On success
// `target` is the path to write.
FileResult SaveTarget(const std::string& path, std::string& target);

// Writes the whole file or nothing: the bytes go to a temporary file in the same folder, which is
// flushed to disk and then renamed over the target (see SaveTarget), so an existing file is never
// left half-written. A program told to end meanwhile removes the temporary file before it ends.
FileResult WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes);

// Reading takes regular files only: a folder, a pipe or a device is refused before anything is
// read from it (a named pipe would wait for a writer for ever, a device may never end). Standard
// input is read only where the caller asks for it by name (an option's "-").

// Reads at most `limit` bytes from the start of a file.
FileResult ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t limit = SIZE_MAX);

// Reads a whole file that may not be larger than `limit`; a larger one is refused before its
// bytes are read.
FileResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit);

// Reads all of standard input, refused once more than `limit` bytes came.
FileResult ReadWholeStandardInput(std::vector<uint8_t>& out, uint64_t limit);

// How messages name standard input.
inline constexpr char kStandardInputText[] = "standard input";

// A file read in parts, for sending one that is too large to be held whole.
class FileStream {
  public:
    // Opens a regular file of at most `limit` bytes; anything else, or a larger file, is refused.
    FileResult Open(const std::string& path, uint64_t limit);
    // Takes standard input (a copy of its descriptor), which may bring at most `limit` bytes.
    FileResult OpenStandardInput(uint64_t limit);
    // Reads up to `size` bytes; 0 at the end. Fails once more than the limit came (standard input).
    FileResult Read(uint8_t* buffer, size_t size, size_t& got);
    // Reads what is left, up to the limit, onto the end of `out`.
    FileResult ReadRest(std::vector<uint8_t>& out);
    // The size of a regular file; 0 for standard input that is not one.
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

// A temporary file that a termination request removes before the program ends, so that Ctrl+C
// during a save leaves nothing behind. The file is made, and later renamed or removed, under a lock
// that the removal takes too: it never runs between the file's making and its being recorded.
class TempFileCleanup {
  public:
    TempFileCleanup();
    ~TempFileCleanup();
    TempFileCleanup(const TempFileCleanup&) = delete;
    TempFileCleanup& operator=(const TempFileCleanup&) = delete;

    // Runs `make`, which makes the file and returns how to remove it (empty when it made none).
    // False when it made none.
    bool Make(const std::function<std::function<void()>()>& make);
    // Runs `finish` (the rename, or the removal after a failure); from then on there is nothing
    // to remove.
    template <typename F> auto Finish(F finish) {
        std::lock_guard guard(lock_);
        remove_ = nullptr;
        return finish();
    }

  private:
    void RemoveNow();

    std::mutex lock_;
    std::function<void()> remove_;
    int id_ = 0;
};

// What kind of file a stat mode stands for, as a sentence says it: "a regular file", "a folder",
// "a character device", "a block device", "a pipe", "a socket", "a symbolic link".
const char* FileTypeText(unsigned mode);

// Size in bytes as people write it: "16 MiB", "4 MiB", "300 bytes".
std::string SizeText(uint64_t bytes);

} // namespace tarnwell
