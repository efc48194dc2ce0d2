#include "link/UsbPort_win32.h"

#include "link/DeviceIo_win32.h"
#include "util/Handle_win32.h"

#include <algorithm>
#include <dbt.h>

namespace tarnwell {

// The device, opened overlapped, and the hidden window that is told of device changes.
struct UsbPort::System {
    UsbPort& port;
    HANDLE handle = INVALID_HANDLE_VALUE;
    HWND window = nullptr;
    HDEVNOTIFY arrivalNotify = nullptr;
    bool arrivalPending = true; // the interface-arrival registration is made once per object
    HDEVNOTIFY handleNotify = nullptr;

    // The watcher's answer to one WM_DEVICECHANGE.
    LRESULT OnDeviceChange(WPARAM event, LPARAM data);
    bool OpenDevice();
    // Does nothing when no device is open, so it can be called again at any point.
    void CloseDevice();
    bool MakeWindow();
    void Fail(LinkFailure failure) { port.Fail(failure.kind, std::move(failure.detail)); }
    // Runs one overlapped transfer and waits at most `limit` for it; returns the bytes moved.
    DWORD Transfer(bool reading, void* buffer, DWORD size, std::chrono::milliseconds limit, DWORD& error);
};

namespace {

using win32::Device;
using win32::Notify;

constexpr char kWatcherClass[] = "TarnwellUsbWatcher";
constexpr char kWatcherName[] = "USBPNPWindow";

LRESULT CALLBACK WatcherProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DEVICECHANGE) {
        auto* system = reinterpret_cast<UsbPort::System*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // Messages sent while the window is being created come before its user data is set, so the
        // pointer can still be null here.
        return system ? system->OnDeviceChange(w, l) : TRUE;
    }
    return DefWindowProcA(window, message, w, l);
}

bool WatcherClassRegistered() {
    // Registered on first use and shared by all ports in the process. The result is kept, so a
    // failed registration is not tried again.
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
    // A changeable copy of the system's table: a test can replace its entries and restore them
    // from SystemNotifyCalls.
    static NotifyCalls calls = SystemNotifyCalls();
    return calls;
}

} // namespace win32

