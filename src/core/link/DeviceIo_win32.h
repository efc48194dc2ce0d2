#pragma once

#include "link/LinkSettings.h"

#include <string>
#include <windows.h>

namespace tarnwell::win32 {

// The file and communications calls of the device links, in one table so that a test can stand
// in for a device that is not there (a parallel port's status query, a USB printer): the links
// call the system only through it.
struct DeviceCalls {
    HANDLE(WINAPI* createFile)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    BOOL(WINAPI* closeHandle)(HANDLE);
    BOOL(WINAPI* readFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* writeFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* getOverlappedResult)(HANDLE, LPOVERLAPPED, LPDWORD, BOOL);
    DWORD(WINAPI* waitForSingleObject)(HANDLE, DWORD);
    BOOL(WINAPI* cancelIo)(HANDLE);
    BOOL(WINAPI* cancelIoEx)(HANDLE, LPOVERLAPPED);
    BOOL(WINAPI* getCommState)(HANDLE, LPDCB);
    BOOL(WINAPI* setCommState)(HANDLE, LPDCB);
    BOOL(WINAPI* getCommModemStatus)(HANDLE, LPDWORD);
    BOOL(WINAPI* getCommTimeouts)(HANDLE, LPCOMMTIMEOUTS);
    BOOL(WINAPI* setCommTimeouts)(HANDLE, LPCOMMTIMEOUTS);
    BOOL(WINAPI* purgeComm)(HANDLE, DWORD);
    BOOL(WINAPI* clearCommError)(HANDLE, LPDWORD, LPCOMSTAT);
    BOOL(WINAPI* deviceIoControl)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* flushFileBuffers)(HANDLE);
};

// The table in use: the system's own calls unless a test put others in.
DeviceCalls& Device();
// The system's own calls.
const DeviceCalls& SystemDeviceCalls();

// What a system error of opening or using `device` means, with a sentence on what to do about it.
LinkFailure FailureFromError(const std::string& device, DWORD error);

// The status query of the parallel port driver; its answer byte holds the ParallelStatus bits.
inline constexpr DWORD kIoctlParQueryInformation = 0x160004;

// Every discard flag at once: abort and clear both directions.
inline constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

} // namespace tarnwell::win32
