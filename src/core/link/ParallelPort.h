#pragma once

#include "link/PrinterLink.h"
#include "link/Transport.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarnwell {

// Status bits of a parallel printer: the port driver's answer on Windows, the line-printer
// driver's status register mapped onto them on Linux.
enum ParallelStatus : uint8_t {
    ParallelInit = 0x01,
    ParallelAutoFeed = 0x02,
    ParallelPaperEmpty = 0x04,
    ParallelOffLine = 0x08,
    ParallelPowerOff = 0x10,
    ParallelNotConnected = 0x20,
    ParallelBusy = 0x40,
    ParallelSelected = 0x80,
};

// Why a status byte is not "ready", as words for the user ("busy, off line"); empty when it is.
std::string ParallelStatusProblem(uint8_t status);

// The read time limits of a parallel port: a read of n bytes gives up after constant + n * perByte,
// or once `interval` passes between two bytes.
struct ReadLimits {
    std::chrono::milliseconds interval{10};
    std::chrono::milliseconds perByte{10};
    std::chrono::milliseconds constant{10};
    bool operator==(const ReadLimits&) const = default;
};

// A parallel port: the device of the link's parallel part. The printer must report itself
// selected and nothing else (not busy, on line, paper present, powered, connected) to be opened.
class ParallelPort final : public Transport {
  public:
    // As the window sets them: 10 ms, 10 ms per byte and 10 ms; five minutes for any write.
    static constexpr ReadLimits kReadLimits{};
    static constexpr std::chrono::milliseconds kWriteConstant{300000};

    explicit ParallelPort(const LinkContext& context);
    ~ParallelPort() override;

    int Configure(const LinkSettings& settings) override;
    int Open() override;
    void Close() override;
    uint32_t Write(const uint8_t* bytes, uint32_t count) override;
    int32_t Read(uint8_t* buffer, uint32_t size) override;
    std::optional<uint8_t> PortStatusLines() override;

  private:
    // The open port as the platform holds it; the platform file closes it.
    struct Line;
    struct LineCloser {
        void operator()(Line* line) const;
    };

    int FailOpen(LinkFailure failure);

    // The system calls, in the platform file.
    // Opens the device and reads the printer's status.
    LinkFailure OpenLine(uint8_t& status);
    // Reads the printer's status on the open device; false when the port did not tell it.
    bool ReadLines(uint8_t& status);
    // Readies a port found ready for the conversation.
    void PrepareLine();
    void CloseLine();
    // A write within the write limit; false when the system refused it.
    bool WriteLine(const uint8_t* bytes, uint32_t count, uint32_t& written);
    // A read within the read limits; what came.
    uint32_t ReadLine(uint8_t* buffer, uint32_t size);

    LinkContext context_;
    std::string device_;
    std::unique_ptr<Line, LineCloser> line_;
    bool open_ = false;
    std::optional<uint8_t> openLines_; // what the last Open read
};

} // namespace tarnwell