bool IsUsbInterfacePath(const std::string& path) {
    // Eight characters are the four of the prefix plus "usb#", so the substr below stays in range.
    // For "\\?\USB#VID_2D37" it yields "USB#", which matches once lowered.
    if (path.size() < 8 || !(path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\"))) return false;
    std::string bus = path.substr(4, 4);
    std::transform(bus.begin(), bus.end(), bus.begin(), [](unsigned char c) { return std::tolower(c); });
    return bus == "usb#";
}

UsbPort::System* UsbPort::MakeSystem(UsbPort& port) {
    return new System{port};
}

void UsbPort::SystemDeleter::operator()(System* system) const {
    delete system;
}

HWND UsbWatcherWindow(const UsbPort& port) {
    return port.system().window;
}

HANDLE UsbDeviceHandle(const UsbPort& port) {
    return port.system().handle;
}

int UsbPort::Configure(const LinkSettings& settings) {
    const UsbLink* usb = settings.as<UsbLink>();
    if (!usb) return 0;
    // A printer is reached here by its device interface path; a USB port name is refused when the
    // link opens, as any other path that is not a USB device's.
    const auto* node = std::get_if<UsbNode>(&usb->device);
    path_ = node ? node->path : UsbDeviceNameText(std::get<UsbDeviceName>(usb->device));
    return path_.empty() ? 0 : 1;
}

bool UsbPort::System::MakeWindow() {
    // The window stays through a loss, so opening again reuses it.
    if (window) return true;
    if (!WatcherClassRegistered()) return false;
    // A window that receives only messages: device changes reach it, nothing is shown.
    window = CreateWindowExA(0, kWatcherClass, kWatcherName, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    // The window keeps a bare pointer to this object, so it must be destroyed before the object
    // is; Close, which the port's destructor calls, sees to that.
    if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return window != nullptr;
}

void UsbPort::System::CloseDevice() {
    // The registration refers to the handle, so it is ended before the handle is closed.
    if (handleNotify) Notify().unregisterNotification(handleNotify);
    handleNotify = nullptr;
    if (handle != INVALID_HANDLE_VALUE) Device().closeHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

bool UsbPort::System::OpenDevice() {
    // The open below shares the device with nobody, so a handle still held here would make it
    // fail.
    CloseDevice();
    if (!IsUsbInterfacePath(port.path_)) {
        port.Fail(FailureKind::WrongDevice, port.path_ + " is not the path of a USB device.");
        return false;
    }
    // Overlapped, so that a read or write that the printer does not serve can be given up.
    handle = Device().createFile(port.path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Fail(win32::FailureFromError(port.path_, GetLastError()));
        return false;
    }
    DEV_BROADCAST_HANDLE filter{};
    filter.dbch_size = sizeof filter;
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    // Removal notices carry this handle, and OnDeviceChange compares it with the open one.
    filter.dbch_handle = handle;
    // Without it a removal goes unnoticed until a read or write fails; the link still works.
    handleNotify = Notify().registerNotification(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return true;
}

int UsbPort::Open() {
    System& s = *system_;
    // After a loss the handle is invalid while the window and the arrival registration remain, so
    // Open goes on and only opens the device again.
    if (s.handle != INVALID_HANDLE_VALUE) return open_ ? 1 : 0;
    ClearFailure();
    // The window comes first because OpenDevice registers it as the receiver of removal notices.
    if (!s.MakeWindow())
        return Fail(FailureKind::Resources, "device changes cannot be watched (no window for them)");
    if (!s.OpenDevice()) return 0;
    if (s.arrivalPending) {
        DEV_BROADCAST_DEVICEINTERFACE_A filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = win32::kUsbDeviceInterface;
        s.arrivalNotify = Notify().registerNotification(s.window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        // Unlike the removal notice, this one is required: it tells of a lost printer's return.
        // The device just opened is closed again, so a failed Open leaves no handle behind.
        if (!s.arrivalNotify) {
            s.CloseDevice();
            return Fail(FailureKind::Resources, "device changes cannot be watched (the system refused)");
        }
        s.arrivalPending = false;
    }
    open_ = true;
    state_ = Present;
    return 1;
}

void UsbPort::Close() {
    System& s = *system_;
    // Pending transfers are cancelled first. Both registrations then end while their window still
    // exists, and the handle is closed last.
    if (s.handle != INVALID_HANDLE_VALUE) Device().cancelIo(s.handle);
    if (s.handleNotify) Notify().unregisterNotification(s.handleNotify);
    // Cleared so that CloseDevice below does not unregister it a second time.
    s.handleNotify = nullptr;
    if (s.arrivalNotify) Notify().unregisterNotification(s.arrivalNotify);
    s.arrivalNotify = nullptr;
    // The registration belonged to the window destroyed below, so the next Open has to make a new
    // one.
    s.arrivalPending = true;
    if (s.window) DestroyWindow(s.window);
    s.window = nullptr;
    s.CloseDevice();
    open_ = false;
}

LRESULT UsbPort::System::OnDeviceChange(WPARAM event, LPARAM data) {
    // Some device-change events carry no data block, and the header read below needs one.
    if (data == 0) return TRUE;
    // Any change while the printer is lost is a cue to try its path again.
    if (port.state_ == Lost && OpenDevice()) port.state_ = Present;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    switch (header->dbch_devicetype) {
    case DBT_DEVTYP_DEVICEINTERFACE:
        // Still lost here means that the attempt above failed; an arriving interface earns the
        // path a second try.
        if (event == DBT_DEVICEARRIVAL && port.state_ == Lost && OpenDevice()) port.state_ = Present;
        return TRUE;
    case DBT_DEVTYP_HANDLE: {
        const auto* notice = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(data);
        // Only a notice about the handle now open counts; one about another handle must not close
        // it.
        if (handle == INVALID_HANDLE_VALUE || notice->dbch_handle != handle) return TRUE;
        switch (event) {
        case DBT_DEVICEQUERYREMOVE:
            return BROADCAST_QUERY_DENY; // the link holds the printer
        // Whichever of the two comes first releases the device and marks the printer lost. Until
        // it is opened again, reads and writes find no handle and return 0.
        case DBT_DEVICEREMOVEPENDING:
        case DBT_DEVICEREMOVECOMPLETE:
            if (handleNotify) Notify().unregisterNotification(handleNotify);
            handleNotify = nullptr;
            if (port.open_) {
                Device().closeHandle(handle);
                handle = INVALID_HANDLE_VALUE;
            }
            port.state_ = Lost;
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
    System& s = *system_;
    // There is no window before the first Open or after Close. A null window would make
    // PeekMessage take messages of the thread's other windows as well.
    if (!s.window) return;
    // Notifications sent to the window are handled inside PeekMessage; posted ones are dispatched.
    MSG message;
    // Empties the queue instead of taking one message, since a removal and a return may both have
    // come between two link calls.
    while (PeekMessageA(&message, s.window, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

DWORD UsbPort::System::Transfer(bool reading, void* buffer, DWORD size, std::chrono::milliseconds limit,
                                DWORD& error) {
    error = 0;
    // A manual-reset event, unset at first: the wait below must leave it set, because
    // getOverlappedResult relies on it afterwards.
    win32::Handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!done) {
        error = GetLastError();
        return 0;
    }
    OVERLAPPED transfer{};
    transfer.hEvent = done.get();
    // No byte count is asked for here; it comes from getOverlappedResult, whether the transfer
    // ends at once or later.
    const BOOL finished = reading ? Device().readFile(handle, buffer, size, nullptr, &transfer)
                                  : Device().writeFile(handle, buffer, size, nullptr, &transfer);
    if (!finished) {
        const DWORD e = GetLastError();
        // Pending only means that the transfer has started. With any other error nothing is under
        // way, so there is nothing to wait for or cancel.
        if (e != ERROR_IO_PENDING) {
            error = e;
            return 0;
        }
        if (Device().waitForSingleObject(transfer.hEvent, static_cast<DWORD>(limit.count())) !=
            WAIT_OBJECT_0) {
            Device().cancelIoEx(handle, &transfer);
            // Set before the result is fetched, and kept by the error == 0 test below, so the
            // cancellation's own error does not hide the timeout.
            error = WAIT_TIMEOUT;
        }
    }
    DWORD moved = 0;
    // Waits for a cancelled transfer to end too: its buffer is in use until then.
    if (!Device().getOverlappedResult(handle, &transfer, &moved, TRUE) && error == 0) error = GetLastError();
    // Can be above 0 even after a timeout, when some bytes moved before the cancellation.
    return moved;
}

uint32_t UsbPort::Write(const uint8_t* bytes, uint32_t count) {
    System& s = *system_;
    if (!open_ || !bytes || count == 0) return 0;
    HandleDeviceEvents();
    if (s.handle == INVALID_HANDLE_VALUE) return 0;
    std::lock_guard lock(ioLock_);
    uint32_t done = 0;
    while (done < count) {
        // A count of 10000 goes out as 4096, 4096 and 1808 bytes. Each piece has the full stall
        // limit to itself, so a long job may take longer than that in total.
        const DWORD piece = std::min<DWORD>(kUsbWritePiece, count - done);
        DWORD error = 0;
        const DWORD n = s.Transfer(false, const_cast<uint8_t*>(bytes + done), piece, kWriteStallLimit, error);
        // Added before the check, so the bytes of a piece cut short are counted in the result.
        done += n;
        if (n < piece) {
            // A short piece without an error is told as a stall too, since the printer stopped
            // taking data.
            if (error == WAIT_TIMEOUT || error == 0)
                FailStalled();
            else
                s.Fail(win32::FailureFromError(path_, error));
            break;
        }
    }
    return done;
}

int32_t UsbPort::Read(uint8_t* buffer, uint32_t size) {
    System& s = *system_;
    if (!open_ || !buffer || size == 0) return 0;
    HandleDeviceEvents();
    if (s.handle == INVALID_HANDLE_VALUE) return 0;
    std::lock_guard lock(ioLock_);
    DWORD error = 0;
    const DWORD got = s.Transfer(true, buffer, size, kReadLimit, error);
    // Bytes that arrived before a timeout count as an answer: the error is dropped and an earlier
    // failure is cleared.
    if (got > 0) {
        ClearFailure();
        return static_cast<int32_t>(got);
    }
    // An empty read that ends without an error is told the same way as a timeout; other errors
    // keep the system's reason.
    if (error == WAIT_TIMEOUT || error == 0)
        FailNoAnswer();
    else
        s.Fail(win32::FailureFromError(path_, error));
    return 0;
}

} // namespace tarnwell
