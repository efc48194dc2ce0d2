// Files the user saves and reads on Windows: written whole, never a device, a folder refused.

#include "WinTestSupport.h"

#include "util/ExitCleanup.h"
#include "util/FileIo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <windows.h>

namespace tarnwell {
namespace {

using testing::FileText;
using testing::FreshFolder;

// The second write is shorter than the first, so any bytes left over from the old contents would
// show in the comparison.
TEST(WindowsFiles, WritesANewFileAndReplacesAnOldOneWhole) {
    const std::string dir = FreshFolder("files");
    const std::string path = dir + "\\saved.sts";
    ASSERT_TRUE(WriteFileWhole(path, {'a', 'b', '\n', 'c'}).ok);
    EXPECT_EQ(FileText(path), "ab\nc"); // bytes as they are, no line-end translation
    ASSERT_TRUE(WriteFileWhole(path, {'x'}).ok);
    EXPECT_EQ(FileText(path), "x");
    int files = 0;
    // The folder holds one path written twice, so a count above 1 would mean that a write left
    // something of its own beside it.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++files;
    EXPECT_EQ(files, 1); // no temporary file left behind
    std::vector<uint8_t> back;
    ASSERT_TRUE(ReadFileBytes(path, back).ok);
    EXPECT_EQ(back, std::vector<uint8_t>{'x'});
}

TEST(WindowsFiles, DevicesAndFoldersAreNeverWrittenOrRead) {
    const std::string dir = FreshFolder("devices");
    // Windows reserves these names in any case, in any folder and with any extension, so
    // "com3.sts" and a path ending in "\NUL" mean devices just as "COM1" does. The "\\.\" form
    // names the device outright.
    const std::vector<std::string> names{"COM1",        "com3.sts", dir + "\\NUL", dir + "\\lpt1.bin",
                                         "\\\\.\\COM5", "CON",      "aux"};
    // The four ways to a file are tried separately, since a check in SaveTarget alone would leave
    // direct writes, whole reads and streams open to a device.
    for (const std::string& name : names) {
        std::string target;
        const FileResult r = SaveTarget(name, target);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_NE(r.reason.find("a device"), std::string::npos) << r.reason;
        EXPECT_FALSE(WriteFileWhole(name, {'x'}).ok) << name;
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(ReadFileBytes(name, bytes).ok) << name;
        FileStream stream;
        EXPECT_FALSE(stream.Open(name, 100).ok) << name;
    }
    std::string target;
    // The reason must tell a folder from a device, so that the user learns which of the two was
    // named.
    const FileResult folder = SaveTarget(dir, target);
    EXPECT_FALSE(folder.ok);
    EXPECT_NE(folder.reason.find("a folder"), std::string::npos);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ReadFileBytes(dir, bytes).ok);
    // Names that only look alike are ordinary files.
    EXPECT_TRUE(WriteFileWhole(dir + "\\COM10.sts", {'1'}).ok);
    // The whole name before the extension has to match: "console" merely begins with CON, and the
    // reserved port names end at one digit, which leaves COM10 out.
    EXPECT_TRUE(WriteFileWhole(dir + "\\console.bin", {'1'}).ok);
}

// A pipe is refused before anything is read from it, however it is named: no read waits for a
// writer that never comes.
TEST(WindowsFiles, APipeIsNeverReadAndNothingWaits) {
    const std::string name = "tarnwell-files-" + std::to_string(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeA(("\\\\.\\pipe\\" + name).c_str(), PIPE_ACCESS_OUTBOUND,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 4, 64, 64, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    for (const std::string& path : {"\\\\.\\pipe\\" + name, "\\\\?\\pipe\\" + name}) {
        std::vector<uint8_t> bytes;
        const FileResult r = ReadWholeFile(path, bytes, 100);
        EXPECT_FALSE(r.ok) << path;
        EXPECT_EQ(r.problem, FileResult::Problem::NotAFile) << path << ": " << r.reason;
        EXPECT_NE(r.reason.find(", not a file; nothing was read."), std::string::npos) << r.reason;
    }
    CloseHandle(server);
}

// A temporary file of a save is removed by a termination request, and only while it is there.
TEST(WindowsFiles, ATerminationRequestRemovesTheTemporaryFileOfASave) {
    const std::string dir = FreshFolder("temp");
    const std::string temp = dir + "\\half.tmp";
    TempFileCleanup cleanup;
    ASSERT_TRUE(cleanup.Make([&]() -> std::function<void()> {
        std::ofstream(temp) << "half";
        return [temp] { DeleteFileA(temp.c_str()); };
    }));
    ExitCleanup::RunAll(); // as the console's handler does
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST(WindowsFiles, LimitsHoldForWholeReadsAndStreams) {
    const std::string dir = FreshFolder("limits");
    const std::string path = dir + "\\big.bin";
    ASSERT_TRUE(WriteFileWhole(path, std::vector<uint8_t>(1000, 7)).ok);
    std::vector<uint8_t> bytes;
    // The limit is inclusive: 1000 bytes pass with a limit of 1000 and are refused with 999.
    EXPECT_TRUE(ReadWholeFile(path, bytes, 1000).ok);
    EXPECT_EQ(bytes.size(), 1000u);
    const FileResult over = ReadWholeFile(path, bytes, 999);
    EXPECT_FALSE(over.ok);
    EXPECT_NE(over.reason.find("more than the 999 bytes allowed"), std::string::npos) << over.reason;
    FileStream stream;
    ASSERT_TRUE(stream.Open(path, 1000).ok);
    EXPECT_EQ(stream.size(), 1000u);
    uint8_t part[600];
    size_t got = 0;
    ASSERT_TRUE(stream.Read(part, sizeof part, got).ok);
    EXPECT_EQ(got, 600u);
    ASSERT_TRUE(stream.Read(part, sizeof part, got).ok);
    EXPECT_EQ(got, 400u);
    // After 600 and 400 bytes the file is used up. The end shows as success with a count of 0, so
    // a reading loop must stop on the count and not wait for a failure.
    ASSERT_TRUE(stream.Read(part, sizeof part, got).ok);
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(ReadWholeFile(dir + "\\missing.bin", bytes, 10).ok);
}

} // namespace
} // namespace tarnwell
