#pragma once

#include "link/PrinterLink.h"
#include "link/Transport.h"
#include "util/ExitCleanup.h"
#include "util/Fd.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <termios.h>

namespace tarnwell {

// A serial line on the terminal interface. The printer must assert DSR to be taken as present.
class SerialPort final : public Transport {
public:
    static constexpr std::chrono::milliseconds kOpenSettle{100};
    // A read of n bytes ends after 100 + 10 n ms, or 10 ms after the last byte once one came.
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
    // Waits until the line has sent what is queued or `deadline` has passed; returns what is
    // still queued.
    int WaitForLineToDrain(std::chrono::steady_clock::time_point deadline);
    void ForgetCleanup();
    void GiveLineBack();

    LinkContext context_;
    std::string device_;
    LinkSettings settings_;
    Fd fd_;
    bool open_ = false;
    termios original_{};
    std::optional<ExitCleanup::Id> cleanup_;
    std::mutex ioLock_;
};

// The termios line settings for the given link settings, applied on top of `base`. False when the
// speed has no terminal equivalent.
bool MakeLineSettings(const LinkSettings& settings, termios& base);

// How long the line needs to send `bytes` characters at the settings' speed and format.
std::chrono::microseconds LineTime(const LinkSettings& settings, uint32_t bytes);

} // namespace tarnwell
