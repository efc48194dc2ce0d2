#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// The serial port names of the list: the first serial lines only, COM1 to COM14; any other line
// is named by its path.
inline constexpr int kSerialPortNames = 14;
inline constexpr int kParallelPortNames = 3;

// A port of the Port list: the name the window shows ("COM1", "\\.\COM10", "LPT1") and the
// device it stands for on this platform.
struct NamedPort {
    std::string name;
    std::string device;
};

// The Port list's fixed entries, in list order: "COM1" ... "COM9", "\\.\COM10" ... "\\.\COM14";
// "LPT1", "LPT2", "LPT3". On Linux COM<n> is /dev/ttyS<n-1> and LPT<n> /dev/lp<n-1>; on Windows
// each is its own device ("\\.\COM10" and up in the device namespace).
const std::vector<NamedPort>& SerialPorts();
const std::vector<NamedPort>& ParallelPorts();
// The names alone, as the lists show them.
const std::vector<std::string>& SerialPortNames();
const std::vector<std::string>& ParallelPortNames();

// The number after `prefix` when the rest of the name is exactly a positive decimal number, else 0.
int PortNumber(std::string_view name, std::string_view prefix);

// The readers of a port's name, for whoever describes a link from one (a device URI, an installed
// printer's port, a port named on the command line); nothing below them reads a name again.
// The device a serial port's name stands for on this platform: on Linux "COM<n>" and "\\.\COM<n>"
// up to COM14, and any absolute path as it is; on Windows "COM1" to "COM9" as they are and
// "\\.\COM<n>" for every number (the form the system needs above 9). Empty when it names none.
std::string SerialDeviceFor(std::string_view name);
// The device a parallel port's name stands for: "LPT<n>" (on Linux /dev/lp<n-1>, and any absolute
// path as it is; on Windows "LPT<n>" and "\\.\LPT<n>"). Empty when it names none.
std::string ParallelDeviceFor(std::string_view name);
// Why a name names no port of the kind, for the user: "\"COM0\" names no serial port (COM1 to
// COM14, or the path of a serial device)."
std::string NoSerialPortText(std::string_view name);
std::string NoParallelPortText(std::string_view name);

// The platform's part (PortNames_posix.cpp, PortNames_win32.cpp): the device of the n-th serial
// or parallel port, counted from 1, and how the platform names its ports, for a name that is none.
std::string SerialPortDevice(int n);
std::string ParallelPortDevice(int n);
const char* SerialPortNamesHint();
const char* ParallelPortNamesHint();

} // namespace tarnwell
