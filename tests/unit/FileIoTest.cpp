#include "util/FileIo.h"

#include "util/ExitCleanup.h"

#include "DeviceStandIn.h"
#include "OtherUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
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

struct Folder {
    Folder()
        : path(fs::temp_directory_path() /
               ("tarnwell-io-" + std::to_string(::getpid()) + "-" + std::to_string(++n))) {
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
template <typename F> int InChild(F body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(FileIo, ReplacesAFileWholeAndKeepsItsPermissions) {
    Folder f;
    fs::permissions(f.path / "old.sts",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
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
    const pid_t pid = ::fork();
    if (pid == 0) {
        WriteFileWhole((f.path / "old.sts").string(), std::vector<uint8_t>(size_t(1) << 28, 'x'));
        ::_exit(0);
    }
    // Wait until the new contents are on their way, then kill the writer.
    for (int i = 0; i < 500 && f.Entries() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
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
    const FileResult r = ReadWholeFile(big.string(), out, 1000);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, big.string() + " is 1001 bytes, more than the 1000 bytes allowed.");
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(ReadWholeFile(big.string(), out, 1001).ok);
    EXPECT_EQ(out.size(), 1001u);
    // A device that never ends (a zero device of the test's own) is not read at all; as standard
    // input, where a caller asks for that, it is read up to the limit only.
    const fs::path zero = f.path / "zero";
    if (testing::MakeCharacterDevice(zero, testing::kZeroDevice)) {
        std::vector<uint8_t> zeros;
        const FileResult endless = ReadWholeFile(zero.string(), zeros, 100000);
        EXPECT_FALSE(endless.ok);
        EXPECT_EQ(endless.reason, zero.string() + " is a character device, not a file; nothing was read.");
        EXPECT_EQ(endless.problem, FileResult::Problem::NotAFile);
        const int status = InChild([&] {
            const int fd = ::open(zero.c_str(), O_RDONLY);
            if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) return 3;
            const FileResult r = ReadWholeStandardInput(zeros, 100000);
            return !r.ok && r.reason == "standard input holds more than the 100000 bytes allowed." ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(SizeText(16 * 1024 * 1024), "16 MiB");
}

// A pipe, a folder or a device is refused at once, before anything is read: a named pipe would
// wait for a writer for ever. Standard input is read when a caller asks for it.
TEST(FileIo, ReadingTakesRegularFilesOnlyAndNeverWaits) {
    Folder f;
    ASSERT_EQ(::mkfifo((f.path / "pipe").c_str(), 0600), 0);
    fs::create_symlink(f.path / "pipe", f.path / "pipe-link.sts");
    fs::create_directory(f.path / "folder.sts");
    struct Case {
        std::string name;
        const char* is;
    };
    std::vector<Case> cases{{"pipe", "a pipe"}, {"pipe-link.sts", "a pipe"}, {"folder.sts", "a folder"}};
    if (testing::MakeCharacterDevice(f.path / "null", testing::kNullDevice))
        cases.push_back({"null", "a character device"});
    for (const Case& c : cases) {
        const std::string path = (f.path / c.name).string();
        const std::string says = path + " is " + c.is + ", not a file; nothing was read.";
        // In a child, so that a read that waits ends the child and fails, not the whole run.
        const int status = InChild([&] {
            ::alarm(10);
            std::vector<uint8_t> bytes{7};
            FileStream stream;
            const FileResult whole = ReadWholeFile(path, bytes, 1000);
            const FileResult start = ReadFileBytes(path, bytes, 10);
            const FileResult opened = stream.Open(path, 1000);
            for (const FileResult& r : {whole, start, opened})
                if (r.ok || r.reason != says || r.problem != FileResult::Problem::NotAFile) return 1;
            return bytes == std::vector<uint8_t>{7} ? 0 : 2;
        });
        EXPECT_EQ(status, 0) << c.name;
    }
    // What a pipe on standard input brings is read to its end.
    const int status = InChild([] {
        ::alarm(10);
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[0], STDIN_FILENO) < 0) return 3;
        if (::write(ends[1], "abc", 3) != 3) return 4;
        ::close(ends[1]);
        std::vector<uint8_t> bytes;
        const FileResult r = ReadWholeStandardInput(bytes, 100);
        return r.ok && bytes == std::vector<uint8_t>{'a', 'b', 'c'} ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

// Told to end while a file is being written, the program removes the temporary file before it
// ends; the file it was to replace stays as it was.
TEST(FileIo, AnInterruptedSaveLeavesNoTemporaryFile) {
    Folder f;
    const fs::path target = f.path / "old.sts";
    const int status = InChild([&] {
        RunCleanupOnTermination();
        // Told to end once the temporary file is there, well before its 128 MiB are written.
        std::thread([dir = f.path] {
            for (;;) {
                for (const auto& entry : fs::directory_iterator(dir))
                    if (entry.path().filename().string().starts_with(".tarnwell-")) {
                        ::kill(::getpid(), SIGINT);
                        return;
                    }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }).detach();
        WriteFileWhole(target.string(), std::vector<uint8_t>(size_t(128) << 20, 'x'));
        return 0; // not reached: the interrupt ends the program
    });
    EXPECT_EQ(status, 130);
    EXPECT_EQ(Contents(target), "the old file");
    EXPECT_EQ(f.Entries(), 1u) << "a temporary file was left";
}

// A temporary file that was renamed or removed is not removed again by a termination request.
TEST(FileIo, TheTemporaryFilesCleanupRunsOnlyWhileTheFileIsThere) {
    Folder f;
    const fs::path temp = f.path / "temp";
    {
        TempFileCleanup cleanup;
        EXPECT_TRUE(cleanup.Make([&]() -> std::function<void()> {
            std::ofstream(temp) << "half";
            return [&] { fs::remove(temp); };
        }));
        ExitCleanup::RunAll(); // as the termination handler does
        EXPECT_FALSE(fs::exists(temp));
    }
    {
        TempFileCleanup cleanup;
        cleanup.Make([&]() -> std::function<void()> {
            std::ofstream(temp) << "whole";
            return [&] { fs::remove(temp); };
        });
        cleanup.Finish([&] {
            fs::rename(temp, f.path / "kept");
            return 0;
        });
        std::ofstream(temp) << "someone else's";
        ExitCleanup::RunAll();
        EXPECT_TRUE(fs::exists(temp)) << "a file of the same name made later was removed";
        EXPECT_EQ(Contents(f.path / "kept"), "whole");
    }
    EXPECT_FALSE(TempFileCleanup().Make([]() -> std::function<void()> { return {}; }));
}

// ---- Symbolic links on the way to a file, in a folder that everybody may write to

class SharedFolderLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = testing::WhyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
        // Planted by another account: a link to root's folder, and one to root's file; and the
        // user's own link, outside the shared folder, to the planted one.
        planted = std::make_unique<testing::PlantedFolderLink>(f.path);
        ASSERT_TRUE(planted->planted);
        shared = planted->shared;
        std::ofstream(roots / "victim.sts") << "root's own";
        ASSERT_TRUE(testing::LinkAsOtherUser(roots / "victim.sts", shared / "filelink"));
    }
    std::vector<std::string> Names(const fs::path& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    Folder f;
    std::unique_ptr<testing::PlantedFolderLink> planted;
    fs::path shared, roots = f.path / "roots";
};

TEST_F(SharedFolderLinks, NoLinkOfAnotherUserIsFollowedAnywhereOnTheWay) {
    struct Case {
        fs::path path;
        bool exists; // the file it would reach is there (and would be read)
    };
    const std::vector<Case> cases{
        {shared / "dirlink" / "new.sts", false},
        {shared / "dirlink" / "victim.sts", true},
        {shared / "dirlink" / "sub" / "new.sts", false}, // a link further up the path
        {f.path / "mine" / "new.sts", false},            // the user's own link first, the planted one next
        {f.path / "mine" / "victim.sts", true},
        {shared / "filelink", true},
    };
    const std::string sharedText = shared.string();
    for (const Case& c : cases) {
        const std::string link =
            (shared / (c.path.filename() == "filelink" ? "filelink" : "dirlink")).string();
        const std::string refusal =
            link + " is a symbolic link that another user (uid 65534) put in the shared folder " +
            sharedText + "; it was not followed and ";
        std::string target;
        const FileResult check = SaveTarget(c.path.string(), target);
        const FileResult write = WriteFileWhole(c.path.string(), {'n', 'e', 'w'});
        for (const FileResult& r : {check, write}) {
            EXPECT_FALSE(r.ok) << c.path;
            EXPECT_EQ(r.reason, refusal + "nothing was written.") << c.path;
        }
        if (c.exists) {
            std::vector<uint8_t> bytes;
            const FileResult read = ReadWholeFile(c.path.string(), bytes, 1000);
            EXPECT_FALSE(read.ok) << c.path;
            EXPECT_EQ(read.reason, refusal + "nothing was read.") << c.path;
            EXPECT_TRUE(bytes.empty());
        }
    }
    EXPECT_EQ(Names(roots), (std::vector<std::string>{"sub", "victim.sts"}));
    EXPECT_TRUE(fs::is_empty(roots / "sub"));
    EXPECT_EQ(Contents(roots / "victim.sts"), "root's own");
    EXPECT_EQ(Names(shared), (std::vector<std::string>{"dirlink", "filelink"}));
}

TEST_F(SharedFolderLinks, TheUsersOwnAndTheFolderOwnersLinksAreFollowed) {
    fs::create_symlink(roots, shared / "ownlink");
    ASSERT_TRUE(WriteFileWhole((shared / "ownlink" / "new.sts").string(), {'o', 'w', 'n'}).ok);
    EXPECT_EQ(Contents(roots / "new.sts"), "own");
    // In a shared folder of its own, the other account's links are the folder owner's.
    ASSERT_EQ(::chown(shared.c_str(), testing::kOtherUser, testing::kOtherUser), 0);
    ASSERT_TRUE(WriteFileWhole((f.path / "mine" / "sub" / "new.sts").string(), {'o', 'k'}).ok);
    EXPECT_EQ(Contents(roots / "sub" / "new.sts"), "ok");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile((shared / "filelink").string(), bytes, 100).ok);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "root's own");
}

TEST(FileIo, AMissingFolderIsSaidBeforeAnythingIsWritten) {
    Folder f;
    const std::string path = (f.path / "missing" / "x.sts").string();
    std::string target;
    const std::string says = path + ": there is no folder " + (f.path / "missing").string() + ".";
    EXPECT_EQ(SaveTarget(path, target).reason, says);
    EXPECT_EQ(WriteFileWhole(path, {'x'}).reason, says);
    std::ofstream(f.path / "file") << "x";
    EXPECT_EQ(SaveTarget((f.path / "file" / "x.sts").string(), target).reason,
              (f.path / "file" / "x.sts").string() + ": " + (f.path / "file").string() +
                  " is a regular file, not a folder.");
    EXPECT_EQ(f.Entries(), 2u);
}

} // namespace
} // namespace tarnwell
