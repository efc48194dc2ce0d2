/*
 * Checks the texts made by the message builders as whole strings, so a changed letter, space or
 * comma fails just as a missing argument does.
 */
#include "util/Messages.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

TEST(Messages, ArgumentsAreFilledIn) {
    EXPECT_EQ(SocketLayerMessage(10091, 0).text, "Soket Create Error! : 10091, 0");
    EXPECT_EQ(SocketLayerMessage(10091, 0).caption, "Warning");
    EXPECT_EQ(QueuesGivenBackMessage({"a", "b"}).text,
              "Printer queues held by an earlier run were given back: a, b.");
    EXPECT_EQ(MessageWith(MessageId::CommandFileTooLarge, "16 MiB").text,
              "This command file is larger than 16 MiB and was not loaded.");
}

} // namespace
} // namespace tarnwell
