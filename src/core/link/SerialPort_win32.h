#pragma once

#include "link/PrinterLink.h"
#include "link/Transport.h"
#include "util/ExitCleanup.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <windows.h>

namespace tarnwell {

// A COM port with the system's line settings and time limits. The printer must assert DSR to be
// taken as present.
class SerialPort final : public Transport {
  public:
    static constexpr std::chrono::milliseconds kOpenSettle{100};
    // A read of n bytes ends after 100 + 10 n ms, or when more than 10 ms pass between two bytes.
    static constexpr std::chrono::milliseconds kReadConstant{100};
    static constexpr std::chrono::milliseconds kReadPerByte{10};
    static constexpr std::chrono::milliseconds kReadInterval{10};
    // A write of n bytes gives up after 3000 + 5 n ms.
    static constexpr std::chrono::milliseconds kWriteConstant{3000};
    static constexpr std::chrono::milliseconds kWritePerByte{5};

    explicit SerialPort(const LinkContext& context);
    ~SerialPort() override;

    int Configure(const LinkSettings& settings) override;
    int Open() override;
    void Close() override;
    uint32_t Write(const uint8_t* bytes, uint32_t count) override;
    int32_t Read(uint8_t* buffer, uint32_t size) override;

    const std::string& devicePath() const { return device_; }

  private:
    int FailOpen(LinkFailure failure);
    void GiveLineBack();
    void ForgetCleanup();

    LinkContext context_;
    std::string device_;
    LinkSettings settings_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool open_ = false;
    // The line as it was found, given back when the port is closed.
    std::optional<DCB> originalLine_;
    std::optional<COMMTIMEOUTS> originalLimits_;
    std::optional<ExitCleanup::Id> cleanup_;
    std::mutex ioLock_;
};

// The line settings that Open writes: `base` as the port reported it with exactly the members for
// speed, character format and handshake changed.
DCB MakeLineSettings(const LinkSettings& settings, DCB base);

// The fixed time limits of the serial link.
COMMTIMEOUTS SerialTimeLimits();

} // namespace tarnwell
