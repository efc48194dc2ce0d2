#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// The Port list's fixed entries, in list order.
const std::vector<std::string>& SerialPortNames();   // "COM1" ... "COM9", "\\.\COM10" ... "\\.\COM14"
const std::vector<std::string>& ParallelPortNames(); // "LPT1", "LPT2", "LPT3"

// The number after `prefix` when the rest of the name is exactly a positive decimal number, else 0.
int PortNumber(std::string_view name, std::string_view prefix);

// The device a port name stands for on this platform. On Linux "COM<n>" and "\\.\COM<n>" are the
// n-th serial line (/dev/ttyS<n-1>), "LPT<n>" the n-th line printer (/dev/lp<n-1>), and an absolute
// path is used as it is. On Windows the port name is the device path: "COM1" to "COM9" as they are,
// "\\.\COM<n>" for every number (the form the system needs above 9), "LPT<n>" and "\\.\LPT<n>".
// Empty when the name stands for no device.
std::string DevicePathForPort(std::string_view portName);

// Line-printer device paths, which a parallel link takes besides "LPT<n>": on Linux /dev/lp*, on
// Windows "\\.\LPT<n>".
bool IsParallelDevicePath(std::string_view path);

// The device path of a USB port name: the name without its leading "K510:" or "K512:" tag.
std::string UsbDevicePath(std::string_view portName);

} // namespace tarnwell
