#include "util/FileIo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Folder {
    Folder() : path(fs::temp_directory_path() / ("tarnwell-io-" + std::to_string(::getpid()) + "-" + std::to_string(++n))) {
        fs::remove_all(path);
        fs::create_directories(path);
        std::ofstream(path / "old.sts", std::ios::binary) << "the old file";
    }
    ~Folder() {
        fs::permissions(path, fs::perms::owner_all);
        fs::remove_all(path);
    }
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(path), {})); }
    fs::path path;
    static inline int n = 0;
};

// Runs `body` in a child process and returns its exit status.
template <typename F>
int InChild(F body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(FileIo, ReplacesAFileWholeAndKeepsItsPermissions) {
    Folder f;
    fs::permissions(f.path / "old.sts", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::vector<uint8_t> bytes{'n', 'e', 'w'};
    ASSERT_TRUE(WriteFileWhole((f.path / "old.sts").string(), bytes).ok);
    EXPECT_EQ(Contents(f.path / "old.sts"), "new");
    EXPECT_EQ(fs::status(f.path / "old.sts").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(f.Entries(), 1u); // no temporary file left
    std::vector<uint8_t> back;
    ASSERT_TRUE(ReadFileBytes((f.path / "old.sts").string(), back, 2).ok);
    EXPECT_EQ(back, (std::vector<uint8_t>{'n', 'e'}));
}

TEST(FileIo, AFullDiskLeavesTheOldFile) {
    Folder f;
    const int status = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100}; // the disk fills after 100 bytes
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const FileResult r = WriteFileWhole((f.path / "old.sts").string(), std::vector<uint8_t>(5000, 'x'));
        return r.ok ? 1 : (r.reason.find("old.sts") != std::string::npos ? 0 : 2);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Contents(f.path / "old.sts"), "the old file");
    EXPECT_EQ(f.Entries(), 1u);
}

TEST(FileIo, AReadOnlyFolderLeavesTheOldFile) {
    Folder f;
    fs::permissions(f.path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const int status = InChild([&] {
        // Root may write anywhere; the write is tried as an ordinary user.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
        const FileResult r = WriteFileWhole((f.path / "old.sts").string(), {'n', 'e', 'w'});
        return r.ok ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Contents(f.path / "old.sts"), "the old file");
}

TEST(FileIo, AProgramThatDiesWhileWritingLeavesTheOldFile) {
    Folder f;
    const pid_t pid = ::fork();
    if (pid == 0) {
        WriteFileWhole((f.path / "old.sts").string(), std::vector<uint8_t>(size_t(1) << 28, 'x'));
        ::_exit(0);
    }
    // Wait until the new contents are on their way, then kill the writer.
    for (int i = 0; i < 500 && f.Entries() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(Contents(f.path / "old.sts"), "the old file");
}

TEST(FileIo, ReadingWhatIsNotThereOrNotAFileSaysWhy) {
    Folder f;
    std::vector<uint8_t> bytes{1, 2};
    const FileResult missing = ReadFileBytes((f.path / "none.sts").string(), bytes);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.reason.find("No such file"), std::string::npos);
    EXPECT_FALSE(ReadFileBytes(f.path.string(), bytes).ok);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2})); // untouched on failure
}

} // namespace
} // namespace tarnwell
