#pragma once

// USB printers that no kernel printer driver serves: reached through the kernel's USB device file
// system (/dev/bus/usb/BBB/DDD) with libusb, loaded on first use.

#include "link/Transport.h"
#include "link/UsbDeviceName.h"
#include "util/ExitCleanup.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

// Where a named printer is now, as the device manager sees it.
struct UsbDeviceLocation {
    std::string syspath;
    std::string deviceFile;  // /dev/bus/usb/BBB/DDD
    std::string printerNode; // /dev/usb/lpN when the kernel's printer driver serves it, else empty
    std::string serial;
    int bus = 0;
    int address = 0;
    uint16_t productId = 0;
};
// The supported printer at `name`'s port (with its serial number, when the name gives one); null
// with a sentence in `why` when there is none.
std::optional<UsbDeviceLocation> LocateUsbDevice(const UsbDeviceName& name, std::string* why);

// The link to such a printer, named by the USB device name of its link: claims the interface that has a
// bulk-out and a bulk-in endpoint, with the write and read limits of the printer node. A kernel driver that
// holds the interface is never detached: the link says which driver holds it instead.
class UsbDirectPort final : public Transport {
  public:
    static constexpr std::chrono::milliseconds kReadLimit{1000};
    static constexpr std::chrono::milliseconds kWriteStallLimit{10000};

    UsbDirectPort();
    ~UsbDirectPort() override;

    int Configure(const LinkSettings& settings) override;
    int Open() override;
    void Close() override;
    uint32_t Write(const uint8_t* bytes, uint32_t count) override;
    int32_t Read(uint8_t* buffer, uint32_t size) override;

    // The device is gone: closes it (the next write or read fails as "gone").
    void MarkGone();
    const std::string& syspath() const { return location_.syspath; }
    const UsbDeviceName& name() const { return name_; }
    bool isOpen() const { return device_ != nullptr; }

    struct Device; // libusb's context, handle and the claimed interface

  private:
    void ReleaseAndClose();
    bool FailTransfer(int error, const char* what);

    UsbDeviceName name_;
    UsbDeviceLocation location_;
    std::unique_ptr<Device> device_;
    std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();
    std::optional<ExitCleanup::Id> cleanup_;
    bool gone_ = false;
};

} // namespace tarnwell
