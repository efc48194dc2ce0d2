#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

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

// The read time limits a parallel port is given: a read of n bytes gives up after
// constant + n * perByte, or once `interval` passes between two bytes.
struct ReadLimits {
    std::chrono::milliseconds interval{10};
    std::chrono::milliseconds perByte{10};
    std::chrono::milliseconds constant{10};
    bool operator==(const ReadLimits&) const = default;
};

// One description of a link, from the window's controls or a device URI down to the transport.
struct LinkSettings {
    // Set by whoever describes the link: the window by its interface choice, a device URI by its
    // scheme, an installed printer by its port. A description without a kind names no link.
    std::optional<InterfaceType> kind;
    // Where the link goes; what that is depends on the kind. Serial: "COM1", "\\.\COM10" or a device
    // path. Parallel: "LPT1" or a device path. USB: a model tag and the device ("K512:/dev/usb/lp0",
    // "K512:1-5?serial=0001"). Ethernet: the host, a name or a numeric address (IPv6 without
    // brackets).
    std::string portName;
    uint32_t baudRate = 9600;
    int32_t dataBits = 8;
    StopBits stopBits = StopBits::One;
    Parity parity = Parity::None;
    FlowControl flowControl = FlowControl::Hardware;
    ReadLimits readLimits;
    std::chrono::milliseconds writePerByte{0};
    uint32_t tcpPort = 0; // 0: no network link

    bool operator==(const LinkSettings&) const = default;
};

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
