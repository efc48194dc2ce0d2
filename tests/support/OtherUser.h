#pragma once

// Another local account's hand in a test's own folder: a shared folder such as /tmp, and symbolic
// links in it made by the account "nobody", as a second user of the machine would plant them.
// Only root can act as another account (the tests run as root in CI); elsewhere the tests that
// need it are left out.

#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarnwell::testing {

inline constexpr uid_t kOtherUser = 65534; // nobody
inline constexpr char kSetpriv[] = "/usr/bin/setpriv";

// Why this test cannot act as another account; empty when it can.
inline std::string WhyNoOtherUser() {
    if (::geteuid() != 0) return "another account's link takes root to make";
    if (::access(kSetpriv, X_OK) != 0) return "no setpriv to act as another account";
    return {};
}

// Makes `name` in `dir` a folder that everybody may write to and only owners may delete from, as
// /tmp is; `dir` (the test's own) becomes searchable by everybody so that the other account reaches it.
inline std::filesystem::path MakeSharedFolder(const std::filesystem::path& dir, const std::string& name) {
    ::chmod(dir.c_str(), 0755);
    const std::filesystem::path shared = dir / name;
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    return shared;
}

// Makes the symbolic link `link` to `target` as the account nobody. True when the link is there
// and belongs to that account.
inline bool LinkAsOtherUser(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::vector<std::string> args{kSetpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/ln",
                                  "-s",     target.string(),  link.string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    struct stat st {};
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && ::lstat(link.c_str(), &st) == 0 &&
           S_ISLNK(st.st_mode) && st.st_uid == kOtherUser;
}

// What a second user plants: in a shared folder "shared" of `dir`, a link "dirlink" of theirs to
// the folder "roots" of `dir` (root's, with a folder "sub" in it), and, outside the shared folder,
// the user's own link "mine" to that planted link. `planted` says whether it could be made.
struct PlantedFolderLink {
    explicit PlantedFolderLink(const std::filesystem::path& dir)
        : shared(MakeSharedFolder(dir, "shared")), roots(dir / "roots"), link(shared / "dirlink"),
          mine(dir / "mine") {
        std::filesystem::create_directories(roots / "sub");
        planted = LinkAsOtherUser(roots, link);
        std::filesystem::create_symlink(link, mine);
    }
    // The refusal of the planted link, up to how the sentence ends ("nothing was written.").
    std::string Refusal() const {
        return link.string() + " is a symbolic link that another user (uid 65534) put in the shared folder " +
               shared.string() + "; it was not followed and ";
    }

    std::filesystem::path shared, roots, link, mine;
    bool planted = false;
};

} // namespace tarnwell::testing
