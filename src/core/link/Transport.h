#pragma once

#include "link/LinkSettings.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace tarnwell {

// One way of moving bytes to a printer. Results follow the link's contract: 1/0 for Configure and
// Open, byte counts for Write and Read (Read may return -1 on a network error).
class Transport {
  public:
    virtual ~Transport() = default;
    virtual int Configure(const LinkSettings& settings) = 0;
    virtual int Open() = 0;
    virtual void Close() = 0;
    virtual uint32_t Write(const uint8_t* bytes, uint32_t count) = 0;
    virtual int32_t Read(uint8_t* buffer, uint32_t size) = 0;

    // A write that the next call continues, for a stream sent in parts: a transport that pauses
    // between the pieces of one write pauses after this part as well.
    virtual uint32_t WritePart(const uint8_t* bytes, uint32_t count) { return Write(bytes, count); }

    // A parallel port's status lines (ParallelStatus bits): read now while the port is open,
    // otherwise as the last Open found them (also when they kept it from opening); nothing on
    // other links, or before the lines were read.
    virtual std::optional<uint8_t> PortStatusLines() { return std::nullopt; }

    // Why the last Open failed, or why the last read or write since brought nothing.
    const LinkFailure& failure() const { return failure_; }

  protected:
    int Fail(FailureKind kind, std::string detail) {
        failure_ = {kind, std::move(detail)};
        return 0;
    }
    void ClearFailure() { failure_ = {}; }
    // The end of a read that brought `got` bytes: what came clears the failure, nothing is a
    // time-out.
    int32_t ReadEnded(uint32_t got) {
        if (got > 0)
            ClearFailure();
        else
            Fail(FailureKind::Timeout, "the printer did not answer");
        return static_cast<int32_t>(got);
    }

  private:
    LinkFailure failure_;
};

} // namespace tarnwell
