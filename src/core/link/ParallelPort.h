#pragma once

#include "link/PrinterLink.h"
#include "link/Transport.h"
#include "util/Fd.h"

#include <chrono>
#include <string>

namespace tarnwell {

// Status bits of a parallel printer, as the link judges them.
enum ParallelStatus : uint8_t {
    ParallelPaperEmpty = 0x04,
    ParallelOffLine = 0x08,
    ParallelPowerOff = 0x10,
    ParallelNotConnected = 0x20,
    ParallelBusy = 0x40,
    ParallelSelected = 0x80,
};

// Maps the line-printer driver's status register (its LPGETSTATUS answer) onto the status bits.
uint8_t ParallelStatusFromLp(int lpStatus);

// A parallel port on the line-printer driver. The printer must report itself selected and
// nothing else (not busy, on line, paper present) to be opened.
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
    Fd fd_;
    bool open_ = false;
};

} // namespace tarnwell
