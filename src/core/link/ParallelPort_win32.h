#pragma once

#include "link/PrinterLink.h"
#include "link/Transport.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <windows.h>

namespace tarnwell {

// An LPT port. The parallel port driver's status must be exactly "selected" (not busy, on line,
// paper present, powered, connected) for the port to be opened.
class ParallelPort final : public Transport {
  public:
    static constexpr std::chrono::milliseconds kWriteConstant{300000}; // five minutes for a write

    explicit ParallelPort(const LinkContext& context);
    ~ParallelPort() override;

    int Configure(const LinkSettings& settings) override;
    int Open() override;
    void Close() override;
    uint32_t Write(const uint8_t* bytes, uint32_t count) override;
    int32_t Read(uint8_t* buffer, uint32_t size) override;

    const ReadLimits& readLimits() const { return readLimits_; }
    std::chrono::milliseconds writePerByte() const { return writePerByte_; }

  private:
    int FailOpen(LinkFailure failure);

    LinkContext context_;
    std::string device_;
    ReadLimits readLimits_;
    std::chrono::milliseconds writePerByte_{0};
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool open_ = false;
};

// The port's time limits: the read limits and write time per byte of the settings, and five
// minutes for every write.
COMMTIMEOUTS ParallelTimeLimits(const ReadLimits& read, std::chrono::milliseconds writePerByte);

// Why a status byte is not "ready", as words for the user ("busy, off line"); empty when it is.
std::string ParallelStatusProblem(uint8_t status);

} // namespace tarnwell
