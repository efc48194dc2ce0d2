#pragma once

// A test's own folder, and stand-ins made in it for the machine's device nodes: a test aims the
// program only at what lies in its folder, so that a regression can harm nothing but that folder.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tarnwell::testing {

// A new, empty folder under the system's temporary folder ("<prefix>-XXXXXX"), removed with
// everything in it when the object goes: also when the test failed or stopped at an ASSERT.
class TestFolder {
  public:
    explicit TestFolder(const std::string& prefix = "tarnwell-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TestFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// The machine's null and zero devices have these numbers on Linux.
inline constexpr unsigned kNullDevice[2] = {1, 3};
inline constexpr unsigned kZeroDevice[2] = {1, 5};

// Makes a character device node at `at` (in the test's own folder) with the numbers of one of the
// machine's devices, so that it behaves as that device while a program that wrongly replaced or
// removed it would touch only this node. Only root may make one (the tests run as root in CI);
// false otherwise, and the test leaves out what needed it.
inline bool MakeCharacterDevice(const std::filesystem::path& at, const unsigned (&numbers)[2]) {
    return ::mknod(at.c_str(), S_IFCHR | 0666, ::makedev(numbers[0], numbers[1])) == 0;
}

} // namespace tarnwell::testing
