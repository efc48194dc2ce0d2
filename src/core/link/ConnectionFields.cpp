#include "link/ConnectionFields.h"

#include <algorithm>

namespace tarnwell {

ConnectionFields StartupFields() {
    ConnectionFields f;
    f.interfaceChoice = static_cast<int32_t>(InterfaceType::Serial);
    f.baudRate = 9600;
    f.dataBits = 8;
    f.parity = static_cast<int32_t>(Parity::None);
    f.stopBits = static_cast<int32_t>(StopBits::One);
    f.flowControl = static_cast<int32_t>(FlowControl::Hardware);
    return f;
}

LinkSettings LinkSettingsFromFields(const ConnectionFields& f, std::string_view address) {
    LinkSettings s;
    if (f.interfaceChoice == static_cast<int32_t>(InterfaceType::Ethernet)) {
        s.portName = std::string(address);
        s.tcpPort = static_cast<uint32_t>(f.tcpPort);
        return s;
    }
    s.portName = f.portName;
    if (s.portName.starts_with('/')) s.kind = static_cast<InterfaceType>(std::clamp(f.interfaceChoice, 0, 2));
    s.baudRate = static_cast<uint32_t>(f.baudRate);
    s.dataBits = f.dataBits;
    s.stopBits = static_cast<StopBits>(std::clamp(f.stopBits & 0xFF, 0, 2));
    s.parity = static_cast<Parity>(std::clamp(f.parity & 0xFF, 0, 2));
    s.flowControl = f.flowControl != 0 ? FlowControl::XonXoff : FlowControl::Hardware;
    s.tcpPort = 0;
    return s;
}

} // namespace tarnwell
