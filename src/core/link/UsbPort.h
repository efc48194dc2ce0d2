#pragma once

#include "link/PrinterLink.h"
#include "link/Transport.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace tarnwell {

// A USB printer, as the link's USB part names it: by its node, or (Linux) by its USB device name. When the
// printer is unplugged while the link is open, the device is closed and marked lost (reads and writes give
// 0); when a USB device arrives while it is lost, the printer is opened again and the link works
// on. The device changes are handled between link calls, before each read and write.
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

    // The platform's half: the open device and how its comings and goings are watched. Its
    // header (UsbPort_posix.h, UsbPort_win32.h) tells what it holds.
    struct System;
    const System& system() const { return *system_; }

  private:
    struct SystemDeleter {
        void operator()(System* system) const;
    };
    static System* MakeSystem(UsbPort& port);

    // The failures every platform tells alike.
    void FailStalled();
    void FailNoAnswer();

    LinkContext context_;
    std::string path_;
    bool open_ = false;
    State state_ = NeverOpened;
    std::unique_ptr<System, SystemDeleter> system_;
    std::mutex ioLock_;
};

} // namespace tarnwell
