#include "link/PosixIo.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tarnwell::posix {
namespace {

using Clock = std::chrono::steady_clock;

int MillisLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

uint32_t TimedRead(int fd, uint8_t* buffer, uint32_t size, milliseconds total, milliseconds interval) {
    const auto deadline = Clock::now() + total;
    uint32_t got = 0;
    while (got < size) {
        int wait = MillisLeft(deadline);
        if (got > 0) wait = std::min(wait, static_cast<int>(interval.count()));
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n > 0) {
            got += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // Some drivers say ready without data; do not spin on them.
            std::this_thread::sleep_for(milliseconds(1));
            if (MillisLeft(deadline) == 0) break;
            continue;
        }
        break; // end of file or a device error
    }
    return got;
}

uint32_t TimedWrite(int fd, const uint8_t* bytes, uint32_t count, milliseconds total) {
    const auto deadline = Clock::now() + total;
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            const int left = MillisLeft(deadline);
            if (left == 0) break;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, std::min(left, 10)) < 0 && errno != EINTR) break;
            continue;
        }
        break;
    }
    return done;
}

int LockExclusive(int fd, bool terminal) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : errno;
    if (terminal && ::ioctl(fd, TIOCEXCL) != 0) return errno;
    return 0;
}

std::string OpenFailureReason(const std::string& device, int error, const char* accessGroup) {
    switch (error) {
    case EACCES:
    case EPERM:
        return device + ": permission denied. Add your user to the group \"" + accessGroup +
               "\" (or install the printer's udev rule) and log in again.";
    case EBUSY:
    case EWOULDBLOCK:
        return device + " is in use by another program; a print queue of the system may hold it.";
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return device + " does not exist: is the printer plugged in and switched on?";
    default: return device + ": " + std::strerror(error);
    }
}

} // namespace tarnwell::posix
