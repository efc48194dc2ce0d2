#include "util/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwell {
namespace {

FileResult Fail(const std::string& path, int error) {
    return {false, path + ": " + std::strerror(error)};
}

// Opens a file for reading without waiting on a pipe that has no writer yet; reads then block as usual.
int OpenForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

// Follows a chain of symbolic links to the path they end at (which need not exist yet).
bool FollowLinks(std::string& path, int& error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) {
            error = errno;
            return false;
        }
        const std::string to(target, static_cast<size_t>(n));
        path = to.starts_with('/') ? to : FolderOf(path) + to;
    }
    error = ELOOP;
    return false;
}

} // namespace

FileResult SaveTarget(const std::string& path, std::string& target) {
    target = path;
    int error = 0;
    if (!FollowLinks(target, error)) return Fail(path, error);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return {true, {}};
        return Fail(path, errno);
    }
    if (!S_ISREG(st.st_mode))
        return {false, path + " is " + FileTypeText(st.st_mode) + ", not a file; it was left as it is."};
    return {true, {}};
}

FileResult WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string target;
    if (FileResult r = SaveTarget(path, target); !r.ok) return r;
    std::string temp = FolderOf(target) + ".tarnwell-XXXXXX";
    Fd fd(::mkstemp(temp.data()));
    if (!fd) return Fail(path, errno);

    // Keep the permissions of a file being replaced; a new file gets the usual ones.
    struct stat old {};
    mode_t mode = 0666;
    if (::stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd.get(), mode);

    auto failed = [&](int error) {
        ::unlink(temp.c_str());
        return Fail(path, error);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) return failed(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return failed(errno);
    return {true, {}};
}

FileResult ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t limit) {
    Fd fd(OpenForReading(path));
    if (!fd) return Fail(path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(path, EISDIR);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    while (bytes.size() < limit) {
        const size_t want = std::min(sizeof chunk, limit - bytes.size());
        const ssize_t n = ::read(fd.get(), chunk, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(path, errno);
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    out = std::move(bytes);
    return {true, {}};
}

FileResult FileStream::Open(const std::string& path, uint64_t limit) {
    path_ = path;
    limit_ = limit;
    read_ = 0;
    size_ = 0;
    fd_.reset(OpenForReading(path));
    if (!fd_) return Fail(path, errno);
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return Fail(path, errno);
    if (S_ISDIR(st.st_mode)) return Fail(path, EISDIR);
    if (S_ISREG(st.st_mode)) {
        size_ = static_cast<uint64_t>(st.st_size);
        if (size_ > limit)
            return {false,
                    path + " is " + SizeText(size_) + ", more than the " + SizeText(limit) + " allowed."};
    }
    return {true, {}};
}

FileResult FileStream::Read(uint8_t* buffer, size_t size, size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(path_, errno);
        got = static_cast<size_t>(n);
        read_ += got;
        if (read_ > limit_) return {false, path_ + " holds more than the " + SizeText(limit_) + " allowed."};
        return {true, {}};
    }
}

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

const char* FileTypeText(unsigned mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "an unknown kind of file";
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
