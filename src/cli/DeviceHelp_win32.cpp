#include "CommandTable.h"

namespace tarnwell::cli {

const char kDeviceHelp[] =
    "Usage: tarnwell-cli --device DEVICE COMMAND [OPTIONS]\n"
    "       tarnwell-cli show FILE.sts\n"
    "       tarnwell-cli discover\n"
    "       tarnwell-cli discover --network 192.168.1.0/24[:PORT] [--probe status|identity]\n"
    "       tarnwell-cli set --profile FILE --device URI [--device URI]... [--devices FILE]\n"
    "       tarnwell-cli diff A B\n"
    "Configures KESTRAN QTX-K510 and QTX-K512 receipt printers.\n"
    "\n"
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
    "  usb:K512:PATH        a USB printer: model tag and device path, as discover lists it\n"
    "  socket://HOST:PORT   a network printer: an IPv4 address (four decimal numbers:\n"
    "                       10.0.0.051 is 10.0.0.51), [IPv6] or a host name\n"
    "                       (port 9100 when left out)\n";

} // namespace tarnwell::cli
