// Device URIs from the spooler or the command line, read into the link they describe.

#include "link/DeviceUri.h"
#include "link/HostAddress.h"
#include "link/PortNames.h"
#include "system/LaunchLink.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string why;
    if (const auto uri = ParseDeviceUri(text, &why)) {
        UriFromSettings(uri->link);
        LinkTargetText(uri->link);
    }
    LinkForLaunch(text, [](const std::string& name) { return std::optional<std::string>(name); });
    SerialDeviceFor(text);
    ParallelDeviceFor(text);
    HostFromText(text, &why);
    return 0;
}
