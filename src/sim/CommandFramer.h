#pragma once

// Cuts the byte stream a receipt printer receives into its commands. Every command of the command
// set has a known length: a fixed one, or one its own parameters give (a length prefix, a raster
// size, a barcode's data count or terminator, ...). Print data inside a command therefore never
// reaches the command stream, whatever its bytes spell.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qtxsim {

inline constexpr uint8_t NUL = 0x00, HT = 0x09, LF = 0x0A, FF = 0x0C, CR = 0x0D, DLE = 0x10, CAN = 0x18,
                         ESC = 0x1B, FS = 0x1C, GS = 0x1D;

// How the length of a command follows from its bytes.
enum class Form : uint8_t {
    Fixed,       // `size` bytes in all
    Len16,       // `size` header bytes, then as many data bytes as the 16-bit count at `at` says
                 // (ESC ( / GS ( / FS ( pL pH, ESC Z m n k dL dH, FS g 1)
    Len32,       // the same with a 32-bit count (GS 8 L)
    ColumnImage, // ESC * m nL nH: n columns of 1 or 3 bytes
    Raster,      // GS v 0 / GS Q 0 m xL xH yL yH: x bytes by y dots
    Defined,     // GS * x y: x * y * 8 bytes
    Barcode,     // GS k m: data up to NUL (m 0-6) or n data bytes (GS k m n, m 65-79)
    TabStops,    // ESC D: up to 32 rising positions, ended by NUL
    UserChars,   // ESC & y c1 c2, then for each character x and y * x bytes
    NvImages,    // FS q n, then n images of xL xH yL yH and x * y * 8 bytes
    Bmp,         // GS D m fn a kc1 kc2 b c, then a Windows bitmap that gives its own size
    Cut,         // GS V m [n]
    RealTime,    // DLE EOT n [a]
    RealTimeDc4, // DLE DC4 fn ...
    FontStream,  // FS l "dsX": the printer's own font stream, 15 header bytes and n blocks of 256
    Counter,     // GS C ; sa ; sb ; sn ; sr ; sc ;: five decimal numbers, each ended by ';'
};

struct CommandShape {
    uint8_t prefix; // ESC, GS, FS or DLE
    uint8_t code;   // the byte after it
    int16_t third;  // the byte after that when it picks the command (GS v 0, GS 8 L, ...), else -1
    Form form;
    uint8_t size; // header size (the whole size for Fixed)
    uint8_t at;   // where the length count is, for Len16 and Len32
    const char* name;
};

// The command set, one entry per command (or per form of a command).
const std::vector<CommandShape>& CommandTable();

enum class FrameKind : uint8_t {
    Text,    // a run of printable bytes (0x20 and up); a long run may come in pieces
    Control, // one byte below 0x20 that starts no command: HT, LF, FF, CR, CAN or an ignored byte
    Command, // a whole command of the table
    Unknown, // an ESC/GS/FS pair (or a lone DLE) that starts no command; skipped alone
};

struct Frame {
    FrameKind kind;
    const CommandShape* shape = nullptr; // for Command
    const uint8_t* bytes = nullptr;      // the bytes; for a Command its first `kept` bytes
    size_t kept = 0;
    uint64_t length = 0; // the whole length of the frame
    bool whole() const { return kept == length; }
    std::string_view text() const { return {reinterpret_cast<const char*>(bytes), kept}; }
};

class CommandFramer {
  public:
    // A command longer than this is not kept whole: only its first kHeadKeep bytes (enough for
    // every header) are handed over, the rest is counted and dropped.
    static constexpr size_t kKeepLimit = 8192;
    static constexpr size_t kHeadKeep = 64;

    using Handler = std::function<void(const Frame&)>;

    explicit CommandFramer(Handler handler) : handler_(std::move(handler)) {}

    // Takes bytes, handing every completed frame to the handler in order. When the handler asks
    // for a Reset (a restart), the rest of `bytes` is dropped; Feed returns the count it took.
    size_t Feed(const uint8_t* bytes, size_t count);

    // Forgets a command begun but not completed (a new connection, a restart).
    void Reset();

    // The command begun and not completed, if any.
    const CommandShape* pending() const { return state_ == State::Idle ? nullptr : shape_; }
    bool inCommand() const { return state_ != State::Idle; }

  private:
    enum class State : uint8_t { Idle, Header, Body, Terminated, Segments };

    size_t Process(const uint8_t* bytes, size_t count);
    size_t TakeCommandBytes(const uint8_t* bytes, size_t count);
    size_t TakeSegmentBytes(const uint8_t* bytes, size_t count);
    // Whether `b` goes on the data of a terminated command (barcode data, tab stops).
    bool TerminatedTakes(uint8_t b) const;
    void Keep(const uint8_t* bytes, size_t count);
    // With the header bytes so far: picks the command and its length, or waits for more.
    void Measure();
    void StartBody(uint64_t total);
    void StartSegments(uint32_t count, uint8_t headSize);
    // The first `count` bytes of the header start no command: they are skipped and the rest of
    // the header is read again from the start.
    void Reject(size_t count);
    void Finish();
    void Clear();
    void Emit(const Frame& f);

    Handler handler_;
    State state_ = State::Idle;
    const CommandShape* shape_ = nullptr;
    std::vector<uint8_t> buf_; // the command's bytes, up to the keep limit
    uint64_t seen_ = 0;        // bytes of the command taken so far
    uint64_t total_ = 0;       // its whole length, once known (Body)
    uint64_t segmentLeft_ = 0; // Segments: data bytes left in the current segment
    uint32_t segmentsLeft_ = 0;
    uint8_t segmentHeadSize_ = 0;
    uint8_t segmentHead_[4] = {};
    uint8_t segmentHeadSeen_ = 0;
    bool stop_ = false;     // a Reset came from the handler
    bool emitting_ = false; // inside the handler
};

} // namespace qtxsim
