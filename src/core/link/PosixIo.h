#pragma once

#include "link/LinkSettings.h"

#include <chrono>
#include <cstdint>
#include <string>

struct pollfd;

namespace tarnwell::posix {

using std::chrono::milliseconds;

// The system calls the timed reads and writes make, in one place so that a test can stand in for a
// driver that misbehaves (one that reports ready from poll whatever the device does).
struct IoCalls {
    int (*poll)(::pollfd* fds, unsigned long count, int timeoutMs);
    long (*read)(int fd, void* buffer, unsigned long size);
    long (*write)(int fd, const void* bytes, unsigned long count);
};
IoCalls& Calls();

// Reads up to `size` bytes: waits at most `total` in all, and once a byte has come, ends when
// `interval` passes without another. Returns the count read (0 when nothing came or on an error).
// `ended` tells why it stopped short: 0 time limit, or the errno of a device error (-1 end of file).
uint32_t TimedRead(int fd, uint8_t* buffer, uint32_t size, milliseconds total, milliseconds interval,
                   int* ended = nullptr);

// How a write's time limit counts: from its start, or from the last byte that moved.
enum class WriteLimit { Total, WithoutProgress };

// Writes until everything is written or the limit has passed; returns the count written.
uint32_t TimedWrite(int fd, const uint8_t* bytes, uint32_t count, milliseconds limit,
                    WriteLimit mode = WriteLimit::Total);

// Takes the device for this process alone: an advisory lock that every opener here respects, and
// for terminals the kernel's exclusive mode. Returns 0 or the errno of the failure.
int LockExclusive(int fd, bool terminal);

// What an errno of opening or using `device` means, with a sentence on what to do about it.
LinkFailure FailureFromErrno(const std::string& device, int error, const char* accessGroup);

// The kinds of device node a link opens.
enum class DeviceClass { SerialLine, ParallelPrinter, UsbPrinter };

// Checks, before the device is opened, that `path` is a device node of the class the link is for,
// following symbolic links. A regular file, a folder, a pipe or a device of another kind is
// refused with a sentence that names what it is ("/etc/passwd is a regular file, not a serial
// line"). Nothing is opened.
LinkFailure CheckDeviceNode(const std::string& path, DeviceClass wanted);

} // namespace tarnwell::posix
