#include "system/PortTakeover.h"

#include "link/DeviceUri.h"
#include "link/PortNames.h"

namespace tarnwell {

bool QueueUsesDevice(const std::string& deviceUri, const std::string& portName, const std::string& device) {
    const auto uri = ParseDeviceUri(deviceUri);
    if (!uri || (uri->kind != DeviceUri::Kind::Serial && uri->kind != DeviceUri::Kind::Parallel)) return false;
    if (!portName.empty() && uri->path == portName) return true;
    return !device.empty() && DevicePathForPort(uri->path) == device;
}

} // namespace tarnwell
