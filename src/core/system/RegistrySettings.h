#pragma once

#include "link/LinkSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// Where the registry of the other desktop system keeps an installed printer's port and settings.
inline constexpr char kPrintersKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
inline constexpr char kPortsKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
inline constexpr char kTcpPortsKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";

// One stored value: its type code and its bytes.
struct RegistryValue {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

// A text value (types 1, 2 and 6): the bytes up to the first zero byte or the end, nothing expanded.
std::optional<std::string> RegistryString(const RegistryValue& value);
// A number value (types 4 and 5): the first four bytes, little-endian in both cases.
std::optional<int32_t> RegistryDword(const RegistryValue& value);

// Reads values below the machine's root key; a platform with a registry supplies one.
class RegistryReader {
  public:
    virtual ~RegistryReader() = default;
    virtual std::optional<RegistryValue> QueryValue(const std::string& keyPath,
                                                    const std::string& valueName) = 0;
};

// A serial settings text such as "9600,e,7,1.5,p": the speed before the first comma, then parity at
// position 0, data bits at 2, stop bits at 4 and 5, flow control at 6 or 8 of the rest; whatever a
// position does not name leaves its setting as it was.
void ApplySerialSettingsText(std::string_view text, LineSettings& line);

// The four numbers of a dotted address as the window reads a TCP/IP port's host: each of the first
// three is the text before the next "." (a missing "." gives 0 and keeps the rest), the fourth is
// what remains; each is taken to its low 8 bits.
std::array<int, 4> SplitDottedAddress(std::string_view text);

// The link of a printer installed under `printerName`, from the registry, over the window's
// start-up line: the kind its port stands for ("COM..." a serial line with the port's settings,
// "LPT..." a parallel port, each at the device its port name stands for; "USB..." a USB printer,
// which one the window's search says; anything else the network, a TCP/IP port's host and
// number). A port number that cannot be read leaves the TCP port 0; a printer without a port
// reads as the network with no address.
LinkSettings SystemPrinterFromRegistry(RegistryReader& registry, const std::string& printerName);

// The launch text of the window's command line as the system passes it, quotes kept: a name in one
// pair of quotes, as a name with a space is typed ("Till Printer"), is that name without them.
std::string_view LaunchTextFromCommandLine(std::string_view commandLine);

// The link for the window's command line where printers are installed in the registry: a device
// URI as on Linux, else the name of an installed printer, read from the registry over the
// window's start-up line. A printer without a "Port" value is not installed: the network
// interface with no address, and `problem` says so; it stays empty otherwise.
LinkSettings LinkForRegistryLaunch(std::string_view launchText, RegistryReader& registry,
                                   std::string* problem = nullptr);

} // namespace tarnwell
