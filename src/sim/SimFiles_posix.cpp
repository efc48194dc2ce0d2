#include "SimFiles.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qtxsim {
namespace {

std::string Reason(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// Only regular files are written: a device or a pipe named by mistake is left alone.
bool IsRegular(int fd, const std::string& path, std::string& error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = Reason(path, errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

// Follows symbolic links to the file they name, so that the file is replaced and the link stays.
// A link in a folder that everybody may write to and only owners may delete from (/tmp) is followed
// only when it belongs to this user or to the folder's owner: anybody else could have put it there
// to have a file of their choosing replaced.
bool FollowLinks(std::string& path, std::string& error) {
    const std::string given = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
        const std::string folder = FolderOf(path);
        struct stat dir {};
        if (::stat(folder.empty() ? "." : folder.c_str(), &dir) == 0 && (dir.st_mode & S_IWOTH) &&
            link.st_uid != ::geteuid() && link.st_uid != dir.st_uid) {
            error = path + ": a symbolic link that another user put in a shared folder; not followed";
            return false;
        }
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) {
            error = Reason(path, errno);
            return false;
        }
        const std::string to(target, static_cast<size_t>(n));
        path = to.starts_with('/') ? to : folder + to;
    }
    error = Reason(given, ELOOP);
    return false;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool ReadWholeFile(const std::string& path, std::string& text, bool& exists, std::string& error) {
    exists = false;
    // The state is written back where it was read: the same links are refused before the first read.
    if (std::string target = path; !FollowLinks(target, error)) {
        exists = true;
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        exists = true;
        error = Reason(path, errno);
        return false;
    }
    exists = true;
    bool ok = IsRegular(fd, path, error);
    char buf[4096];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = Reason(path, errno);
            ok = false;
        }
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

bool ReplaceFile(const std::string& path, const std::string& text, std::string& error) {
    std::string target = path;
    if (!FollowLinks(target, error)) return false;
    struct stat st {};
    const bool replacing = ::stat(target.c_str(), &st) == 0;
    if (replacing && !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    const std::string temp = target + ".tmp";
    ::unlink(temp.c_str()); // left by a run that was killed while writing
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = Reason(temp, errno);
        return false;
    }
    if (replacing) {
        // The file keeps its owner, group and permissions, as far as this user may give them.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        }
        ::fchmod(fd, st.st_mode & 07777);
    }
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        error = Reason(temp, written ? errno : writeError);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = Reason(path, errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::FILE* OpenForAppend(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        error = Reason(path, errno);
        return nullptr;
    }
    if (!IsRegular(fd, path, error)) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    std::FILE* f = ::fdopen(fd, "a");
    if (!f) {
        error = Reason(path, errno);
        ::close(fd);
    }
    return f;
}

std::FILE* CreateNewFile(const std::string& path, bool& taken, std::string& error) {
    taken = false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        taken = errno == EEXIST;
        error = Reason(path, errno);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "w");
    if (!f) {
        error = Reason(path, errno);
        ::close(fd);
    }
    return f;
}

bool IsWritableDirectory(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = Reason(path, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = path + ": not a directory";
        return false;
    }
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
        error = Reason(path, errno);
        return false;
    }
    return true;
}

namespace {
std::atomic<bool>* stopFlag = nullptr;
void OnSignal(int) {
    if (stopFlag) stopFlag->store(true);
}
} // namespace

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// A converter, closed at exit.
struct OpenConverter {
    iconv_t cd = kNoConverter;
    OpenConverter() = default;
    OpenConverter(const OpenConverter&) = delete;
    OpenConverter& operator=(const OpenConverter&) = delete;
    ~OpenConverter() {
        if (cd != kNoConverter) ::iconv_close(cd);
    }
};

// A converter per page, opened on first use and kept: opening one costs far more than a character.
iconv_t Converter(const char* iconvName) {
    static std::mutex lock;
    static std::map<std::string, OpenConverter> open;
    std::lock_guard<std::mutex> hold(lock);
    auto [it, added] = open.try_emplace(iconvName);
    if (added) it->second.cd = ::iconv_open("UTF-32LE", iconvName);
    return it->second.cd;
}

} // namespace

char32_t SystemCodePageChar(const char* iconvName, unsigned, const uint8_t* bytes, size_t count) {
    const iconv_t cd = Converter(iconvName);
    if (cd == kNoConverter || count == 0 || count > 4) return 0;
    static std::mutex lock; // a converter keeps state between calls
    std::lock_guard<std::mutex> hold(lock);
    char in[4] = {};
    std::memcpy(in, bytes, count);
    unsigned char out[16] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inLeft = count, outLeft = sizeof out;
    const size_t done = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // A converter that combines marks holds the last character back until it is flushed.
    const bool flushed =
        done != static_cast<size_t>(-1) && ::iconv(cd, nullptr, nullptr, &outp, &outLeft) == 0;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The bytes in, one character out, or none.
    if (!flushed || inLeft != 0 || sizeof out - outLeft != 4) return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
}

void StopWhenAsked(std::atomic<bool>& stop) {
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    stopFlag = &stop;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal); // the open receipt is written before the end, as for the others
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace qtxsim
