#include "protocol/ReplyReader.h"

#include "link/PrinterLink.h"
#include "util/Pauser.h"

#include <algorithm>

namespace tarnwell {

ReplyReader::ReplyReader(PrinterLink& link, InterfaceType type, Pauser& pauser)
    : link_(link), type_(type), pauser_(pauser) {}

int ReplyReader::ReadInto(uint8_t* at, uint32_t size) { return std::max(0, link_.Read(at, size)); }

int ReplyReader::blockRead(uint32_t size, std::chrono::milliseconds wait) {
    size = std::min<uint32_t>(size, buffer_.size());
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
        blockRead(blockSize, kBlockWait);
        for (uint32_t i = 1; i < blockSize && buffer_[i] != 0; ++i) text.push_back(static_cast<char>(buffer_[i]));
        return text;
    }
    pauser_.Pause(kByteWait);
    int empty = 0;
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

SwitchReply ReplyReader::ReadSwitchReply(bool waitForHeader, const std::function<void()>& afterHeader) {
    SwitchReply reply;
    ClearBuffer();
    if (!bytewise()) {
        const int n = blockRead(16, kBlockWait);
        for (int k = 1; k <= 8; ++k) reply.pins[k] = PinFromReplyChar(buffer_[static_cast<size_t>(10 - k)]);
        reply.answered = n >= 10;
        return reply;
    }
    pauser_.Pause(kByteWait);
    int got = ReadInto(buffer_.data(), 1);
    bool header = true;
    if (waitForHeader) {
        if (afterHeader) afterHeader();
        int empty = got == 0 ? 1 : 0;
        int skipped = 0;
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
        got = header ? 1 : 0;
    }
    int body = 0;
    if (header) body = ReadInto(buffer_.data(), 10);
    if (!waitForHeader && afterHeader) afterHeader();
    if (!header) ClearBuffer();
    for (int k = 1; k <= 8; ++k) reply.pins[k] = PinFromReplyChar(buffer_[static_cast<size_t>(9 - k)]);
    reply.answered = got == 1 && body >= 9;
    return reply;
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
    int quiet = 0;
    for (int round = 0; quiet < 5 && round < kMaxFlushRounds; ++round) {
        pauser_.Pause(kQuietRoundWait);
        uint8_t byte = 0;
        ReadInto(&byte, 1);
        quiet = byte == 0 ? quiet + 1 : 0;
    }
}

void ReplyReader::ReadAcknowledgement() {
    ClearBuffer();
    if (bytewise()) {
        pauser_.Pause(kByteWait);
        ReadInto(buffer_.data(), 3);
    } else {
        blockRead(16, kBlockWait);
    }
}

} // namespace tarnwell
