#include "link/PosixIo.h"

#include "util/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <linux/major.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tarnwell::posix {
namespace {

using Clock = std::chrono::steady_clock;

// What is left until `deadline`, rounded up to the next millisecond so that a wait never ends
// before its limit.
int MillisLeft(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<milliseconds>(left).count());
}

// Some drivers report ready from poll whatever the device does; after EAGAIN the retry waits this
// long so that such a device does not spin the processor.
constexpr milliseconds kRetryGap{1};

int SystemPoll(pollfd* fds, unsigned long count, int timeoutMs) {
    return ::poll(fds, count, timeoutMs);
}
long SystemRead(int fd, void* buffer, unsigned long size) {
    return ::read(fd, buffer, size);
}
long SystemWrite(int fd, const void* bytes, unsigned long count) {
    return ::write(fd, bytes, count);
}

} // namespace

IoCalls& Calls() {
    static IoCalls calls{SystemPoll, SystemRead, SystemWrite};
    return calls;
}

uint32_t TimedRead(int fd, uint8_t* buffer, uint32_t size, milliseconds total, milliseconds interval,
                   int* ended) {
    const auto deadline = Clock::now() + total;
    Clock::time_point lastByte{};
    uint32_t got = 0;
    int why = 0;
    while (got < size) {
        int wait = MillisLeft(deadline);
        if (got > 0) wait = std::min(wait, MillisLeft(lastByte + interval));
        if (wait == 0) break;
        pollfd p{fd, POLLIN, 0};
        const int r = Calls().poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            why = errno;
            break;
        }
        if (r == 0) continue; // the loop's limits decide whether to go on
        const ssize_t n = Calls().read(fd, buffer + got, size - got);
        if (n > 0) {
            got += static_cast<uint32_t>(n);
            lastByte = Clock::now();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            std::this_thread::sleep_for(kRetryGap);
            continue;
        }
        why = n == 0 ? -1 : errno; // end of file or a device error
        break;
    }
    if (ended) *ended = why;
    return got;
}

uint32_t TimedWrite(int fd, const uint8_t* bytes, uint32_t count, milliseconds limit, WriteLimit mode) {
    auto deadline = Clock::now() + limit;
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = Calls().write(fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            if (mode == WriteLimit::WithoutProgress) deadline = Clock::now() + limit;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            const int left = MillisLeft(deadline);
            if (left == 0) break;
            pollfd p{fd, POLLOUT, 0};
            const int r = Calls().poll(&p, 1, std::min(left, 10));
            if (r < 0 && errno != EINTR) break;
            if (r > 0) std::this_thread::sleep_for(kRetryGap);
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

LinkFailure FailureFromErrno(const std::string& device, int error, const char* accessGroup) {
    switch (error) {
    case EACCES:
    case EPERM:
        return {FailureKind::Permission, device + ": permission denied. Add your user to the group \"" +
                                             accessGroup +
                                             "\" (or install the printer's udev rule) and log in again."};
    case EBUSY:
    case EWOULDBLOCK:
        return {FailureKind::Busy,
                device + " is in use by another program; a print queue of the system may hold it."};
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return {FailureKind::Missing, device + " does not exist: is the printer plugged in and switched on?"};
    case ETIMEDOUT:
        return {FailureKind::Timeout, device + ": the printer did not answer in time."};
    default:
        return {FailureKind::Other, device + ": " + std::strerror(error)};
    }
}

namespace {

const char* WhatIsWanted(DeviceClass wanted) {
    switch (wanted) {
    case DeviceClass::SerialLine:
        return "a serial line";
    case DeviceClass::ParallelPrinter:
        return "a parallel printer port";
    case DeviceClass::UsbPrinter:
        return "a USB printer";
    }
    return "";
}

// The kernel subsystem of a character device ("tty", "usbmisc", "mem", ...), empty when the
// system does not say (pseudo-terminals have no entry).
std::string SubsystemOf(dev_t device) {
    const std::string link =
        "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) + "/subsystem";
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    const std::string_view path(target, static_cast<size_t>(n));
    return std::string(path.substr(path.rfind('/') + 1));
}

// The USB printer class driver numbers its printers 0 to 15 on the USB character major.
constexpr unsigned kUsbPrinterMinors = 16;

} // namespace

LinkFailure CheckDeviceNode(const std::string& path, DeviceClass wanted) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FailureFromErrno(path, errno, "dialout");
    const std::string notWanted = std::string(", not ") + WhatIsWanted(wanted) + ".";
    if (!S_ISCHR(st.st_mode))
        return {FailureKind::WrongDevice, path + " is " + FileTypeText(st.st_mode) + notWanted};
    const std::string subsystem = SubsystemOf(st.st_rdev);
    const std::string which = subsystem.empty() ? std::string("a character device")
                                                : "a character device of the kind \"" + subsystem + "\"";
    bool fits = false;
    switch (wanted) {
    case DeviceClass::SerialLine:
        // Whether it is a terminal shows for sure only once it is open; what the system already
        // says about it is enough to refuse it unopened.
        fits = subsystem.empty() || subsystem == "tty";
        break;
    case DeviceClass::ParallelPrinter:
        fits = major(st.st_rdev) == LP_MAJOR;
        break;
    case DeviceClass::UsbPrinter:
        fits = major(st.st_rdev) == USB_CHAR_MAJOR && minor(st.st_rdev) < kUsbPrinterMinors;
        break;
    }
    if (!fits) return {FailureKind::WrongDevice, path + " is " + which + notWanted};
    return {};
}

} // namespace tarnwell::posix
