#pragma once

// A USB printer that only the USB device file system reaches (no printer node): its sysfs
// description with binary descriptors for libusb, and an ioctl handler that answers the usbdevfs
// requests libusb makes, with the simulated printer behind the bulk endpoints. Runs under
// umockdev-wrapper; the handler serves ioctls of this process and of child processes alike.

#include "PrinterModel.h"

#include <umockdev.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnwell::testing {

struct UsbDeviceFileLayout {
    int bus = 1;
    int address = 5;
    std::string port = "1-5"; // the device's name in sysfs: bus and port path
    const char* product = "0512";
    std::string serial;        // none when empty
    int interfaceClass = 0xff; // the maker's own
};

// The testbed text of such a device and its interface (no driver bound).
std::string UsbDeviceFileText(const UsbDeviceFileLayout& layout);

class UsbDeviceFile {
  public:
    explicit UsbDeviceFile(UMockdevTestbed* tb);
    ~UsbDeviceFile();
    UsbDeviceFile(const UsbDeviceFile&) = delete;
    UsbDeviceFile& operator=(const UsbDeviceFile&) = delete;

    // Answers the usbdevfs requests on `deviceFile` ("/dev/bus/usb/001/005").
    bool Attach(const std::string& deviceFile);

    // Faults the test turns on.
    std::atomic<bool> claimBusy{false};       // another program has claimed the interface
    std::atomic<bool> stallIn{false};         // the bulk-in endpoint stalls (once)
    std::atomic<bool> goneOnRead{false};      // the device goes away while a read waits (each read)
    std::atomic<const char*> driver{nullptr}; // a kernel driver bound to the interface

    // What the device saw: "claim 0", "release 0", "clear-halt 0x82", ...
    std::vector<std::string> Requests();
    // The bytes the bulk-out endpoint received.
    std::vector<uint8_t> Received();
    qtxsim::PrinterModel& model() { return model_; }
    std::mutex& modelLock() { return lock_; }

    // Serves one ioctl; public for the signal's trampoline.
    bool Handle(UMockdevIoctlClient* client);

  private:
    struct Urb {
        UMockdevIoctlData* urb;    // the client's struct usbdevfs_urb
        UMockdevIoctlData* buffer; // its buffer
        gulong address;            // the urb's address in the client
    };
    bool Reap(UMockdevIoctlClient* client, Urb urb, int status, int length);

    UMockdevTestbed* tb_;
    UMockdevIoctlBase* handler_ = nullptr;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    std::mutex lock_;
    qtxsim::PrinterModel model_;
    std::deque<Urb> done_; // out-urbs finished, waiting to be reaped (with their status)
    std::deque<int> doneStatus_;
    std::deque<Urb> waitingIn_; // in-urbs waiting for the printer's reply
    std::vector<std::string> requests_;
    std::vector<uint8_t> received_;
};

} // namespace tarnwell::testing
