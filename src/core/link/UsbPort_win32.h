#pragma once

#include "link/PrinterLink.h"
#include "link/Transport.h"

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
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

// A USB printer opened by its device interface path. A hidden window that receives only messages
// is told of device changes: when the printer goes away the device is closed and marked lost
// (reads and writes give 0); when a USB device arrives while it is lost, the stored path is opened
// again and the link works on. A request to remove the printer safely is refused while the link
// holds it. The window's messages are handled between link calls, before each read and write.
class UsbPort final : public Transport {
  public:
    enum State { NeverOpened = 0, Present = 1, Lost = -1 };
    // A printer that does not answer must not freeze the program.
    static constexpr std::chrono::milliseconds kReadLimit{1000};
    // A write fails once a piece of this size has not been taken for this long.
    static constexpr std::chrono::milliseconds kWriteStallLimit{10000};
    static constexpr DWORD kWritePiece = 4096;

    explicit UsbPort(const LinkContext& context);
    ~UsbPort() override;

    int Configure(const LinkSettings& settings) override;
    int Open() override;
    void Close() override;
    uint32_t Write(const uint8_t* bytes, uint32_t count) override;
    int32_t Read(uint8_t* buffer, uint32_t size) override;

    // The watcher's answer to one WM_DEVICECHANGE.
    LRESULT OnDeviceChange(WPARAM event, LPARAM data);
    // Handles the device-change messages that came in since the last link call.
    void HandleDeviceEvents();

    State state() const { return state_; }
    HWND watcherWindow() const { return window_; }
    HANDLE deviceHandle() const { return handle_; }

  private:
    using Transport::Fail;
    void Fail(LinkFailure failure) { Transport::Fail(failure.kind, std::move(failure.detail)); }
    bool OpenDevice();
    void CloseDevice();
    bool MakeWindow();
    // Runs one overlapped transfer and waits at most `limit` for it; returns the bytes moved.
    DWORD Transfer(bool reading, void* buffer, DWORD size, std::chrono::milliseconds limit, DWORD& error);

    LinkContext context_;
    std::string path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool open_ = false;
    State state_ = NeverOpened;
    HWND window_ = nullptr;
    HDEVNOTIFY arrivalNotify_ = nullptr;
    bool arrivalPending_ = true; // the interface-arrival registration is made once per object
    HDEVNOTIFY handleNotify_ = nullptr;
    std::mutex ioLock_;
};

// Whether a path is a USB device's interface path ("\\?\usb#vid_...").
bool IsUsbInterfacePath(const std::string& path);

} // namespace tarnwell
