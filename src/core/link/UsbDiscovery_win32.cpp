#include "link/UsbDiscovery_win32.h"
#include "link/UsbDiscovery.h"

#include "link/DeviceIo_win32.h"
#include "link/UsbPort_win32.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tarnwell {
namespace win32 {
namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string HexId(const char* prefix, uint16_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%04x", prefix, id);
    return text;
}

// The path of one enumerated interface; empty when the system does not give it.
std::string InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interface) {
    DWORD size = 0;
    Setup().getInterfaceDetail(set, &interface, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return {};
    // Kept in DWORD-aligned storage: the record starts with a 32-bit size field.
    std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    // The size of the fixed part of the record for this build, which the system checks.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!Setup().getInterfaceDetail(set, &interface, detail, size, nullptr, nullptr)) return {};
    const char* path = detail->DevicePath;
    const size_t room = size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    return std::string(path, strnlen(path, room));
}

// Opens the device as a probe, sharing it, and closes it at once; false when it cannot be opened.
bool Probe(const std::string& path) {
    const HANDLE h =
        Device().createFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    Device().closeHandle(h);
    return true;
}

struct Found {
    UsbLink link;
    std::string device; // DeviceOfPath
};

// Every supported printer of one interface class that can be opened now, in enumeration order.
void SearchClass(const GUID& interfaceClass, std::FILE* diagnostics, std::vector<Found>& found) {
    const HDEVINFO set =
        Setup().getClassDevs(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE || set == nullptr) return;
    for (DWORD index = 0; index < kMaxInterfaces; ++index) {
        SP_DEVICE_INTERFACE_DATA interface {};
        interface.cbSize = sizeof interface;
        if (!Setup().enumInterfaces(set, nullptr, &interfaceClass, index, &interface)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS) break;
            continue;
        }
        const std::string path = InterfacePath(set, interface);
        const UsbModel* model = path.empty() ? nullptr : ModelOfPath(path);
        if (!model) continue; // only the maker's printers are opened, even as a probe
        if (diagnostics) std::fprintf(diagnostics, "Attempting to open %s\n", path.c_str());
        if (!Probe(path)) {
            if (diagnostics) std::fprintf(diagnostics, "FAILED to open %s\n", path.c_str());
            continue;
        }
        Found f{UsbLink{model, UsbNode{path}}, DeviceOfPath(path)};
        // A printer that the system's printer driver serves is found by both classes; its
        // printing interface is the one that reads and writes.
        const auto same =
            std::find_if(found.begin(), found.end(), [&](const Found& o) { return o.device == f.device; });
        if (same == found.end())
            found.push_back(std::move(f));
        else
            *same = std::move(f);
    }
    Setup().destroyList(set);
}

} // namespace

const SetupCalls& SystemSetupCalls() {
    static const SetupCalls calls{SetupDiGetClassDevsA, SetupDiEnumDeviceInterfaces,
                                  SetupDiGetDeviceInterfaceDetailA, SetupDiDestroyDeviceInfoList};
    return calls;
}

SetupCalls& Setup() {
    static SetupCalls calls = SystemSetupCalls();
    return calls;
}

const UsbModel* ModelOfPath(const std::string& path) {
    const std::string lower = Lower(path);
    if (lower.find(HexId("vid_", kMakerVendorId)) == std::string::npos) return nullptr;
    for (const UsbModel& m : kUsbModels)
        if (lower.find(HexId("pid_", m.productId)) != std::string::npos) return &m;
    return nullptr;
}

std::string DeviceOfPath(const std::string& path) {
    const auto cut = path.rfind("#{");
    return Lower(cut == std::string::npos ? path : path.substr(0, cut));
}

} // namespace win32

std::vector<UsbLink> DiscoverUsbPrinters(std::FILE* diagnostics) {
    std::vector<win32::Found> found;
    win32::SearchClass(win32::kUsbDeviceInterface, diagnostics, found);
    win32::SearchClass(win32::kUsbPrintInterface, diagnostics, found);
    if (diagnostics) std::fflush(diagnostics);
    std::vector<UsbLink> printers;
    for (auto& f : found)
        printers.push_back(std::move(f.link));
    return printers;
}

// Ports beyond the named list are reached by their names (\\.\COM15 and up); none are listed.
// Device setup enumeration is part of the system here: nothing can be missing.
std::string UsbUnavailableReason() {
    return {};
}

std::vector<std::string> PresentSerialDevices() {
    return {};
}

} // namespace tarnwell
