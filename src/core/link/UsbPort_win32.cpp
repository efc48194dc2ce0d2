#include "link/UsbPort_win32.h"

#include "link/DeviceIo_win32.h"
#include "util/Handle_win32.h"

#include <algorithm>
#include <dbt.h>

namespace tarnwell {
namespace {

using win32::Device;
using win32::Notify;

constexpr char kWatcherClass[] = "TarnwellUsbWatcher";
constexpr char kWatcherName[] = "USBPNPWindow";

LRESULT CALLBACK WatcherProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DEVICECHANGE) {
        auto* port = reinterpret_cast<UsbPort*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        return port ? port->OnDeviceChange(w, l) : TRUE;
    }
    return DefWindowProcA(window, message, w, l);
}

bool WatcherClassRegistered() {
    static const ATOM atom = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = WatcherProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = kWatcherClass;
        return RegisterClassA(&c);
    }();
    return atom != 0;
}

} // namespace

namespace win32 {

const NotifyCalls& SystemNotifyCalls() {
    static const NotifyCalls calls{RegisterDeviceNotificationA, UnregisterDeviceNotification};
    return calls;
}

NotifyCalls& Notify() {
    static NotifyCalls calls = SystemNotifyCalls();
    return calls;
}

} // namespace win32

bool IsUsbInterfacePath(const std::string& path) {
    if (path.size() < 8 || !(path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\"))) return false;
    std::string bus = path.substr(4, 4);
    std::transform(bus.begin(), bus.end(), bus.begin(), [](unsigned char c) { return std::tolower(c); });
    return bus == "usb#";
}

UsbPort::UsbPort(const LinkContext& context) : context_(context) {}

UsbPort::~UsbPort() {
    Close();
}

int UsbPort::Configure(const LinkSettings& settings) {
    if (settings.portName.empty()) return 0;
    path_ = settings.portName;
    return 1;
}

bool UsbPort::MakeWindow() {
    if (window_) return true;
    if (!WatcherClassRegistered()) return false;
    // A window that receives only messages: device changes reach it, nothing is shown.
    window_ = CreateWindowExA(0, kWatcherClass, kWatcherName, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return window_ != nullptr;
}

void UsbPort::CloseDevice() {
    if (handleNotify_) Notify().unregisterNotification(handleNotify_);
    handleNotify_ = nullptr;
    if (handle_ != INVALID_HANDLE_VALUE) Device().closeHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

bool UsbPort::OpenDevice() {
    CloseDevice();
    if (!IsUsbInterfacePath(path_)) {
        Fail(FailureKind::WrongDevice, path_ + " is not the path of a USB device.");
        return false;
    }
    // Overlapped, so that a read or write that the printer does not serve can be given up.
    handle_ = Device().createFile(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        Fail(win32::FailureFromError(path_, GetLastError()));
        return false;
    }
    DEV_BROADCAST_HANDLE filter{};
    filter.dbch_size = sizeof filter;
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    filter.dbch_handle = handle_;
    // Without it a removal goes unnoticed until a read or write fails; the link still works.
    handleNotify_ = Notify().registerNotification(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return true;
}

int UsbPort::Open() {
    if (handle_ != INVALID_HANDLE_VALUE) return open_ ? 1 : 0;
    ClearFailure();
    if (!MakeWindow())
        return Fail(FailureKind::Resources, "device changes cannot be watched (no window for them)");
    if (!OpenDevice()) return 0;
    if (arrivalPending_) {
        DEV_BROADCAST_DEVICEINTERFACE_A filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = win32::kUsbDeviceInterface;
        arrivalNotify_ = Notify().registerNotification(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!arrivalNotify_) {
            CloseDevice();
            return Fail(FailureKind::Resources, "device changes cannot be watched (the system refused)");
        }
        arrivalPending_ = false;
    }
    open_ = true;
    state_ = Present;
    return 1;
}

void UsbPort::Close() {
    if (handle_ != INVALID_HANDLE_VALUE) Device().cancelIo(handle_);
    if (handleNotify_) Notify().unregisterNotification(handleNotify_);
    handleNotify_ = nullptr;
    if (arrivalNotify_) Notify().unregisterNotification(arrivalNotify_);
    arrivalNotify_ = nullptr;
    arrivalPending_ = true;
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    CloseDevice();
    open_ = false;
}

LRESULT UsbPort::OnDeviceChange(WPARAM event, LPARAM data) {
    if (data == 0) return TRUE;
    // Any change while the printer is lost is a cue to try its path again.
    if (state_ == Lost && OpenDevice()) state_ = Present;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    switch (header->dbch_devicetype) {
    case DBT_DEVTYP_DEVICEINTERFACE:
        if (event == DBT_DEVICEARRIVAL && state_ == Lost && OpenDevice()) state_ = Present;
        return TRUE;
    case DBT_DEVTYP_HANDLE: {
        const auto* notice = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(data);
        if (handle_ == INVALID_HANDLE_VALUE || notice->dbch_handle != handle_) return TRUE;
        switch (event) {
        case DBT_DEVICEQUERYREMOVE:
            return BROADCAST_QUERY_DENY; // the link holds the printer
        case DBT_DEVICEREMOVEPENDING:
        case DBT_DEVICEREMOVECOMPLETE:
            if (handleNotify_) Notify().unregisterNotification(handleNotify_);
            handleNotify_ = nullptr;
            if (open_) {
                Device().closeHandle(handle_);
                handle_ = INVALID_HANDLE_VALUE;
            }
            state_ = Lost;
            return TRUE;
        default:
            return TRUE;
        }
    }
    default:
        return TRUE;
    }
}

void UsbPort::HandleDeviceEvents() {
    if (!window_) return;
    // Notifications sent to the window are handled inside PeekMessage; posted ones are dispatched.
    MSG message;
    while (PeekMessageA(&message, window_, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

DWORD UsbPort::Transfer(bool reading, void* buffer, DWORD size, std::chrono::milliseconds limit,
                        DWORD& error) {
    error = 0;
    win32::Handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!done) {
        error = GetLastError();
        return 0;
    }
    OVERLAPPED transfer{};
    transfer.hEvent = done.get();
    const BOOL finished = reading ? Device().readFile(handle_, buffer, size, nullptr, &transfer)
                                  : Device().writeFile(handle_, buffer, size, nullptr, &transfer);
    if (!finished) {
        const DWORD e = GetLastError();
        if (e != ERROR_IO_PENDING) {
            error = e;
            return 0;
        }
        if (Device().waitForSingleObject(transfer.hEvent, static_cast<DWORD>(limit.count())) !=
            WAIT_OBJECT_0) {
            Device().cancelIoEx(handle_, &transfer);
            error = WAIT_TIMEOUT;
        }
    }
    DWORD moved = 0;
    // Waits for a cancelled transfer to end too: its buffer is in use until then.
    if (!Device().getOverlappedResult(handle_, &transfer, &moved, TRUE) && error == 0) error = GetLastError();
    return moved;
}

uint32_t UsbPort::Write(const uint8_t* bytes, uint32_t count) {
    if (!open_ || !bytes || count == 0) return 0;
    HandleDeviceEvents();
    if (handle_ == INVALID_HANDLE_VALUE) return 0;
    std::lock_guard lock(ioLock_);
    uint32_t done = 0;
    while (done < count) {
        const DWORD piece = std::min<DWORD>(kWritePiece, count - done);
        DWORD error = 0;
        const DWORD n = Transfer(false, const_cast<uint8_t*>(bytes + done), piece, kWriteStallLimit, error);
        done += n;
        if (n < piece) {
            if (error == WAIT_TIMEOUT || error == 0)
                Fail(FailureKind::Timeout, path_ + ": the printer took no data for " +
                                               std::to_string(kWriteStallLimit.count() / 1000) +
                                               " s; is it out of paper?");
            else
                Fail(win32::FailureFromError(path_, error));
            break;
        }
    }
    return done;
}

int32_t UsbPort::Read(uint8_t* buffer, uint32_t size) {
    if (!open_ || !buffer || size == 0) return 0;
    HandleDeviceEvents();
    if (handle_ == INVALID_HANDLE_VALUE) return 0;
    std::lock_guard lock(ioLock_);
    DWORD error = 0;
    const DWORD got = Transfer(true, buffer, size, kReadLimit, error);
    if (got > 0) {
        ClearFailure();
        return static_cast<int32_t>(got);
    }
    if (error == WAIT_TIMEOUT || error == 0)
        Fail(FailureKind::Timeout, "no answer within " + std::to_string(kReadLimit.count() / 1000) + " s");
    else
        Fail(win32::FailureFromError(path_, error));
    return 0;
}

} // namespace tarnwell
