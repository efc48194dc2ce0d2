#pragma once

#include "link/ConnectionFields.h"
#include "link/DeviceUri.h"

#include <array>
#include <functional>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {


// A list's prefix search: letter case ignored, starting at the second entry, running to the end and
// wrapping round to the first; the first match wins. -1 when nothing matches.
int FindEntryWithPrefix(const std::vector<std::string>& entries, std::string_view prefix);

// The four numbers of a dotted address as the connection window reads it: each of the first three
// is the text before the next "." (a missing "." gives 0 and keeps the rest), the fourth is what
// remains; each is taken to its low 8 bits.
std::array<int, 4> SplitDottedAddress(std::string_view text);

// "%d.%d.%d.%d".
std::string FormatDottedAddress(const std::array<int, 4>& parts);

// The Port list name of a device: /dev/ttyS0 is "COM1" ... /dev/ttyS13 "\\.\COM14", /dev/lp0 is
// "LPT1" ... ; any other path stays as it is.
std::string PortNameForDevice(std::string_view device);

// What ShowPrinterSettings selects in the window for the fields of a launch, by interface: for
// serial the port and the speed by prefix search and the other lists by their fields; for parallel
// the port; for USB the entry of the printer a print system's USB URI names (`UsbEntryFor`), else
// Port entry 0; for Ethernet the address split from `host` (the TCP port is the form's own). An
// unset list is left as it is; -1 selects nothing. Any other interface sets serial up again at its
// start-up line.
struct Preselection {
    bool setUpSerial = false;
    std::optional<int> port, baudRate, dataBits, parity, stopBits, flowControl;
    std::optional<std::array<int, 4>> address;
};
Preselection PreselectionFor(const ConnectionFields& fields, const std::vector<std::string>& portEntries,
                             const std::vector<std::string>& baudEntries);

// The printer a print system's own USB URI names ("usb://KESTRAN/QTX-K512?serial=0001"), as the
// Port list's model tag with the serial number when it gives one: "K512:?serial=0001", "K512:".
// Nothing for a URI of another maker or model, or of another form.
std::optional<std::string> UsbPrinterOfSpoolerUri(std::string_view uri);

// The Port list entry of the USB printer a launch asked for: for "K512:?serial=S" the entry of that
// model with that serial number, for "K512:" the only entry of that model; 0 when there is none,
// or when the launch named no printer that way.
int UsbEntryFor(std::string_view wanted, const std::vector<std::string>& portEntries);

// The link a launch for a system printer names by the printer's device URI, its kind always set:
// serial (with the options it gives over the start-up line; those it does not give or that are
// not understood are left), parallel (device paths as the Port list names them), USB, a network
// socket, and anything else as the network interface with no address and no TCP port.
LinkSettings LinkForDeviceUri(const DeviceUri& uri);

// The link for the window's command line: a device URI, or the name of a system printer whose
// device URI `lookUp` gives. A printer that is not known gives the network interface with no
// address. `problem` tells, for the user, why a text could not be used (an unknown printer, a URI
// that cannot be read); it stays empty otherwise.
LinkSettings LinkForLaunch(std::string_view launchText,
                           const std::function<std::optional<std::string>(const std::string&)>& lookUp,
                           std::string* problem = nullptr);

} // namespace tarnwell
