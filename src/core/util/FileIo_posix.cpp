#include "util/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwell {
namespace {

// Symbolic links followed on the way to one file, as the kernel allows.
constexpr int kMaxLinks = 40;

FileResult Fail(const std::string& path, int error) {
    if (path.empty()) return {false, "No file name was given."};
    return {false, path + ": " + std::strerror(error)};
}

FileResult NotAFile(const std::string& path, unsigned mode, const char* outcome) {
    return {false, path + " is " + FileTypeText(mode) + ", not a file; " + outcome + ".",
            FileResult::Problem::NotAFile};
}

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Where a path leads once the links on its way are followed: the folder its last name stands
// in, held open so that nothing renamed meanwhile moves the file elsewhere, and that name.
struct Place {
    Fd folder;
    std::string folderText; // the folder as the walk reached it, for messages ("" for ".")
    std::string name;       // never a symbolic link that could be followed
    bool exists = false;
    struct stat st {}; // what is at `name`, when it exists (not followed)
};

int OpenFolder(int at, const char* name) {
    return ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names of a path, in order; a path that ends in '/' names a folder, so "." stands last.
void AddNames(std::string_view path, std::deque<std::string>& names, bool front) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (path.size() > 1 && path.ends_with('/')) parts.emplace_back(".");
    names.insert(front ? names.begin() : names.end(), parts.begin(), parts.end());
}

// Why the link `name` in `folder` may not be followed; empty when it may.
std::string SharedFolderLinkProblem(int folder, const std::string& folderText, const std::string& linkText,
                                    const struct stat& link, const char* outcome) {
    struct stat dir {};
    if (::fstat(folder, &dir) != 0) return {};
    // Sticky (as /tmp is) or not: in a folder that everybody may write to, anybody's link may be there.
    const bool shared = (dir.st_mode & S_IWOTH) != 0;
    if (!shared || link.st_uid == ::geteuid() || link.st_uid == dir.st_uid) return {};
    return linkText + " is a symbolic link that another user (uid " + std::to_string(link.st_uid) +
           ") put in the shared folder " + (folderText.empty() ? "." : folderText) +
           "; it was not followed and " + outcome + ".";
}

// Walks `path` name by name as the kernel would, except that each symbolic link on the way, a
// folder's as well as the file's, is followed only as the shared-folder rule allows. `outcome`
// ends the sentence of a refusal ("nothing was written").
FileResult Walk(const std::string& path, const char* outcome, Place& place) {
    if (path.empty()) return Fail(path, ENOENT);
    std::deque<std::string> names;
    AddNames(path, names, false);
    const bool absolute = path.starts_with('/');
    place.folder.reset(OpenFolder(AT_FDCWD, absolute ? "/" : "."));
    if (!place.folder) return Fail(path, errno);
    place.folderText = absolute ? "/" : "";
    if (names.empty()) names.emplace_back("."); // "/" itself
    int links = 0;
    while (!names.empty()) {
        std::string name = std::move(names.front());
        names.pop_front();
        const bool last = names.empty();
        if (name == "." && !last) continue;
        const std::string here = Joined(place.folderText, name);
        struct stat st {};
        if (::fstatat(place.folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT && last) {
                place.name = std::move(name);
                place.exists = false;
                // A link of the system's own that names no path (/dev/stdin as a pipe: "pipe:[4711]")
                // still leads somewhere; what is there is said, never opened.
                if (links > 0 && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
                    place.exists = true;
                    place.st = st;
                }
                return {true, {}};
            }
            if (error == ENOENT) return {false, path + ": there is no folder " + here + "."};
            return Fail(path, error);
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return Fail(path, ELOOP);
            if (std::string problem =
                    SharedFolderLinkProblem(place.folder.get(), place.folderText, here, st, outcome);
                !problem.empty())
                return {false, problem};
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(place.folder.get(), name.c_str(), target, sizeof target - 1);
            if (n < 0) return Fail(path, errno);
            const std::string_view to(target, static_cast<size_t>(n));
            if (to.empty()) return Fail(path, ENOENT);
            AddNames(to, names, true);
            if (to.starts_with('/')) {
                place.folder.reset(OpenFolder(AT_FDCWD, "/"));
                if (!place.folder) return Fail(path, errno);
                place.folderText = "/";
            }
            if (names.empty()) names.emplace_back("."); // a link to "/"
            continue;
        }
        if (last) {
            place.name = std::move(name);
            place.exists = true;
            place.st = st;
            return {true, {}};
        }
        if (!S_ISDIR(st.st_mode))
            return {false, path + ": " + here + " is " + FileTypeText(st.st_mode) + ", not a folder."};
        Fd next(OpenFolder(place.folder.get(), name.c_str()));
        if (!next) return Fail(path, errno);
        place.folder = std::move(next);
        place.folderText = here;
    }
    return Fail(path, ENOENT);
}

// The temporary files of a save are named after the process that writes them, so that one left
// behind by a run that was killed before its rename can be told from one still being written.
constexpr char kTempPrefix[] = ".tarnwell-";
constexpr size_t kTempSuffixLength = 6;

// Removes this user's temporary files in `folder` whose process has ended.
void RemoveLeftoverTemps(int folder) {
    DIR* dir = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kTempPrefix)) continue;
        const std::string_view rest = name.substr(sizeof kTempPrefix - 1);
        const auto dash = rest.find('-');
        if (dash == std::string_view::npos || dash == 0 || rest.size() - dash - 1 != kTempSuffixLength)
            continue;
        long pid = 0;
        if (std::from_chars(rest.data(), rest.data() + dash, pid).ptr != rest.data() + dash || pid <= 0)
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string leftover(name);
        struct stat st {};
        if (::fstatat(folder, leftover.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(folder, leftover.c_str(), 0);
    }
    ::closedir(dir);
}

