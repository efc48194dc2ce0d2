/*
 * Reads files and standard input whole or up to a cap, keeps the byte counts of a FileStream, and
 * holds the removal step of a temporary file. The readers here open a stream, whose opening calls
 * Begin and, where the size is known, SizeKnown; each successful Read then passes through Counted.
 * So a limit is checked before reading when it can be, and again as bytes arrive. Bytes gather in
 * a local vector that is moved out at the end, which leaves the caller's vector untouched on
 * failure.
 */
#include "util/FileIo.h"

#include "util/ExitCleanup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace tarnwell {

namespace {

// Reads the whole of a stream that `opened` says was opened.
FileResult ReadOpened(FileStream& stream, const FileResult& opened, std::vector<uint8_t>& out) {
    if (!opened.ok) return opened;
    std::vector<uint8_t> bytes;
    if (FileResult r = stream.ReadRest(bytes); !r.ok) return r;
    out = std::move(bytes);
    return {true, {}};
}

} // namespace

FileResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit) {
    FileStream file;
    return ReadOpened(file, file.Open(path, limit), out);
}

FileResult ReadWholeStandardInput(std::vector<uint8_t>& out, uint64_t limit) {
    FileStream input;
    return ReadOpened(input, input.OpenStandardInput(limit), out);
}

FileResult ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    FileStream file;
    // Here `limit` cuts the file short and refuses nothing, so the stream itself opens with no
    // real limit. With a limit of 100000, the loop asks for 65536 bytes, then at most 34464.
    if (FileResult r = file.Open(path, UINT64_MAX); !r.ok) return r;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    while (bytes.size() < limit) {
        size_t got = 0;
        if (FileResult r = file.Read(chunk, std::min(sizeof chunk, limit - bytes.size()), got); !r.ok)
            return r;
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    out = std::move(bytes);
    return {true, {}};
}

void FileStream::Begin(const std::string& path, uint64_t limit) {
    path_ = path;
    limit_ = limit;
    read_ = 0;
    size_ = 0;
}

FileResult FileStream::SizeKnown(uint64_t size) {
    size_ = size;
    if (size_ > limit_)
        return {false, path_ + " is " + SizeText(size_) + ", more than the " + SizeText(limit_) + " allowed.",
                FileResult::Problem::TooLarge};
    return {true, {}};
}

FileResult FileStream::Counted(size_t got) {
    read_ += got;
    // Exactly `limit_` bytes still pass. This also catches a file that grew after SizeKnown
    // accepted it.
    if (read_ > limit_)
        return {false, path_ + " holds more than the " + SizeText(limit_) + " allowed.",
                FileResult::Problem::TooLarge};
    return {true, {}};
}

FileResult FileStream::ReadRest(std::vector<uint8_t>& out) {
    uint8_t chunk[65536];
    // One block for the whole: a pipe or device of unknown size may fill it up to the limit, and
    // no larger copy is ever made on the way.
    out.reserve(out.size() + static_cast<size_t>(size_ > 0 ? size_ : limit_ + sizeof chunk));
    for (;;) {
        size_t got = 0;
        if (FileResult r = Read(chunk, sizeof chunk, got); !r.ok) return r;
        if (got == 0) return {true, {}};
        out.insert(out.end(), chunk, chunk + got);
    }
}

TempFileCleanup::TempFileCleanup() : id_(ExitCleanup::Add([this] { RemoveNow(); })) {}

TempFileCleanup::~TempFileCleanup() {
    ExitCleanup::Remove(id_);
}

void TempFileCleanup::RemoveNow() {
    std::lock_guard guard(lock_);
    if (remove_) remove_();
    // Emptied so that a second call finds nothing to remove.
    remove_ = nullptr;
}

bool TempFileCleanup::Make(const std::function<std::function<void()>()>& make) {
    std::lock_guard guard(lock_);
    remove_ = make();
    return static_cast<bool>(remove_);
}

std::string SizeText(uint64_t bytes) {
    constexpr uint64_t kMiB = 1024 * 1024;
    // 16777216 gives "16 MiB", 1572864 gives "1.5 MiB", and 524288, below one MiB, gives "524288
    // bytes".
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kMiB) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / kMiB);
        return text;
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace tarnwell
