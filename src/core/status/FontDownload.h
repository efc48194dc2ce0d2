#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarnwell {

// A font stream on its way to the printer: one piece of at most kChunk bytes per timer round,
// going on from the first byte that did not go out.
class FontDownload {
  public:
    static constexpr uint32_t kChunk = 4096;

    explicit FontDownload(std::vector<uint8_t> stream) : stream_(std::move(stream)) {}

    // The bytes of the next round, and whether they are the last of the stream.
    std::span<const uint8_t> NextPiece() const {
        return std::span<const uint8_t>(stream_).subspan(cursor_, LastPiece() ? remaining() : kChunk);
    }
    bool LastPiece() const { return remaining() <= kChunk; }
    // Counts a round that sent `count` bytes of its piece.
    void Sent(uint32_t count) {
        ++rounds_;
        cursor_ += count;
    }

    uint32_t remaining() const { return static_cast<uint32_t>(stream_.size() - cursor_); }
    uint32_t rounds() const { return rounds_; }

  private:
    std::vector<uint8_t> stream_;
    uint32_t cursor_ = 0;
    uint32_t rounds_ = 0;
};

} // namespace tarnwell
