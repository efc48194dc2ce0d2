#include "CommandTable.h"

namespace tarnwell::cli {

// What --device takes here.
const char kDeviceWord[] = "URI";

// How this platform's devices are named.
const char kDeviceHelp[] =
    "Device URIs:\n"
    "  serial:/dev/ttyS0?baud=9600+bits=8+parity=none+stop=1+flow=hard\n"
    "                       a serial line: COM1 to COM14 or the path of any serial device\n"
    "                       (/dev/ttyUSB0, /dev/serial/by-id/...); parity none|odd|even,\n"
    "                       stop 1|1.5|2, flow hard (\"Hardware\") or soft (\"Xon/Xoff\");\n"
    "                       options left out are 9600, 8, none, 1, hard; the printer\n"
    "                       must assert DSR, so a pseudo-terminal (no modem lines) is refused\n"
    "  parallel:/dev/lp0    a parallel port (also parallel:LPT1)\n"
    "  usb:K512:/dev/usb/lp0\n"
    "                       a USB printer: model tag and device node\n"
    "  usb:K512:1-4?serial=0001\n"
    "                       a USB printer without a printer node: model tag, bus and\n"
    "                       port path, and its serial number if it has one\n";

std::span<const std::string_view> DeviceForms() {
    static constexpr std::string_view forms[]{"serial:", "parallel:", "usb:", "socket://"};
    return forms;
}

// Where the profile schema and the manual pages are.
const char kSchemaPlace[] = "docs/profile.schema.json";
const char kSeeAlso[] = "See also tarnwell(1), qtx-printer-sim(1).\n";

} // namespace tarnwell::cli