// Makes a new temporary file in `folder` for this process; -1 with errno when it cannot.
int MakeTemp(int folder, std::string& name) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        name = kTempPrefix + std::to_string(::getpid()) + "-";
        for (size_t i = 0; i < kTempSuffixLength; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        const int fd =
            ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

FileResult SaveTarget(const std::string& path, std::string& target) {
    target = path;
    Place place;
    if (FileResult r = Walk(path, "nothing was written", place); !r.ok) return r;
    if (place.exists && !S_ISREG(place.st.st_mode))
        return NotAFile(path, place.st.st_mode, "it was left as it is");
    target = Joined(place.folderText, place.name);
    return {true, {}};
}

FileResult WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    Place place;
    if (FileResult r = Walk(path, "nothing was written", place); !r.ok) return r;
    if (place.exists && !S_ISREG(place.st.st_mode))
        return NotAFile(path, place.st.st_mode, "it was left as it is");
    const int folder = place.folder.get();
    RemoveLeftoverTemps(folder);

    TempFileCleanup cleanup;
    std::string temp;
    Fd fd;
    int error = 0;
    cleanup.Make([&]() -> std::function<void()> {
        fd.reset(MakeTemp(folder, temp));
        error = errno;
        if (!fd) return {};
        return [folder, temp] { ::unlinkat(folder, temp.c_str(), 0); };
    });
    if (!fd) return Fail(path, error);

    // A file being replaced keeps its owner, group and permissions (the owner and group first:
    // changing them clears the set-id bits); a new file gets the usual ones.
    mode_t mode = 0666;
    if (place.exists) {
        const struct stat& old = place.st;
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

    auto failed = [&](int why) {
        cleanup.Finish([&] { return ::unlinkat(folder, temp.c_str(), 0); });
        return Fail(path, why);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) return failed(errno);
    const int renamed = cleanup.Finish([&] {
        if (::renameat(folder, temp.c_str(), folder, place.name.c_str()) == 0) return 0;
        const int why = errno;
        ::unlinkat(folder, temp.c_str(), 0);
        return why;
    });
    if (renamed != 0) return Fail(path, renamed);
    return {true, {}};
}

FileResult FileStream::Open(const std::string& path, uint64_t limit) {
    Begin(path, limit);
    fd_.reset();
    Place place;
    if (FileResult r = Walk(path, "nothing was read", place); !r.ok) return r;
    if (!place.exists) return Fail(path, ENOENT);
    if (!S_ISREG(place.st.st_mode)) return NotAFile(path, place.st.st_mode, "nothing was read");
    // Not even opened unless it is still the regular file it was a moment ago.
    fd_.reset(::openat(place.folder.get(), place.name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd_) return Fail(path, errno);
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return Fail(path, errno);
    if (!S_ISREG(st.st_mode)) {
        fd_.reset();
        return NotAFile(path, st.st_mode, "nothing was read");
    }
    return SizeKnown(static_cast<uint64_t>(st.st_size));
}

FileResult FileStream::OpenStandardInput(uint64_t limit) {
    Begin(kStandardInputText, limit);
    fd_.reset(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!fd_) return Fail(path_, errno);
    struct stat st {};
    if (::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
        return SizeKnown(static_cast<uint64_t>(st.st_size - std::max<off_t>(at, 0)));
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
