#pragma once

// A test's own folder: a test aims the program only at what lies in it, so that a regression can
// harm nothing but that folder (DeviceStandIn.h makes stand-ins for device nodes there).

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace tarnwell::testing {

// A new, empty folder under the system's temporary folder ("<prefix>-NNNNNNNNN"), removed with
// everything in it when the object goes: also when the test failed or stopped at an ASSERT.
class TestFolder {
  public:
    explicit TestFolder(const std::string& prefix = "tarnwell-test") {
        std::random_device random;
        std::error_code ec;
        for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
            const auto candidate = std::filesystem::temp_directory_path(ec) /
                                   (prefix + "-" + std::to_string(random() % 1000000000));
            if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
        }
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

} // namespace tarnwell::testing
