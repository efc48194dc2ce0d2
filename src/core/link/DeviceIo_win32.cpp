/*
 * Gives the device links their system calls through a table and turns a Windows error code into a
 * LinkFailure. There are two tables: a constant one holding the system's functions and a
 * changeable copy of it, so a caller that replaced an entry in the copy can restore it from the
 * constant one.
 */
#include "link/DeviceIo_win32.h"

#include "util/SystemError_win32.h"

namespace tarnwell::win32 {

// The initialisers go by position, so their order must match the members of DeviceCalls;
// neighbours of one signature, such as GetCommTimeouts and SetCommTimeouts, could swap without a
// compile error.
const DeviceCalls& SystemDeviceCalls() {
    static const DeviceCalls calls{
        CreateFileA,         CloseHandle,      ReadFile,        WriteFile,    GetOverlappedResult,
        WaitForSingleObject, CancelIo,         CancelIoEx,      GetCommState, SetCommState,
        GetCommModemStatus,  GetCommTimeouts,  SetCommTimeouts, PurgeComm,    ClearCommError,
        DeviceIoControl,     FlushFileBuffers,
    };
    return calls;
}

// One copy for the whole process, made at the first call; an entry replaced through the reference
// holds for later callers until it is put back.
DeviceCalls& Device() {
    static DeviceCalls calls = SystemDeviceCalls();
    return calls;
}

// Groups the codes by what the user can do about them; codes without a sentence of their own get
// the system's text after the device name.
LinkFailure FailureFromError(const std::string& device, DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        // A port that another program holds answers "access denied" here.
        return {FailureKind::Busy, device +
                                       " is in use by another program, or you may not open it; a printer of "
                                       "the system may hold it."};
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return {FailureKind::Busy,
                device + " is in use by another program; a printer of the system may hold it."};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_BAD_UNIT:
        return {FailureKind::Missing, device + " does not exist: is the printer plugged in and switched on?"};
    case ERROR_NOT_READY:
        return {FailureKind::NotReady, device + ": the printer is not ready."};
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_HANDLE:
        return {FailureKind::WrongDevice, device + " is not a device of the kind this link is for."};
    case ERROR_SEM_TIMEOUT:
    case WAIT_TIMEOUT:
        return {FailureKind::Timeout, device + ": the printer did not answer in time."};
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
        return {FailureKind::Resources, device + ": " + SystemErrorText(error)};
    default:
        return {FailureKind::Other, device + ": " + SystemErrorText(error)};
    }
}

} // namespace tarnwell::win32
