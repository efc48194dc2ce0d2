#pragma once

// A umockdev testbed with device nodes backed by pseudo-terminals, faked modem and printer status
// ioctls, and a thread that serves the ioctl handler. Tests run under umockdev-wrapper.

#include <umockdev.h>

#include <atomic>
#include <string>
#include <thread>

namespace tarnwell::testing {

class Testbed {
  public:
    Testbed();
    ~Testbed();
    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;

    // Adds devices from umockdev's text form; returns false with the error printed.
    bool Add(const std::string& text);
    // Answers TIOCMGET, LPGETSTATUS (and TIOCOUTQ when asked) on `dev` from the values below; every
    // other ioctl goes to the device.
    bool FakeStatusIoctls(const std::string& dev);
    // The test's end of an emulated node, in raw mode.
    int TestEnd(const std::string& dev);
    void Uevent(const std::string& syspath, const char* action);
    void Remove(const std::string& syspath);

    std::atomic<int> modemLines{0};
    std::atomic<int> lpStatus{0};
    // The output queue TIOCOUTQ reports, for a line that sends at a real speed; -1 asks the device.
    std::atomic<int> queuedOutput{-1};

    UMockdevTestbed* get() { return tb_; }

  private:
    std::atomic<bool> stopping_{false};
    UMockdevTestbed* tb_ = nullptr;
    UMockdevIoctlBase* handler_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
};

// A USB printer-class node, its interface and its USB device, as testbed text.
std::string UsbPrinterText(int index, const char* vendor, const char* product);
// A serial port /dev/ttyS<n>.
std::string SerialPortText(int n);
// A parallel port /dev/lp<n>.
std::string ParallelPortText(int n);

} // namespace tarnwell::testing
