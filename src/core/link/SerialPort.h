#pragma once

#include "link/PrinterLink.h"
#include "link/Transport.h"
#include "util/ExitCleanup.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tarnwell {

// A serial line: the device of the link's serial part, run with its line settings and the time
// limits below. The printer must assert DSR to be taken as present.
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
    // The port as the platform holds it: the open device and the line as it was found, given
    // back when the port is closed.
    struct Line;
    struct LineDeleter {
        void operator()(Line* line) const;
    };
    static Line* MakeLine();

    int FailOpen(LinkFailure failure);
    void ForgetCleanup();
    void GiveLineBack();

    // The failures every platform tells alike.
    LinkFailure NoPort() const;
    LinkFailure NoModemLines() const;
    LinkFailure NoDsr() const;
    void FailWriteLimit();
    // The port as the messages name it: its device on Linux; on Windows the port as the system
    // lists it, without the device namespace that COM10 and up are opened in.
    std::string Shown() const;

    LinkContext context_;
    std::string device_;
    LineSettings settings_;
    std::unique_ptr<Line, LineDeleter> line_;
    bool open_ = false;
    std::optional<ExitCleanup::Id> cleanup_;
    std::mutex ioLock_;
};

// How long the line needs to send `bytes` characters at the settings' speed and format.
std::chrono::microseconds LineTime(const LineSettings& settings, uint32_t bytes);

} // namespace tarnwell
