#pragma once

// Well-formed print jobs whose print data comes from a byte source (a fuzzer's input or a seeded
// generator): every command is framed by its own counts, but its data may spell any command.
// A printer that frames its input right answers nothing and changes nothing for such a job.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qtxsim::testing {

class ByteSource {
  public:
    ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The next byte; zero once the source is used up.
    uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
    int Below(int n) { return Next() % n; }
    bool empty() const { return pos_ >= size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

namespace detail {

inline void Put(std::vector<uint8_t>& job, std::initializer_list<int> bytes) {
    for (int b : bytes)
        job.push_back(static_cast<uint8_t>(b));
}
inline void Data(std::vector<uint8_t>& job, ByteSource& s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        job.push_back(s.Next());
}
inline void Le16(std::vector<uint8_t>& job, size_t v) {
    Put(job, {static_cast<int>(v & 0xFF), static_cast<int>(v >> 8)});
}

} // namespace detail

// Appends one command (or a text run) chosen and filled by the source.
inline void AppendCommand(std::vector<uint8_t>& job, ByteSource& s) {
    using detail::Data;
    using detail::Le16;
    using detail::Put;
    switch (s.Below(20)) {
    case 0: { // text
        const int n = 1 + s.Below(64);
        for (int i = 0; i < n; ++i)
            job.push_back(static_cast<uint8_t>(0x20 + s.Next() % 0xE0));
        break;
    }
    case 1:
        Put(job, {0x0A});
        break;
    case 2: { // GS v 0 raster image
        const size_t x = 1 + s.Below(8), y = 1 + s.Below(16);
        Put(job, {0x1D, 'v', '0', s.Below(4)});
        Le16(job, x);
        Le16(job, y);
        Data(job, s, x * y);
        break;
    }
    case 3: { // ESC * column image
        static constexpr int kModes[] = {0, 1, 32, 33};
        const int m = kModes[s.Below(4)];
        const size_t n = 1 + s.Below(32);
        Put(job, {0x1B, '*', m});
        Le16(job, n);
        Data(job, s, m >= 32 ? 3 * n : n);
        break;
    }
    case 4: { // GS ( L graphics
        const size_t n = 2 + s.Below(64);
        Put(job, {0x1D, '(', 'L'});
        Le16(job, n);
        Data(job, s, n);
        break;
    }
    case 5: { // GS 8 L graphics
        const size_t n = 2 + s.Below(64);
        Put(job, {0x1D, '8', 'L', static_cast<int>(n), 0, 0, 0});
        Data(job, s, n);
        break;
    }
    case 6: { // GS ( k two-dimensional codes
        const size_t n = 3 + s.Below(64);
        Put(job, {0x1D, '(', 'k'});
        Le16(job, n);
        Data(job, s, n);
        break;
    }
    case 7: { // GS k m d1...dk NUL, data within the system's characters
        static constexpr char kCode39[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./";
        static constexpr char kCodabar[] = "0123456789ABCDabcd$+-./:";
        const int m = s.Below(7);
        Put(job, {0x1D, 'k', m});
        const int n = s.Below(20);
        for (int i = 0; i < n; ++i)
            job.push_back(static_cast<uint8_t>(m == 4   ? kCode39[s.Below(sizeof kCode39 - 1)]
                                               : m == 6 ? kCodabar[s.Below(sizeof kCodabar - 1)]
                                                        : '0' + s.Below(10)));
        Put(job, {0});
        break;
    }
    case 8: { // GS k m n d1...dn
        const int n = s.Below(64);
        Put(job, {0x1D, 'k', 65 + s.Below(15), n});
        Data(job, s, static_cast<size_t>(n));
        break;
    }
    case 9: { // FS q: NV bit images
        const int images = 1 + s.Below(2);
        Put(job, {0x1C, 'q', images});
        for (int i = 0; i < images; ++i) {
            const size_t x = 1 + s.Below(2), y = 1 + s.Below(2);
            Le16(job, x);
            Le16(job, y);
            Data(job, s, x * y * 8);
        }
        break;
    }
    case 10: { // ESC & user-defined characters
        const int c1 = 0x20 + s.Below(10), c2 = c1 + s.Below(3);
        Put(job, {0x1B, '&', 3, c1, c2});
        for (int c = c1; c <= c2; ++c) {
            const size_t x = s.Below(5);
            Put(job, {static_cast<int>(x)});
            Data(job, s, 3 * x);
        }
        break;
    }
    case 11: { // GS * downloaded bit image
        const int x = 1 + s.Below(3), y = 1 + s.Below(3);
        Put(job, {0x1D, '*', x, y});
        Data(job, s, static_cast<size_t>(x * y * 8));
        break;
    }
    case 12: { // GS D: a Windows bitmap for the graphics memory
        const size_t size = 14 + s.Below(64);
        Put(job, {0x1D, 'D', '0', 'C', '0', ' ', ' ', '1', '1', 'B', 'M'});
        Le16(job, size);
        Put(job, {0, 0});
        Data(job, s, size - 6);
        break;
    }
    case 13: { // FS l: the printer's font stream
        const int blocks = s.Below(3);
        Put(job, {0x1C, 'l', 'd', 's', 'X', 0x06, blocks, 0, 0, 0, 0, 0, 0, 0x40, 0xFF});
        Data(job, s, static_cast<size_t>(blocks) * 256);
        break;
    }
    case 14: { // ESC D: rising tab stops
        Put(job, {0x1B, 'D'});
        int at = 0;
        for (int n = s.Below(6); n > 0 && at < 240; --n)
            job.push_back(static_cast<uint8_t>(at += 1 + s.Below(15)));
        Put(job, {0});
        break;
    }
    case 15: // FS 2: a user-defined Kanji character
        Put(job, {0x1C, '2', 0x77, 0x21 + s.Below(0x5E)});
        Data(job, s, 72);
        break;
    case 16: { // FS g 1: NV user memory
        const size_t n = s.Below(32);
        Put(job, {0x1C, 'g', '1', '0', 0, 0, 0, 0});
        Le16(job, n);
        Data(job, s, n);
        break;
    }
    case 17: { // ESC ( A: beeper
        const size_t n = s.Below(8);
        Put(job, {0x1B, '(', 'A'});
        Le16(job, n);
        Data(job, s, n);
        break;
    }
    case 18: { // ESC Z: a QR code with a two-byte count
        const size_t n = s.Below(300);
        Put(job, {0x1B, 'Z', s.Below(41), 'L' + s.Below(4), 1 + s.Below(8)});
        Le16(job, n);
        Data(job, s, n);
        break;
    }
    default: { // commands with a parameter
        static constexpr uint8_t kCommands[][2] = {{0x1B, 'E'}, {0x1B, 'a'}, {0x1D, '!'}, {0x1B, 'd'},
                                                   {0x1B, 'J'}, {0x1B, 't'}, {0x1B, '4'}, {0x1B, '-'},
                                                   {0x1D, 'B'}, {0x1D, 'h'}, {0x1D, 'w'}, {0x1D, 'H'}};
        const auto& c = kCommands[s.Below(sizeof kCommands / sizeof kCommands[0])];
        Put(job, {c[0], c[1], s.Next()});
        break;
    }
    }
}

// A job of commands until the source is used up or the job is `limit` bytes long.
inline std::vector<uint8_t> MakeJob(ByteSource& s, size_t limit) {
    std::vector<uint8_t> job;
    while (!s.empty() && job.size() < limit)
        AppendCommand(job, s);
    return job;
}

} // namespace qtxsim::testing
