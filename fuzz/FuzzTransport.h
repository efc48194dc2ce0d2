#pragma once

#include "link/Transport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tarnwell::fuzzing {

// A printer whose every answer comes from the fuzzer's bytes: each read takes a length byte
// (0 reads nothing, 0xFF reads a socket error) and then that many bytes; writes succeed.
class FuzzTransport final : public Transport {
  public:
    FuzzTransport(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int Configure(const LinkSettings&) override { return 1; }
    int Open() override { return 1; }
    void Close() override {}
    uint32_t Write(const uint8_t*, uint32_t count) override { return count; }
    int32_t Read(uint8_t* buffer, uint32_t size) override {
        if (pos_ >= size_) return 0;
        const uint8_t want = data_[pos_++];
        if (want == 0xFF) return -1;
        const size_t n = std::min<size_t>({want, size, size_ - pos_});
        std::copy_n(data_ + pos_, n, buffer);
        pos_ += n;
        return static_cast<int32_t>(n);
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace tarnwell::fuzzing
