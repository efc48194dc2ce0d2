#pragma once

#include "link/UsbPort.h"

#include <string>
#include <windows.h>

namespace tarnwell {

namespace win32 {

// The device-change calls of the USB link, in one table so that a test can stand in for them.
struct NotifyCalls {
    HDEVNOTIFY(WINAPI* registerNotification)(HANDLE recipient, LPVOID filter, DWORD flags);
    BOOL(WINAPI* unregisterNotification)(HDEVNOTIFY);
};
NotifyCalls& Notify();
const NotifyCalls& SystemNotifyCalls();

// The class of every USB device's interface, whose arrivals the watcher is told of.
inline constexpr GUID kUsbDeviceInterface = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

} // namespace win32

// Here a USB printer is opened by its device interface path. A hidden window that receives only
// messages is told of device changes; a request to remove the printer safely is refused while the
// link holds it. A write goes out in pieces of this size, each within the stall limit.
inline constexpr DWORD kUsbWritePiece = 4096;

// The port's watcher window (null before the first Open and after Close) and its open device
// (INVALID_HANDLE_VALUE when none is open).
HWND UsbWatcherWindow(const UsbPort& port);
HANDLE UsbDeviceHandle(const UsbPort& port);

// Whether a path is a USB device's interface path ("\\?\usb#vid_...").
bool IsUsbInterfacePath(const std::string& path);

} // namespace tarnwell
