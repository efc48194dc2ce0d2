#pragma once

#include "link/PrinterLink.h"
#include "link/Transport.h"
#include "link/UsbDirect.h"
#include "util/Fd.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell {

// One device change the watcher saw.
struct DeviceEvent {
    std::string action;    // "add" or "remove" (others are passed on too)
    std::string subsystem; // "usb", "usbmisc", ...
    std::string devnode;   // "/dev/usb/lp0", or empty
    std::string syspath;
};

// Tells of USB devices coming and going. The transport asks for what happened between link calls.
class DeviceWatcher {
public:
    virtual ~DeviceWatcher() = default;
    virtual std::vector<DeviceEvent> TakeEvents() = 0;
};

// The platform's watcher (udev here); null when it cannot be made.
std::unique_ptr<DeviceWatcher> MakeUsbWatcher();

// A USB printer: through its printer-class device node or, when no kernel printer driver serves
// it, through its USB device file with libusb (`UsbDirectPort`), named by its port ("1-1.4",
// "1-1.4?serial=0001"); a printer named by its port that has a printer node is reached through the
// node. When the printer is unplugged while the link is open, the device is closed and marked lost
// (reads and writes give 0); when a USB device arrives while it is lost, the stored path (or the
// port) is opened again and the link works on.
class UsbPort final : public Transport {
public:
    enum State { NeverOpened = 0, Present = 1, Lost = -1 };
    // A printer that does not answer must not freeze the program.
    static constexpr std::chrono::milliseconds kReadLimit{1000};
    // A write fails once the printer has taken nothing for this long; a slow printer that keeps
    // taking data is given the time it needs.
    static constexpr std::chrono::milliseconds kWriteStallLimit{10000};

    explicit UsbPort(const LinkContext& context);
    ~UsbPort() override;

    int Configure(const LinkSettings& settings) override;
    int Open() override;
    void Close() override;
    uint32_t Write(const uint8_t* bytes, uint32_t count) override;
    int32_t Read(uint8_t* buffer, uint32_t size) override;

    // Handles the device changes that came in since the last link call.
    void HandleDeviceEvents();
    State state() const { return state_; }

    // True when the printer is reached through libusb rather than a printer node.
    bool direct() const { return direct_ != nullptr; }

private:
    bool OpenDevice();
    int OpenNamed();
    void TakeFailure();
    void CloseDevice();

    LinkContext context_;
    std::string path_;
    std::optional<UsbDeviceName> name_;
    std::unique_ptr<UsbDirectPort> direct_;
    Fd fd_;
    bool open_ = false;
    State state_ = NeverOpened;
    std::unique_ptr<DeviceWatcher> watcher_;
    std::mutex ioLock_;
};

} // namespace tarnwell
