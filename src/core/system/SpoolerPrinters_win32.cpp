/*
 * Lists the spooler's local printers, finds those on a given port and switches their work-offline
 * attribute. Every spooler call goes through the table that Spooler() returns, so replaced entries
 * take effect everywhere here. Reading or changing a single printer runs through WithPrinter,
 * which opens it, fetches its level-2 record, hands that to a callback and closes the printer.
 * QueuesUsing has to come before Hold: it records each printer's state as text, and Release relies
 * on that text to leave alone a printer that was already off line.
 */
#include "system/SpoolerPrinters_win32.h"

#include "link/DeviceUri.h"
#include "link/UsbDiscovery.h"
#include "system/LinkNames_win32.h"
#include "system/RegistryReader_win32.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace tarnwell {
namespace win32 {
namespace {

// The saved states that QueuesUsing hands out. Release and WasRunning compare with the first one,
// so any other text counts as running.
constexpr char kOffLine[] = "offline";
constexpr char kOnLine[] = "online";

// A port's name for comparison: no device-namespace prefix, no colon, upper case.
std::string PortKey(std::string_view port) {
    // Spaces go first, so that the prefix and the colon stand at the very ends when they are
    // looked for: " \\.\com1: " becomes "COM1".
    while (!port.empty() && port.front() == ' ')
        port.remove_prefix(1);
    while (!port.empty() && port.back() == ' ')
        port.remove_suffix(1);
    if (port.starts_with("\\\\.\\")) port.remove_prefix(4);
    if (port.ends_with(':')) port.remove_suffix(1);
    std::string key(port);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
    return key;
}

// A level-2 record in storage aligned for the pointers in it.
struct Level2 {
    // Whole 8-byte units give the alignment. The record's strings lie in the same block and its
    // pointers lead into it, so the storage must not be resized while the record is in use.
    std::vector<uint64_t> storage;
    PRINTER_INFO_2A* info() { return reinterpret_cast<PRINTER_INFO_2A*>(storage.data()); }
    LPBYTE bytes() { return reinterpret_cast<LPBYTE>(storage.data()); }
};

// Fetches a printer's level-2 record: first its size, then the record.
bool FetchLevel2(HANDLE printer, Level2& record) {
    DWORD needed = 0;
    // The call without a buffer is expected to fail and report the size; success, another error or
    // a size of zero means there is no record to fetch.
    if (Spooler().getPrinter(printer, 2, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
        return false;
    // Rounded up to whole units: 20 bytes need (20 + 7) / 8 = 3 of them.
    record.storage.assign((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    return Spooler().getPrinter(printer, 2, record.bytes(), needed, &needed) != FALSE;
}

// Opens a printer with full access, lets `use` work on its level-2 record, and closes it again.
template <typename Use> bool WithPrinter(const std::string& name, Use use) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // The call takes a pointer to non-const text, so it gets a copy of the name.
    std::string text = name;
    if (!Spooler().openPrinter(text.data(), &printer, &defaults)) return false;
    Level2 record;
    // `use` runs only on a fetched record and while the handle is open; its result is the result
    // of the whole call.
    const bool done = FetchLevel2(printer, record) && use(printer, *record.info(), record);
    Spooler().closePrinter(printer);
    return done;
}

// Changes one bit in the record just read and writes the whole record back, so the other settings
// go back as they were read.
bool SetOffLine(const std::string& name, bool offLine) {
    return WithPrinter(name, [offLine](HANDLE printer, PRINTER_INFO_2A& info, Level2& record) {
        if (offLine)
            info.Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
        else
            info.Attributes &= ~static_cast<DWORD>(PRINTER_ATTRIBUTE_WORK_OFFLINE);
        info.pSecurityDescriptor = nullptr; // left as it is
        return Spooler().setPrinter(printer, 2, record.bytes(), 0) != FALSE;
    });
}

} // namespace

const SpoolerCalls& SystemSpoolerCalls() {
    static const SpoolerCalls calls{EnumPrintersA, OpenPrinterA, GetPrinterA, SetPrinterA, ClosePrinter};
    return calls;
}

// A changeable copy, filled from the system's table at first use; SystemSpoolerCalls stays
// untouched and can be used to restore it.
SpoolerCalls& Spooler() {
    static SpoolerCalls calls = SystemSpoolerCalls();
    return calls;
}

bool PortListNames(std::string_view portList, std::string_view portName) {
    const std::string wanted = PortKey(portName);
    // Without this, an empty name would match an empty entry, as in "COM1:,,COM3:".
    if (wanted.empty()) return false;
    while (!portList.empty()) {
        const auto comma = portList.find(',');
        // Whole names are compared, so COM1 does not match COM10. At the last entry `comma` is
        // npos, and substr takes all that is left.
        if (PortKey(portList.substr(0, comma)) == wanted) return true;
        if (comma == std::string_view::npos) break;
        portList.remove_prefix(comma + 1);
    }
    return false;
}

std::vector<SpoolerPrinters::Printer> SpoolerPrinters::LocalPrinters() {
    std::vector<Printer> printers;
    DWORD needed = 0, count = 0;
    // The list can grow between the two questions; a few tries settle it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The first round has a size of zero and asks only for the space needed; the next one
        // allocates what was reported.
        std::vector<uint64_t> storage((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
        auto* bytes = reinterpret_cast<LPBYTE>(storage.data());
        if (Spooler().enumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, needed ? bytes : nullptr, needed, &needed,
                                   &count)) {
            const auto* records = reinterpret_cast<const PRINTER_INFO_2A*>(bytes);
            // The names are copied into strings here, because the records' pointers end with
            // `storage`.
            for (DWORD i = 0; i < count && needed > 0; ++i)
                printers.push_back({records[i].pPrinterName ? records[i].pPrinterName : "",
                                    records[i].pPortName ? records[i].pPortName : "", records[i].Attributes});
            return printers;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    }
    return printers;
}

std::optional<DWORD> SpoolerPrinters::AttributesOf(const std::string& name) {
    DWORD attributes = 0;
    const bool read = WithPrinter(name, [&](HANDLE, PRINTER_INFO_2A& info, Level2&) {
        attributes = info.Attributes;
        return true;
    });
    return read ? std::optional<DWORD>(attributes) : std::nullopt;
}

std::optional<std::string> SpoolerPrinters::DeviceUriOf(const std::string& printer) {
    SystemRegistryReader registry;
    std::string why;
    const auto link = LinkForPrinter(registry, printer, why, [] { return DiscoverUsbPrinters(nullptr); });
    if (!link) return std::nullopt;
    return UriFromSettings(*link);
}

std::vector<std::pair<std::string, std::string>> SpoolerPrinters::QueuesUsing(const LinkSettings& link) {
    std::vector<std::pair<std::string, std::string>> found;
    // A port's device is its name here.
    const SerialLink* serial = link.as<SerialLink>();
    const ParallelLink* parallel = link.as<ParallelLink>();
    const std::string port = serial ? serial->device : parallel ? parallel->device : std::string{};
    // Links that are neither serial nor parallel have no port text here and so match no printer.
    if (port.empty()) return found;
    for (const Printer& p : LocalPrinters())
        if (PortListNames(p.port, port))
            found.emplace_back(p.name, (p.attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) ? kOffLine : kOnLine);
    return found;
}

bool SpoolerPrinters::Hold(const std::string& printer) {
    return SetOffLine(printer, true);
}

bool SpoolerPrinters::Release(const std::string& printer, const std::string& saved) {
    // A printer that was off line before Hold needs no spooler call: it is already in its saved
    // state.
    return saved == kOffLine ? true : SetOffLine(printer, false);
}

bool SpoolerPrinters::WasRunning(const std::string& saved) const {
    return saved != kOffLine;
}

} // namespace win32

std::unique_ptr<SystemPrinters> MakeSystemPrinters() {
    return std::make_unique<win32::SpoolerPrinters>();
}

} // namespace tarnwell
