/*
 * Keeps the takeover's records with plain POSIX calls; removing files and making folders report no
 * failure.
 */
#include "system/RecordFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwell::records {

long ThisProcess() {
    return static_cast<long>(::getpid());
}

bool ProcessRuns(long pid) {
    // Signal 0 is not delivered, it only tests the id. EPERM means that the process exists but
    // belongs to another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::vector<std::string> FilesIn(const std::string& dir, std::string_view prefix) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    // A folder that does not exist yet simply has no records.
    if (!d) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.starts_with(prefix)) names.push_back(name);
    }
    ::closedir(d);
    return names;
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

void MakeFolders(const std::string& path) {
    // "/a/b" makes "/a", then "/a/b"; mkdir fails harmlessly on those that exist.
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
}

std::string DefaultDir() {
    // A variable that is set but empty counts as unset.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::string(state) + "/tarnwell";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/state/tarnwell";
    return "/tmp/tarnwell-" + std::to_string(::getuid());
}

} // namespace tarnwell::records
