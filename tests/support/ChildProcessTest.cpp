// The tests' child processes: what a program printed first, its exit status and memory, the time
// limit, and a program that could not be started, which is never waited for or signalled by id.

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using testsupport::Process;
using testsupport::TempDir;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ChildProcess, AProgramEndsWithItsStatusAndWhatItPrinted) {
    TempDir dir("tarnwell-child");
    const testsupport::Ran r =
        testsupport::Run({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, dir.path, 10s);
    EXPECT_EQ(r.rc, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_GT(r.maxRssKb, 0);
    EXPECT_LT(r.took, 10s);
}

TEST(ChildProcess, TheFirstLineIsThereBeforeTheProgramEndsAndATooLongOneIsKilled) {
    TempDir dir("tarnwell-child");
    Process p({"/bin/sh", "-c", "echo 'listening on 127.0.0.1:9'; echo more; exec sleep 30"}, dir.path);
    ASSERT_TRUE(p.started());
    EXPECT_EQ(p.FirstLine(10s), "listening on 127.0.0.1:9");
    EXPECT_TRUE(p.Running());
    const auto start = Clock::now();
    EXPECT_EQ(p.Wait(100ms), -1);
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_FALSE(p.Running());
    // A program that ends without a line says so at once.
    Process quiet({"/bin/sh", "-c", "exit 0"}, dir.path);
    EXPECT_EQ(quiet.FirstLine(10s), "");
    EXPECT_EQ(quiet.Wait(), 0);
}

TEST(ChildProcess, AProgramThatCouldNotStartIsNeverTakenForAnother) {
    TempDir dir("tarnwell-child");
    Process p({(dir.path / "no-such-program").string()}, dir.path);
    EXPECT_FALSE(p.started());
    EXPECT_FALSE(p.Running());
    EXPECT_EQ(p.FirstLine(10s), "");
    // -1, never the 0 of a success: nothing is waited for or signalled as process -1, which is any
    // child of the test's, and as a signal's target every process there is.
    EXPECT_EQ(p.Wait(), -1);
    EXPECT_EQ(p.Wait(1s), -1);
}

} // namespace
