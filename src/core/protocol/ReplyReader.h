#pragma once

#include "link/LinkSettings.h"
#include "protocol/Commands.h"
#include "settings/MemorySwitchTable.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tarnwell {

class PrinterLink;
class Pauser;

struct SwitchReply {
    SwitchPins pins{};     // all PinNoChange unless the reply was whole
    bool answered = false; // a whole, well-framed reply came
};

// Reads the printer's short replies. Serial and parallel links read byte by byte, USB and
// Ethernet links one block; every fixed wait goes through the pauser.
class ReplyReader {
  public:
    static constexpr std::chrono::milliseconds kBlockWait{200};
    static constexpr std::chrono::milliseconds kByteWait{100};
    static constexpr std::chrono::milliseconds kQuietRoundWait{50};
    static constexpr int kQuietRounds = 5; // FlushUntilQuiet ends after this many quiet rounds in a row
    static constexpr int kVersionRetries = 10;
    static constexpr uint8_t kVersionOk = 0x63; // "c"
    static constexpr uint8_t kTextHeader = 0x5F;
    static constexpr uint8_t kSwitchHeader = 0x37;
    static constexpr uint8_t kSwitchMarker = 0x21;
    static constexpr int kSwitchReplySize = 11;
    // Reads of what is left of a reply that failed, before the next request goes out.
    static constexpr int kMaxDiscardReads = 16;
    // What is read away at most of a text reply that did not fit its block.
    static constexpr size_t kMaxDiscardBytes = 64 * 1024;
    // A byte-by-byte reply gives up after this many reads in a row that bring nothing, and a
    // reply that keeps sending without its end (a garbled stream) after kMaxReplyBytes.
    static constexpr int kMaxEmptyReads = 10;
    static constexpr int kMaxReplyBytes = 256;
    // Rounds of FlushUntilQuiet before it stops even if the printer never falls quiet.
    static constexpr int kMaxFlushRounds = 100;

    // Replies are read as the link's kind has them read (see ReadsBytewise).
    ReplyReader(PrinterLink& link, Pauser& pauser);

    bool bytewise() const;

    void ClearBuffer() { buffer_.fill(0); }
    // Every byte the reader has taken from the link, counted: whether anything came since.
    uint64_t bytesRead() const { return bytesRead_; }
    const std::array<uint8_t, 64>& buffer() const { return buffer_; }

    // Waits, reads up to `size` bytes into the cleared buffer, and reads once more if nothing came.
    // Returns the count of the read that counted (negative counts read as 0).
    int blockRead(uint32_t size, std::chrono::milliseconds wait);

    // The reply to CmdReadRomVersion: its first byte must be 63. Serial and parallel links read up
    // to ten more single bytes, 100 ms apart, and accept the first 63. `afterFirstRead` runs once,
    // between the first read and the test.
    bool ReadVersionReply(const std::function<void()>& afterFirstRead = {});
    // The ten one-byte retries of the version reply (serial and parallel only; false elsewhere).
    bool RetryVersionReply();

    // A text reply: 5F, the text, 00. Block links drop only the first byte and keep what fits the
    // block; the rest of a longer reply is read away up to its 00. Byte-by-byte links drop every
    // 5F. An unfinished byte-by-byte reply counts as missing and gives "".
    // `afterEachByte` runs after every byte read on byte-by-byte links.
    std::string ReadTextReply(uint32_t blockSize, const std::function<void()>& afterEachByte = {});

    // A switch reply: 37 21 c8 ... c1 00. With waitForHeader, byte-by-byte links skip bytes up to
    // the 37 header. `afterHeader` runs on byte-by-byte links once the header byte was read (for
    // waitForHeader before the skipping, otherwise after the ten-byte read). A reply counts only
    // when it is framed so, with "0" or "1" for every pin; otherwise every pin is PinNoChange and
    // whatever is left of it is read away, so that it does not spoil the next reply.
    SwitchReply ReadSwitchReply(bool waitForHeader, const std::function<void()>& afterHeader = {});

    // Serial and parallel links only: five rounds of (wait 100 ms, read one byte).
    void FlushFixed();
    // Serial and parallel links only: rounds of (wait 50 ms, read one byte) until five rounds in a
    // row bring nothing or 00.
    void FlushUntilQuiet();

    // Reads the acknowledgement of CmdEnterUserMode; its content is not examined. The count read.
    int ReadAcknowledgement();

  private:
    int ReadInto(uint8_t* at, uint32_t size);
    void DiscardRest();
    // Reads a block link's text reply on to its 00, however long (a stream that never ends is given
    // up after kMaxDiscardBytes).
    void DiscardToReplyEnd();

    PrinterLink& link_;
    Pauser& pauser_;
    std::array<uint8_t, 64> buffer_{};
    uint64_t bytesRead_ = 0;
};

} // namespace tarnwell
