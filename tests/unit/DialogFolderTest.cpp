// Where the file dialogs open: the folder of the file chosen last, while it is there, else the home
// folder; never the working folder.
#include "util/DialogFolder.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tarnwell {
namespace {

TEST(DialogFolder, TheFolderChosenLastWhileItIsThereElseTheHome) {
    testing::TestFolder home("dialog-home"), other("dialog-other");
    ASSERT_FALSE(home.path().empty());
    ASSERT_FALSE(other.path().empty());
    ASSERT_NE(std::filesystem::current_path(), home.path());
    ASSERT_EQ(setenv("HOME", home.path().c_str(), 1), 0);
    EXPECT_EQ(DocumentsFolder(), home.path().string());
    EXPECT_EQ(DialogStartFolder(), home.path().string());

    std::filesystem::create_directory(other / "tills");
    RememberDialogChoice((other / "tills" / "till-01.sts").string());
    EXPECT_EQ(DialogStartFolder(), (other / "tills").string());
    // A bare name has no folder: the last one stays.
    RememberDialogChoice("command.bin");
    EXPECT_EQ(DialogStartFolder(), (other / "tills").string());
    RememberDialogChoice((other / "commands.bin").string());
    EXPECT_EQ(DialogStartFolder(), other.path().string());
    // Gone meanwhile: the home folder again.
    std::filesystem::remove_all(other.path());
    EXPECT_EQ(DialogStartFolder(), home.path().string());

    // No usable HOME: the user database's home.
    ASSERT_EQ(setenv("HOME", "relative/home", 1), 0);
    EXPECT_FALSE(DocumentsFolder().empty());
    EXPECT_NE(DocumentsFolder(), "relative/home");
}

} // namespace
} // namespace tarnwell
