#include "CommandTable.h"

namespace tarnwell::cli {

// What --device takes here.
const char kDeviceWord[] = "DEVICE";

// How this platform's devices are named.
const char kDeviceHelp[] =
    "Devices:\n"
    "  COM3, \\\\.\\COM12      a serial port at 9600 bits per second, 8 data bits, no parity,\n"
    "                       one stop bit, hardware flow control\n"
    "  LPT1                 a parallel port\n"
    "  PRINTER              the name of an installed printer: its port and port settings\n"
    "                       are read from the registry\n"
    "  serial:COM1?baud=9600+bits=8+parity=none+stop=1+flow=hard\n"
    "                       a serial port with its settings; parity none|odd|even,\n"
    "                       stop 1|1.5|2, flow hard (\"Hardware\") or soft (\"Xon/Xoff\");\n"
    "                       options left out are 9600, 8, none, 1, hard\n"
    "  parallel:LPT1        a parallel port\n"
    "  usb:K512:PATH        a USB printer: model tag and device path, as discover lists it\n";

std::span<const std::string_view> DeviceForms() {
    static constexpr std::string_view forms[]{"COM", "LPT", "serial:", "parallel:", "usb:", "socket://"};
    return forms;
}

// The schema and README.txt come with the programs, in their folder.
const char kSchemaPlace[] = "profile.schema.json, beside tarnwell-cli.exe";
const char kSeeAlso[] = "See also README.txt, beside tarnwell-cli.exe.\n";

} // namespace tarnwell::cli
