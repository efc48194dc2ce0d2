#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// The Port list's fixed entries, in list order.
const std::vector<std::string>& SerialPortNames();   // "COM1" ... "COM9", "\\.\COM10" ... "\\.\COM14"
const std::vector<std::string>& ParallelPortNames(); // "LPT1", "LPT2", "LPT3"

// The device a port name stands for on this platform: "COM<n>" and "\\.\COM<n>" are the n-th
// serial line (/dev/ttyS<n-1>), "LPT<n>" the n-th line printer (/dev/lp<n-1>); an absolute path is
// used as it is. Empty when the name stands for no device.
std::string DevicePathForPort(std::string_view portName);

// Device paths that the factory takes for serial and parallel links.
bool IsSerialDevicePath(std::string_view path);   // /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*
bool IsParallelDevicePath(std::string_view path); // /dev/lp*

// The device path of a USB port name. A name that was classified as USB by the model name in it
// loses its first five characters, whatever they are (the tag the discovery put there); a name of
// a link whose kind was given loses only a leading "K510:" or "K512:" tag.
std::string UsbDevicePath(std::string_view portName, bool kindGiven);

} // namespace tarnwell
