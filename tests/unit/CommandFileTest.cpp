/*
 * Takes command files through a round trip on disk: hex text is saved and loaded back, then a
 * missing and an oversized file are refused, each with its own message. One sink collects for the
 * whole test, so the expected message counts build on each other and depend on the order of the
 * steps. The preset values of the file requests are checked last.
 */
#include "editor/CommandFile.h"
#include "editor/CommandText.h"
#include "status/StatusSession.h"
#include "util/FileIo.h"
#include "util/Messages.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarnwell {
namespace {

struct Collected final : MessageSink {
    void ShowMessage(const Message& m) override { shown.push_back(m); }
    std::vector<Message> shown;
};

TEST(CommandFile, SavedTextLoadsBackAndTooLargeIsRefused) {
    const testing::TestFolder folder("tarnwell-cmdfile"); // gone at the end, also after a failed check
    ASSERT_FALSE(folder.path().empty());
    const std::filesystem::path& dir = folder.path();
    const std::string path = (dir / "command.bin").string();
    Collected messages;
    ASSERT_TRUE(SaveCommandFile(path, "1b 40 1D 49 42", messages));
    // Loading does not return the text as typed: 1D becomes 1d, and a space follows each byte, the
    // last included.
    EXPECT_EQ(LoadCommandFile(path, messages), "1b 40 1d 49 42 ");
    EXPECT_TRUE(messages.shown.empty());

    EXPECT_FALSE(LoadCommandFile((dir / "missing.bin").string(), messages));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, MessageFor(MessageId::FileReadFailed).text);

    const std::string big = (dir / "big.bin").string();
    // Just one byte past the limit, so the refusal is tested at its edge.
    ASSERT_TRUE(WriteFileWhole(big, std::vector<uint8_t>(kCommandFileLimit + 1, 0x20)).ok);
    EXPECT_FALSE(LoadCommandFile(big, messages));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "This command file is larger than 16 MiB and was not loaded.");

    EXPECT_EQ(SaveCommandRequest().initialName, "command.bin");
    EXPECT_EQ(LoadCommandRequest().initialName, "*.bin");
    EXPECT_EQ(SaveStatusRequest().title, "Save current status");
    EXPECT_TRUE(SaveStatusRequest().confirmCreate);
}

} // namespace
} // namespace tarnwell
