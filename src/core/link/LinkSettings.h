#pragma once

#include "link/UsbDeviceName.h"
#include "link/UsbModels.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tarnwell {

// The connection window numbers its interface choice the same way.
enum class InterfaceType : int32_t { Serial = 0, Parallel = 1, Usb = 2, Ethernet = 3 };

// A network link's receive gives up after this long with nothing.
inline constexpr std::chrono::milliseconds kNetworkReceiveLimit{1000};

// Serial and parallel links read replies byte by byte; USB and Ethernet read them as one block.
constexpr bool ReadsBytewise(InterfaceType type) {
    return type == InterfaceType::Serial || type == InterfaceType::Parallel;
}

// The codes are the indexes of the window's lists ("None", "Odd", "Even"; "1", "1.5", "2";
// "Hardware", "Xon/Xoff").
enum class Parity : int32_t { None = 0, Odd = 1, Even = 2 };
enum class StopBits : int32_t { One = 0, OneAndHalf = 1, Two = 2 };
enum class FlowControl : int32_t { Hardware = 0, XonXoff = 1 };

// How a serial line is run; the defaults are the window's start-up line.
struct LineSettings {
    uint32_t baudRate = 9600;
    int32_t dataBits = 8;
    StopBits stopBits = StopBits::One;
    Parity parity = Parity::None;
    FlowControl flowControl = FlowControl::Hardware;
    bool operator==(const LineSettings&) const = default;
};

// A serial line: the device the system opens (/dev/ttyS0, /dev/ttyUSB0; on Windows COM1 or
// \\.\COM12) and how the line is run.
struct SerialLink {
    std::string device;
    LineSettings line;
    bool operator==(const SerialLink&) const = default;
};

// A parallel port: the device the system opens (/dev/lp0; on Windows LPT1 or \\.\LPT2).
struct ParallelLink {
    std::string device;
    bool operator==(const ParallelLink&) const = default;
};

// A USB printer's node: the kernel's printer node (/dev/usb/lp0), or on Windows the path of its
// device interface.
struct UsbNode {
    std::string path;
    bool operator==(const UsbNode&) const = default;
};

// A USB printer: its model (none when what named it did not say) and where it is, by its node or,
// for a printer that no printer driver serves, by its USB device name.
struct UsbLink {
    const UsbModel* model = nullptr;
    std::variant<UsbNode, UsbDeviceName> device;
    bool operator==(const UsbLink&) const = default;
};

// An IPv4 address, in host order.
struct Ipv4Address {
    uint32_t value = 0;
    bool operator==(const Ipv4Address&) const = default;
};

// A network printer's host: a name or an IPv6 address as the user gave it, or an IPv4 address,
// which is four decimal numbers whoever wrote it (see HostFromText).
using NetworkHost = std::variant<std::string, Ipv4Address>;

// A network printer: its host and TCP port.
struct NetworkLink {
    NetworkHost host;
    uint32_t tcpPort = 0;
    bool operator==(const NetworkLink&) const = default;
};

// One description of a link, made once where the link is described (the window's form, a device
// URI, an installed printer's registry entries, a port name on the command line) and handed down
// to the transport of its kind as it is. It holds, by kind, exactly what that kind needs; a
// description of no kind names no link.
struct LinkSettings {
    std::variant<std::monostate, SerialLink, ParallelLink, UsbLink, NetworkLink> to;

    LinkSettings() = default;
    LinkSettings(SerialLink link) : to(std::move(link)) {}
    LinkSettings(ParallelLink link) : to(std::move(link)) {}
    LinkSettings(UsbLink link) : to(std::move(link)) {}
    LinkSettings(NetworkLink link) : to(std::move(link)) {}

    // The kind of link; nothing for a description that names no link.
    std::optional<InterfaceType> kind() const;
    // The part of one kind; null for a link of another kind.
    template <typename Link> const Link* as() const { return std::get_if<Link>(&to); }
    template <typename Link> Link* as() { return std::get_if<Link>(&to); }

    bool operator==(const LinkSettings&) const = default;
};

inline std::optional<InterfaceType> LinkSettings::kind() const {
    if (as<SerialLink>()) return InterfaceType::Serial;
    if (as<ParallelLink>()) return InterfaceType::Parallel;
    if (as<UsbLink>()) return InterfaceType::Usb;
    if (as<NetworkLink>()) return InterfaceType::Ethernet;
    return std::nullopt;
}

// Why a link could not be opened, or why its last read or write brought nothing.
enum class FailureKind {
    None,
    Permission,  // the user may not open the device
    Busy,        // another program holds it
    Missing,     // no such device, or the printer is not there
    NotReady,    // the printer answers "not ready" (off line, no paper, no DSR)
    Timeout,     // nothing within the time limit
    Unresolved,  // a host name that no name server knows
    WrongDevice, // the path is not the kind of device the link is for
    Closed,      // the printer closed the connection
    Resources,   // the system could not give what the link needs (a socket, a watcher)
    Other,
};

struct LinkFailure {
    FailureKind kind = FailureKind::None;
    std::string detail; // one sentence for the user, naming the device

    explicit operator bool() const { return kind != FailureKind::None; }
};

} // namespace tarnwell
