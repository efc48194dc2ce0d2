#pragma once

#include "system/SystemPrinters.h"

#include <string_view>
#include <windows.h>
// after windows.h, which it needs
#include <winspool.h>

namespace tarnwell::win32 {

// The print spooler's calls, in one table so that a test can stand in for printers and failures.
struct SpoolerCalls {
    BOOL(WINAPI* enumPrinters)(DWORD, LPSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD);
    BOOL(WINAPI* openPrinter)(LPSTR, LPHANDLE, LPPRINTER_DEFAULTSA);
    BOOL(WINAPI* getPrinter)(HANDLE, DWORD, LPBYTE, DWORD, LPDWORD);
    BOOL(WINAPI* setPrinter)(HANDLE, DWORD, LPBYTE, DWORD);
    BOOL(WINAPI* closePrinter)(HANDLE);
};
SpoolerCalls& Spooler();
const SpoolerCalls& SystemSpoolerCalls();

// Whether a printer's port text names the port exactly: the text is one port ("COM1:") or a
// pooled list ("COM1:,COM3:"), the port a name such as "COM1", "COM1:" or "\\.\COM1". Letter case
// does not count, as for the system's device names; COM1 is not COM10.
bool PortListNames(std::string_view portList, std::string_view portName);

// The local printers of the spooler. A printer is held off its port by setting it to work off
// line ("Use Printer Offline"): its jobs wait in the queue, the spooler leaves the port alone,
// and the port itself is not changed. A printer that was off line already stays so.
class SpoolerPrinters final : public SystemPrinters {
  public:
    // The link its registry entries describe, as a device URI (see LinkForPrinter).
    std::optional<std::string> DeviceUriOf(const std::string& printer) override;
    // The local printers whose port text names the port of a serial or parallel link.
    std::vector<std::pair<std::string, std::string>> QueuesUsing(const LinkSettings& link) override;
    bool Hold(const std::string& printer) override;
    bool Release(const std::string& printer, const std::string& saved) override;
    bool WasRunning(const std::string& saved) const override;

    struct Printer {
        std::string name;
        std::string port;
        DWORD attributes = 0;
    };
    // The local printers at level 2; empty when the spooler does not answer.
    std::vector<Printer> LocalPrinters();
    // The level-2 attributes of one printer; nothing when it cannot be read.
    std::optional<DWORD> AttributesOf(const std::string& printer);
};

} // namespace tarnwell::win32
