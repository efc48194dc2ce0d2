#include "util/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwell {
namespace {

FileResult Fail(const std::string& path, int error) {
    if (path.empty()) return {false, "No file name was given."};
    return {false, path + ": " + std::strerror(error)};
}

// Opens a file for reading; reads block as usual. A device is opened without waiting on it; a
// named pipe is read as a pipe is, from its writer, who may come later (Ctrl+C ends the wait).
int OpenForReading(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        // Until a writer opens it, a named pipe reads as empty: wait until one has written or
        // come and gone. (The pipe stays open meanwhile, so nothing a writer sent is lost.)
        pollfd ready{fd, POLLIN, 0};
        while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
        }
    }
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

// A symbolic link in a folder that everybody may write to and only owners may delete from (/tmp)
// is followed only when it belongs to this user or to the folder's owner: anybody else could have
// put it there to make this program, perhaps run as root, replace a file of their choosing. This is
// what the kernel's protected-symlinks setting does where it is on; not every system has it on.
std::string SharedFolderLinkProblem(const std::string& path, const struct stat& link) {
    const std::string folder = FolderOf(path);
    struct stat dir {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return {};
    const bool shared = (dir.st_mode & S_IWOTH) != 0 && (dir.st_mode & S_ISVTX) != 0;
    if (!shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid) return {};
    return path + " is a symbolic link that another user (uid " + std::to_string(link.st_uid) +
           ") put in the shared folder " + (folder.empty() ? "." : folder) +
           "; it was not followed and nothing was written.";
}

// The temporary files of a save are named after the process that writes them, so that one left
// behind by a run that was killed before its rename can be told from one still being written.
constexpr char kTempPrefix[] = ".tarnwell-";

std::string TempPattern(const std::string& folder) {
    return folder + kTempPrefix + std::to_string(::getpid()) + "-XXXXXX";
}

// Removes this user's temporary files in `folder` whose process has ended.
void RemoveLeftoverTemps(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kTempPrefix)) continue;
        const std::string_view rest = name.substr(sizeof kTempPrefix - 1);
        const auto dash = rest.find('-');
        if (dash == std::string_view::npos || dash == 0 || rest.size() - dash - 1 != 6) continue;
        long pid = 0;
        if (std::from_chars(rest.data(), rest.data() + dash, pid).ptr != rest.data() + dash || pid <= 0) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// Follows a chain of symbolic links to the path they end at (which need not exist yet).
FileResult FollowLinks(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {true, {}};
        if (std::string problem = SharedFolderLinkProblem(path, st); !problem.empty()) return {false, problem};
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) return Fail(path, errno);
        const std::string to(target, static_cast<size_t>(n));
        path = to.starts_with('/') ? to : FolderOf(path) + to;
    }
    return Fail(path, ELOOP);
}

} // namespace

FileResult SaveTarget(const std::string& path, std::string& target) {
    target = path;
    if (path.empty()) return Fail(path, ENOENT);
    if (FileResult r = FollowLinks(target); !r.ok) return r;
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
    RemoveLeftoverTemps(FolderOf(target));
    std::string temp = TempPattern(FolderOf(target));
    Fd fd(::mkstemp(temp.data()));
    if (!fd) return Fail(path, errno);

    // A file being replaced keeps its owner, group and permissions (the owner and group first:
    // changing them clears the set-id bits); a new file gets the usual ones.
    struct stat old {};
    mode_t mode = 0666;
    if (::stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
        // As far as this user may: root gives the file back to its owner and group.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
        }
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

FileResult FileStream::Open(const std::string& path, uint64_t limit) {
    Begin(path, limit);
    fd_.reset(OpenForReading(path));
    if (!fd_) return Fail(path, errno);
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return Fail(path, errno);
    if (S_ISDIR(st.st_mode)) return Fail(path, EISDIR);
    if (S_ISREG(st.st_mode)) return SizeKnown(static_cast<uint64_t>(st.st_size));
    return {true, {}};
}

FileResult FileStream::Read(uint8_t* buffer, size_t size, size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(path_, errno);
        got = static_cast<size_t>(n);
        return Counted(got);
    }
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

} // namespace tarnwell
