/*
 * Checks that a save puts the new contents in place whole or leaves the earlier file as it was,
 * and that a read refuses what is missing, no file or too long. The tests work in a Folder of
 * their own that starts with old.sts and its known text, so Contents shows afterwards which
 * version survived and Entries shows whether a temporary file was left beside it. Conditions that
 * would cripple the test process itself, such as a file size limit, a dropped user id or a kill,
 * are set up in a forked child, and the parent does the checking.
 */
#include "util/FileIo.h"

#include "DeviceStandIn.h"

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

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// for a missing file too.
std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process id and the counter together make the name, such as tarnwell-io-4242-1, so test
// processes running side by side and two Folders in one process never share a directory.
struct Folder {
    Folder() : path(fs::temp_directory_path() / ("tarnwell-io-" + std::to_string(::getpid()) + "-" + std::to_string(++n))) {
        // Process ids come round again, so a directory left by an earlier run that died may carry
        // the same name; it is cleared first.
        fs::remove_all(path);
        fs::create_directories(path);
        std::ofstream(path / "old.sts", std::ios::binary) << "the old file";
    }
    ~Folder() {
        // A test may have taken away the write permission of the folder, without which its entries
        // cannot be removed, so it is given back before the removal.
        fs::permissions(path, fs::perms::owner_all);
        fs::remove_all(path);
    }
    // Counts direct entries only, and a link counts as itself; a new Folder gives 1.
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(path), {})); }
    fs::path path;
    static inline int n = 0;
};

// Runs `body` in a child process and returns its exit status.
template <typename F>
int InChild(F body) {
    const pid_t pid = ::fork();
    // _exit skips destructors and exit handlers; a normal exit could run the child's copies of the
    // parent's clean-up and write buffered test output twice.
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal is moved above 100, for example 109 for SIGKILL (9), so it cannot be taken
    // for the small codes the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(FileIo, ReplacesAFileWholeAndKeepsItsPermissions) {
    Folder f;
    // Mode 0640 differs from the 0644 a new file gets under the common umask of 022, so a save
    // that forgot to carry the mode over would show.
    fs::permissions(f.path / "old.sts", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::vector<uint8_t> bytes{'n', 'e', 'w'};
    ASSERT_TRUE(WriteFileWhole((f.path / "old.sts").string(), bytes).ok);
    EXPECT_EQ(Contents(f.path / "old.sts"), "new");
    EXPECT_EQ(fs::status(f.path / "old.sts").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(f.Entries(), 1u); // no temporary file left
    std::vector<uint8_t> back;
    // The limit of 2 cuts the three bytes of "new" to two and the read still succeeds, whereas
    // ReadWholeFile refuses a file over its limit.
    ASSERT_TRUE(ReadFileBytes((f.path / "old.sts").string(), back, 2).ok);
    EXPECT_EQ(back, (std::vector<uint8_t>{'n', 'e'}));
}

TEST(FileIo, AFullDiskLeavesTheOldFile) {
    Folder f;
    const int status = InChild([&] {
        // By default the signal for exceeding the size limit kills the process; once ignored, the
        // write fails with an error that WriteFileWhole can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100}; // the disk fills after 100 bytes
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const FileResult r = WriteFileWhole((f.path / "old.sts").string(), std::vector<uint8_t>(5000, 'x'));
        // Expectations that fail in the child would not reach the parent's test result, so the
        // exit status carries it: 0 for a refusal that names the file, 1 for a save that
        // succeeded, 2 for a reason without the name.
        return r.ok ? 1 : (r.reason.find("old.sts") != std::string::npos ? 0 : 2);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Contents(f.path / "old.sts"), "the old file");
    EXPECT_EQ(f.Entries(), 1u);
}

TEST(FileIo, AReadOnlyFolderLeavesTheOldFile) {
    Folder f;
    // Mode 0555 lets anybody list and enter the folder but create nothing in it. The bits for
    // others matter because the child may run as a user who does not own it.
    fs::permissions(f.path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Giving up root cannot be undone, so it happens in a child. The group goes first, since after
    // setuid the process may no longer change it; status 3 means the change of user failed.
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
    // Forked by hand because InChild waits for the child to end, while here the parent has to act
    // during the write.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // 256 MiB keep the writer busy long enough to be caught midway. The parent looks every 2
        // ms, at most 500 times, for a second entry in the folder, the sign that a temporary file
        // exists.
        WriteFileWhole((f.path / "old.sts").string(), std::vector<uint8_t>(size_t(1) << 28, 'x'));
        ::_exit(0);
    }
    // Wait until the new contents are on their way, then kill the writer.
    for (int i = 0; i < 500 && f.Entries() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Entries is not checked here, since a killed writer gets no chance to remove its temporary
    // file.
    EXPECT_EQ(Contents(f.path / "old.sts"), "the old file");
}

TEST(FileIo, ReadingWhatIsNotThereOrNotAFileSaysWhy) {
    Folder f;
    // Filled beforehand, so that a failed read which cleared or changed the buffer would be
    // noticed below.
    std::vector<uint8_t> bytes{1, 2};
    const FileResult missing = ReadFileBytes((f.path / "none.sts").string(), bytes);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.reason.find("No such file"), std::string::npos);
    EXPECT_FALSE(ReadFileBytes(f.path.string(), bytes).ok);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2})); // untouched on failure
}

