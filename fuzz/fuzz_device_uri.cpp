// Device URIs from the spooler or the command line.

#include "link/DeviceUri.h"
#include "system/Preselection.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string why;
    // Only a text that parses goes on to the link settings and the interface.
    if (const auto uri = ParseDeviceUri(text, &why)) {
        const LinkSettings link = LinkForDeviceUri(*uri);
        SplitDottedAddress(link.portName);
        InterfaceOf(*uri);
    }
    // From here on the raw text is used, parsed or not; the lookup hands back each name it is
    // given.
    LinkForLaunch(text, [](const std::string& name) { return std::optional<std::string>(name); });
    PortNameForDevice(text);
    FindEntryWithPrefix({"COM1", "COM2", "\\\\.\\COM10"}, text);
    return 0;
}
