#pragma once

#include "link/UsbModels.h"

#include <optional>
#include <string>
#include <windows.h>
// after windows.h, which it needs
#include <setupapi.h>

namespace tarnwell::win32 {

// The device setup calls of the USB discovery, in one table so that a test can stand in for
// devices that are not there.
struct SetupCalls {
    HDEVINFO(WINAPI* getClassDevs)(const GUID*, PCSTR, HWND, DWORD);
    BOOL(WINAPI* enumInterfaces)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD, PSP_DEVICE_INTERFACE_DATA);
    BOOL(WINAPI* getInterfaceDetail)
    (HDEVINFO, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD, PDWORD,
     PSP_DEVINFO_DATA);
    BOOL(WINAPI* destroyList)(HDEVINFO);
};
SetupCalls& Setup();
const SetupCalls& SystemSetupCalls();

// The in-box USB printing class: printers that the system's own printer driver serves.
inline constexpr GUID kUsbPrintInterface = {
    0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

// No search walks further than this many interfaces of one class, whatever the system answers.
inline constexpr DWORD kMaxInterfaces = 1024;

// The supported model a device path names by the maker's vendor id and the model's product id
// ("vid_2d37", "pid_0512", letter case ignored); nothing for any other device.
const UsbModel* ModelOfPath(const std::string& path);

// The device a path belongs to, whatever interface class it was found by: the path without its
// class part ("#{...}"), in lower case.
std::string DeviceOfPath(const std::string& path);

} // namespace tarnwell::win32
