#pragma once

// The few file and process operations of the simulated printer that differ between platforms.
// Each returns false (or null) with a reason that names the file.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qtxsim {

// Reads a whole regular file. `exists` tells a missing file from one that cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text, bool& exists, std::string& error);
// Replaces the file's contents at once: a new file beside it, then renamed over it. A symbolic link
// stays and the file it names is replaced, keeping its owner, group and permissions.
bool ReplaceFile(const std::string& path, const std::string& text, std::string& error);
// Opens a regular file for appending, creating it.
std::FILE* OpenForAppend(const std::string& path, std::string& error);
// Creates a file that does not exist yet; null with `taken` set when the name is in use.
std::FILE* CreateNewFile(const std::string& path, bool& taken, std::string& error);
// Whether the path is a directory this process can create files in.
bool IsWritableDirectory(const std::string& path, std::string& error);
// Sets `stop` when the user asks the program to end (Ctrl+C, a termination request, a closed console
// window), so that it ends cleanly and keeps its state. Writing to a closed pipe (standard output read
// by a program that quit) fails instead of ending the process.
void StopWhenAsked(std::atomic<bool>& stop);
// The one character that `count` bytes of a code page or a double-byte encoding stand for, as the
// system's converter knows it: `iconvName` on POSIX systems (through iconv), `windowsCodePage` on
// Windows. 0 when they are not exactly one character there or the system does not know the page.
char32_t SystemCodePageChar(const char* iconvName, unsigned windowsCodePage, const uint8_t* bytes,
                            size_t count);

} // namespace qtxsim
