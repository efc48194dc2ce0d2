/*
 * Reads the printer's short replies in one of two ways, picked by the link's kind: a few bytes at
 * a time with limits on empty reads, or one block that is then checked for the reply's form. Each
 * read goes through ReadInto, and the shared buffer_ is cleared before a new reply so that an old
 * byte can't pass for a new one. What remains of a failed switch reply or an overlong text reply
 * is read away before the method returns.
 */
#include "protocol/ReplyReader.h"

#include "link/PrinterLink.h"
#include "util/Pauser.h"

#include <algorithm>

namespace tarnwell {

ReplyReader::ReplyReader(PrinterLink& link, Pauser& pauser) : link_(link), pauser_(pauser) {}

bool ReplyReader::bytewise() const {
    return ReadsBytewise(link_.interfaceType());
}

// Turns a negative count into 0, so callers see a failed read and silence alike, and the unsigned
// total is not spoilt.
int ReplyReader::ReadInto(uint8_t* at, uint32_t size) {
    const int n = std::max(0, link_.Read(at, size));
    bytesRead_ += static_cast<uint64_t>(n);
    return n;
}

int ReplyReader::blockRead(uint32_t size, std::chrono::milliseconds wait) {
    size = std::min<uint32_t>(size, buffer_.size());
    // ReadTextReply takes the first 00 after the header as the end of the text, so places the read
    // does not fill must be 0.
    ClearBuffer();
    pauser_.Pause(wait);
    int n = ReadInto(buffer_.data(), size);
    if (n == 0) n = ReadInto(buffer_.data(), size);
    return n;
}

bool ReplyReader::ReadVersionReply(const std::function<void()>& afterFirstRead) {
    ClearBuffer();
    if (bytewise()) {
        pauser_.Pause(kByteWait);
        ReadInto(buffer_.data(), 1);
    } else {
        blockRead(16, kBlockWait);
    }
    if (afterFirstRead) afterFirstRead();
    if (buffer_[0] == kVersionOk) return true;
    return RetryVersionReply();
}

bool ReplyReader::RetryVersionReply() {
    // A block link gets no retry, so a first byte other than 63 settles its result.
    if (!bytewise()) return false;
    for (int i = 0; i < kVersionRetries; ++i) {
        pauser_.Pause(kByteWait);
        ReadInto(buffer_.data(), 1);
        if (buffer_[0] == kVersionOk) return true;
        ClearBuffer();
    }
    return false;
}

std::string ReplyReader::ReadTextReply(uint32_t blockSize, const std::function<void()>& afterEachByte) {
    std::string text;
    if (!bytewise()) {
        blockSize = std::min<uint32_t>(blockSize, buffer_.size());
        const auto size = static_cast<int>(blockSize);
        int n = blockRead(blockSize, kBlockWait);
        // The reply ends at its 00; until then the rest of one that came in parts fills the block.
        auto ended = [&] {
            const auto end = buffer_.begin() + n;
            return n > 1 && std::find(buffer_.begin() + 1, end, 0) != end;
        };
        // For 5F, "QTX-K510", 00 in a 16-byte block: if the first read brings 6 bytes, the next
        // asks for up to 10 more, gets 4, and the 00 at index 9 ends the loop.
        while (n > 0 && n < size && !ended()) {
            const int more = ReadInto(buffer_.data() + n, blockSize - static_cast<uint32_t>(n));
            if (more == 0) break;
            n += more;
        }
        for (uint32_t i = 1; i < blockSize && buffer_[i] != 0; ++i)
            text.push_back(static_cast<char>(buffer_[i]));
        // What the block could not hold is read away up to the reply's end, so that it is not
        // taken for the next reply.
        if (n > 0 && !ended()) DiscardToReplyEnd();
        return text;
    }
    pauser_.Pause(kByteWait);
    int empty = 0;
    // Two limits end this loop without a 00: ten empty reads in a row, or 256 bytes in all. Either
    // way the text so far is dropped, so a cut reply is not taken for a whole one.
    for (int total = 0; total < kMaxReplyBytes;) {
        uint8_t byte = 0;
        if (ReadInto(&byte, 1) == 0) {
            if (++empty >= kMaxEmptyReads) return {};
            continue;
        }
        empty = 0;
        ++total;
        if (afterEachByte) afterEachByte();
        if (byte == 0) return text;
        if (byte != kTextHeader) text.push_back(static_cast<char>(byte));
    }
    return {};
}

namespace {

// A switch reply is 37 21, eight pin characters "0"/"1" (pin 8 first) and 00. `frame` holds it
// from the 21 on (the 37 was read on its own) or, with `header`, from the 37 on.
bool IsSwitchFrame(const uint8_t* frame, size_t size, bool header) {
    // The pins are at + 1 to at + 8 and the 00 at + 9, so a frame takes 11 bytes with the 37 and
    // 10 without.
    const size_t at = header ? 1 : 0; // where the 21 is
    if (size < at + 10) return false;
    if (header && frame[0] != ReplyReader::kSwitchHeader) return false;
    if (frame[at] != ReplyReader::kSwitchMarker || frame[at + 9] != 0x00) return false;
    for (size_t i = at + 1; i < at + 9; ++i)
        if (frame[i] != '0' && frame[i] != '1') return false;
    return true;
}

} // namespace

SwitchReply ReplyReader::ReadSwitchReply(bool waitForHeader, const std::function<void()>& afterHeader) {
    SwitchReply reply;
    ClearBuffer();
    if (!bytewise()) {
        int n = blockRead(16, kBlockWait);
        // The rest of a reply that came in two parts.
        if (n > 0 && n < kSwitchReplySize && buffer_[0] == kSwitchHeader)
            n += ReadInto(buffer_.data() + n, static_cast<uint32_t>(kSwitchReplySize - n));
        reply.answered = IsSwitchFrame(buffer_.data(), static_cast<size_t>(n), true);
        if (reply.answered)
            for (int k = 1; k <= 8; ++k)
                reply.pins[k] = PinFromReplyChar(buffer_[static_cast<size_t>(10 - k)]);
        else
            DiscardRest();
        return reply;
    }
    pauser_.Pause(kByteWait);
    int got = ReadInto(buffer_.data(), 1);
    bool header = got == 1 && buffer_[0] == kSwitchHeader;
    if (waitForHeader) {
        if (afterHeader) afterHeader();
        int empty = got == 0 ? 1 : 0;
        int skipped = 0;
        header = true;
        while (buffer_[0] != kSwitchHeader) {
            if (empty >= kMaxEmptyReads || skipped >= kMaxReplyBytes) {
                header = false;
                break;
            }
            if (ReadInto(buffer_.data(), 1) == 0) {
                ++empty;
            } else {
                empty = 0;
                ++skipped;
            }
        }
    }
    int body = 0;
    // Puts the 21 at index 0 over the 37, so the pins sit one place lower than in a block: pin 1
    // at index 8 here, at 9 there. A short read leaves body under 10 and the frame is refused.
    if (header) body = ReadInto(buffer_.data(), 10);
    if (!waitForHeader && afterHeader) afterHeader();
    reply.answered = header && IsSwitchFrame(buffer_.data(), static_cast<size_t>(body), false);
    if (reply.answered)
        for (int k = 1; k <= 8; ++k)
            reply.pins[k] = PinFromReplyChar(buffer_[static_cast<size_t>(9 - k)]);
    else
        DiscardRest();
    return reply;
}

void ReplyReader::DiscardRest() {
    ClearBuffer();
    if (bytewise()) {
        FlushUntilQuiet();
        return;
    }
    // Gives the tail time to arrive; the reads after it stop at the first empty one, or after 16
    // of 64 bytes.
    pauser_.Pause(kBlockWait);
    uint8_t rest[64];
    for (int i = 0; i < kMaxDiscardReads && ReadInto(rest, sizeof rest) > 0; ++i) {
    }
}

void ReplyReader::DiscardToReplyEnd() {
    uint8_t rest[256];
    for (size_t taken = 0; taken < kMaxDiscardBytes;) {
        const int n = ReadInto(rest, sizeof rest);
        if (n == 0 || std::find(rest, rest + n, 0) != rest + n) return;
        taken += static_cast<size_t>(n);
    }
}

void ReplyReader::FlushFixed() {
    if (!bytewise()) return;
    for (int i = 0; i < 5; ++i) {
        pauser_.Pause(kByteWait);
        uint8_t byte = 0;
        ReadInto(&byte, 1);
    }
}

void ReplyReader::FlushUntilQuiet() {
    if (!bytewise()) return;
    // Each round's byte starts at 0, so silence and a received 00 both count as quiet, and any
    // other byte starts the count again. The pauses add up to 250 ms at least and 5 s at most.
    int quiet = 0;
    for (int round = 0; quiet < kQuietRounds && round < kMaxFlushRounds; ++round) {
        pauser_.Pause(kQuietRoundWait);
        uint8_t byte = 0;
        ReadInto(&byte, 1);
        quiet = byte == 0 ? quiet + 1 : 0;
    }
}

int ReplyReader::ReadAcknowledgement() {
    ClearBuffer();
    if (bytewise()) {
        pauser_.Pause(kByteWait);
        return ReadInto(buffer_.data(), 3);
    }
    return blockRead(16, kBlockWait);
}

} // namespace tarnwell