// A saved file replaces only a regular file: the file a link points to is replaced (the link
// stays), and a device, a pipe or a folder is refused and left as it was.
TEST(FileIo, ASaveReplacesOnlyARegularFileAndFollowsLinks) {
    Folder f;
    const std::vector<uint8_t> bytes{'n', 'e', 'w'};

    // The relative target counts from the link's own folder, not from the working directory, so
    // the save has to resolve it that way.
    fs::create_symlink("old.sts", f.path / "link.sts");
    ASSERT_TRUE(WriteFileWhole((f.path / "link.sts").string(), bytes).ok);
    EXPECT_TRUE(fs::is_symlink(f.path / "link.sts"));
    EXPECT_EQ(Contents(f.path / "old.sts"), "new");

    // The target does not exist yet: the save must create it and leave the link in place.
    fs::create_symlink(f.path / "made-by-link.sts", f.path / "dangling.sts");
    ASSERT_TRUE(WriteFileWhole((f.path / "dangling.sts").string(), bytes).ok);
    EXPECT_TRUE(fs::is_symlink(f.path / "dangling.sts"));
    EXPECT_EQ(Contents(f.path / "made-by-link.sts"), "new");

    // Nobody reads from this pipe, so a plain open for writing would block the test; the refusal
    // has to come without one.
    ASSERT_EQ(::mkfifo((f.path / "pipe.sts").c_str(), 0600), 0);
    fs::create_directory(f.path / "folder.sts");
    std::vector<std::string> refused{"pipe.sts", "folder.sts"};
    // A null device of the test's own, directly and through a link.
    const fs::path null = f.path / "null";
    // Where the device cannot be made, the parts that depend on it are skipped and the pipe and
    // folder are still tested.
    const bool haveNull = testing::MakeCharacterDevice(null, testing::kNullDevice);
    if (haveNull) {
        fs::create_symlink(null, f.path / "null.sts");
        refused.push_back("null.sts");
    }
    struct stat nullBefore {};
    if (haveNull) {
        ASSERT_EQ(::stat(null.c_str(), &nullBefore), 0);
    }
    // Counted after the last entry is made: six, or eight with the device and its link. A
    // temporary file left by a refused save would raise it.
    const size_t entries = f.Entries();
    for (const std::string& name : refused) {
        const FileResult r = WriteFileWhole((f.path / name).string(), bytes);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_NE(r.reason.find("not a file"), std::string::npos) << r.reason;
        // The reason must hold the name as it was given, so for null.sts the link and not just its
        // target.
        EXPECT_NE(r.reason.find(name), std::string::npos) << r.reason;
    }
    if (haveNull) {
        const FileResult device = WriteFileWhole(null.string(), bytes);
        EXPECT_FALSE(device.ok);
        EXPECT_EQ(device.reason, null.string() + " is a character device, not a file; it was left as it is.");
    }
    EXPECT_EQ(f.Entries(), entries); // no temporary file left behind
    EXPECT_TRUE(fs::is_fifo(f.path / "pipe.sts"));
    EXPECT_TRUE(fs::is_directory(f.path / "folder.sts"));
    if (haveNull) {
        struct stat nullAfter {};
        ASSERT_EQ(::stat(null.c_str(), &nullAfter), 0);
        EXPECT_TRUE(S_ISCHR(nullAfter.st_mode));
        // The same device number and inode show that the node was neither replaced nor made anew.
        EXPECT_EQ(nullAfter.st_rdev, nullBefore.st_rdev);
        EXPECT_EQ(nullAfter.st_ino, nullBefore.st_ino);
    }
}

// A file larger than the limit is refused before it is read; a pipe once it brings more.
TEST(FileIo, AFileOverTheLimitIsRefusedUnread) {
    Folder f;
    const fs::path big = f.path / "big.bin";
    { std::ofstream(big, std::ios::binary) << std::string(1001, 'x'); }
    std::vector<uint8_t> out;
    // One byte over the limit is refused and leaves the output empty; with 1001 allowed below, the
    // same file is read, so the limit itself is included.
    const FileResult r = ReadWholeFile(big.string(), out, 1000);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, big.string() + " is 1001 bytes, more than the 1000 bytes allowed.");
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(ReadWholeFile(big.string(), out, 1001).ok);
    EXPECT_EQ(out.size(), 1001u);
    // A device that never ends (a zero device of the test's own) is read up to the limit only.
    const fs::path zero = f.path / "zero";
    // A device states no useful size in advance, so the excess shows only while reading, and the
    // reason says "holds more than" instead of giving a size.
    if (testing::MakeCharacterDevice(zero, testing::kZeroDevice)) {
        std::vector<uint8_t> zeros;
        const FileResult endless = ReadWholeFile(zero.string(), zeros, 100000);
        EXPECT_FALSE(endless.ok);
        EXPECT_EQ(endless.reason, zero.string() + " holds more than the 100000 bytes allowed.");
    }
    EXPECT_EQ(SizeText(16 * 1024 * 1024), "16 MiB");
}

} // namespace
} // namespace tarnwell
