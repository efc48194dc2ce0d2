#pragma once

#include "link/LinkSettings.h"

#include <cstdint>
#include <string>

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
    // Why the last Open failed, for the user (empty when there is nothing to add).
    virtual std::string FailureReason() const { return {}; }
};

} // namespace tarnwell
