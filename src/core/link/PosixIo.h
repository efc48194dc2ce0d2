#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tarnwell::posix {

using std::chrono::milliseconds;

// Reads up to `size` bytes: waits at most `total` in all, and once a byte has come, ends when
// `interval` passes without another. Returns the count read (0 when nothing came or on an error).
uint32_t TimedRead(int fd, uint8_t* buffer, uint32_t size, milliseconds total, milliseconds interval);

// Writes until everything is written or `total` has passed; returns the count written.
uint32_t TimedWrite(int fd, const uint8_t* bytes, uint32_t count, milliseconds total);

// Takes the device for this process alone: an advisory lock that every opener here respects, and
// for terminals the kernel's exclusive mode. Returns 0 or the errno of the failure.
int LockExclusive(int fd, bool terminal);

// A sentence for the user on why `device` could not be opened, with what to do about it.
std::string OpenFailureReason(const std::string& device, int error, const char* accessGroup);

} // namespace tarnwell::posix
