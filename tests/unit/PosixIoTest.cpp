// The timed reads and writes of the device links, against drivers that misbehave.

#include "link/PosixIo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>

namespace tarnwell::posix {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A driver whose poll always says ready; what its reads and writes do is up to each test.
struct FakeDriver {
    static inline int polls = 0, reads = 0, writes = 0;
    static inline size_t readable = 0;          // bytes a read hands out before EAGAIN
    static inline Clock::duration writeEvery{}; // a write takes one byte this often...
    static inline size_t writable = 0;          // ...until this many went
    static inline Clock::time_point lastTaken{};

    FakeDriver() {
        saved_ = Calls();
        polls = reads = writes = 0;
        readable = writable = 0;
        writeEvery = {};
        lastTaken = Clock::now();
        Calls() = {Poll, Read, Write};
    }
    ~FakeDriver() { Calls() = saved_; }

    static int Poll(pollfd* fds, unsigned long, int) {
        ++polls;
        fds[0].revents = fds[0].events;
        return 1;
    }
    static long Read(int, void* buffer, unsigned long size) {
        ++reads;
        if (readable == 0) {
            errno = EAGAIN;
            return -1;
        }
        const size_t n = std::min<size_t>(size, readable);
        std::memset(buffer, 0x37, n);
        readable -= n;
        return static_cast<long>(n);
    }
    static long Write(int, const void*, unsigned long) {
        ++writes;
        if (writable == 0 || Clock::now() - lastTaken < writeEvery) {
            errno = EAGAIN;
            return -1;
        }
        --writable;
        lastTaken = Clock::now();
        return 1;
    }

  private:
    IoCalls saved_{};
};

long Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

TEST(TimedRead, AReadyDeviceWithoutDataEndsAtTheGapAfterTheLastByteWithoutSpinning) {
    FakeDriver driver;
    FakeDriver::readable = 3;
    uint8_t buffer[16];
    const auto start = Clock::now();
    EXPECT_EQ(TimedRead(-1, buffer, sizeof buffer, 1000ms, 10ms), 3u);
    const long took = Ms(Clock::now() - start);
    EXPECT_GE(took, 10);
    EXPECT_LT(took, 200);              // not the 1000 ms total limit
    EXPECT_LT(FakeDriver::reads, 100); // a retry every millisecond, not a spin
}

TEST(TimedWrite, AReadyDeviceThatTakesNothingWaitsOutItsLimitWithoutSpinning) {
    FakeDriver driver;
    uint8_t bytes[4]{};
    const auto start = Clock::now();
    EXPECT_EQ(TimedWrite(-1, bytes, 4, 300ms), 0u);
    const long took = Ms(Clock::now() - start);
    EXPECT_GE(took, 300);
    EXPECT_LT(took, 1000);
    EXPECT_LT(FakeDriver::writes, 600); // about one try a millisecond; a spin makes millions
}

// A slow printer that keeps taking data is given the time it needs; one that stops is cut off.
TEST(TimedWrite, TheLimitWithoutProgressCountsFromTheLastByteThatMoved) {
    {
        FakeDriver driver;
        FakeDriver::writable = 10;
        FakeDriver::writeEvery = 40ms;
        uint8_t bytes[10]{};
        const auto start = Clock::now();
        EXPECT_EQ(TimedWrite(-1, bytes, 10, 150ms, WriteLimit::WithoutProgress), 10u);
        EXPECT_GE(Ms(Clock::now() - start), 300); // far longer than the limit, but always moving
    }
    {
        FakeDriver driver;
        FakeDriver::writable = 10;
        FakeDriver::writeEvery = 40ms;
        uint8_t bytes[10]{};
        const uint32_t done = TimedWrite(-1, bytes, 10, 150ms, WriteLimit::Total);
        EXPECT_GE(done, 2u);
        EXPECT_LE(done, 5u); // the same printer under a limit on the whole write
    }
    {
        FakeDriver driver;
        FakeDriver::writable = 2; // then it stalls
        uint8_t bytes[10]{};
        const auto start = Clock::now();
        EXPECT_EQ(TimedWrite(-1, bytes, 10, 150ms, WriteLimit::WithoutProgress), 2u);
        const long took = Ms(Clock::now() - start);
        EXPECT_GE(took, 150);
        EXPECT_LT(took, 800);
    }
}

// An empty read lasts at least its whole limit: the time left is rounded up, never down.
TEST(TimedRead, AnEmptyReadLastsItsWholeLimit) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    uint8_t byte = 0;
    for (int i = 0; i < 10; ++i) {
        const auto start = Clock::now();
        EXPECT_EQ(TimedRead(fds[0], &byte, 1, 110ms, 10ms), 0u);
        const auto took = Clock::now() - start;
        EXPECT_GE(took, 110ms);
        EXPECT_LT(took, 160ms);
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
} // namespace tarnwell::posix
