#pragma once

// Stand-ins for the machine's device nodes, made in a test's own folder (see TestFolder.h).

#include "TestFolder.h"

#include <filesystem>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tarnwell::testing {

// The machine's null and zero devices have these numbers on Linux.
inline constexpr unsigned kNullDevice[2] = {1, 3};
inline constexpr unsigned kZeroDevice[2] = {1, 5};

// Makes a character device node at `at` (in the test's own folder) with the numbers of one of the
// machine's devices, so that it behaves as that device while a program that wrongly replaced or
// removed it would touch only this node. Only root may make one (the tests run as root in CI);
// false otherwise, and the test leaves out what needed it.
inline bool MakeCharacterDevice(const std::filesystem::path& at, const unsigned (&numbers)[2]) {
    return ::mknod(at.c_str(), S_IFCHR | 0666, ::makedev(numbers[0], numbers[1])) == 0;
}

} // namespace tarnwell::testing
