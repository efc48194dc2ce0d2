/*
 * Gives a link under test two kinds of far end: one passes writes to the printer model and reads
 * back its output, the other plays back queued bytes. The first keeps its records and drop state
 * in the shared Wire, so they outlast the transport. After a drop its reads and writes fail until
 * Open clears it.
 */
#include "SimTransport.h"

#include <algorithm>

namespace tarnwell::testing {

int SimTransport::Open() {
    // Without `connections` the drop stays in force, though Open still returns 1.
    if (wire_->dropped && wire_->connections) {
        model_.EndConnection(0);
        wire_->dropped = false;
        ++wire_->reopened;
    }
    return 1;
}

int SimTransport::Dropped() {
    if (wire_->connections) return Fail(FailureKind::Closed, "the printer closed the connection");
    return Fail(FailureKind::Timeout, "the printer did not answer");
}

uint32_t SimTransport::Write(const uint8_t* bytes, uint32_t count) {
    if (wire_->dropped) return static_cast<uint32_t>(Dropped());
    if (!bytes || count == 0) return 0;
    uint32_t moved = count;
    // The index counts recorded writes, so one refused after a drop takes no number.
    if (wire_->writeLimit) moved = std::min(count, wire_->writeLimit(wire_->writes.size(), count));
    wire_->writes.emplace_back(bytes, bytes + moved);
    model_.Feed(bytes, moved);
    // The write that sets off the drop still reports its bytes as moved; the next Read or Write
    // fails.
    if (model_.dropRequested) {
        model_.dropRequested = false;
        wire_->dropped = true;
    }
    return moved;
}

int32_t SimTransport::Read(uint8_t* buffer, uint32_t size) {
    ++wire_->reads;
    if (wire_->dropped) return Dropped();
    return static_cast<int32_t>(model_.TakeOutput(buffer, size));
}

int32_t ScriptedTransport::Read(uint8_t* buffer, uint32_t size) {
    readSizes.push_back(size);
    if (streaming) {
        uint32_t n = 0;
        while (n < size && !stream.empty()) {
            buffer[n++] = stream.front();
            stream.pop_front();
        }
        return static_cast<int32_t>(n);
    }
    if (script.empty()) return 0;
    std::vector<uint8_t> next = std::move(script.front());
    script.pop_front();
    const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(next.size()));
    std::copy_n(next.begin(), n, buffer);
    // A 5-byte entry read with size 2 gives 2 and leaves 3 for the next Read.
    if (n < next.size()) script.push_front(std::vector<uint8_t>(next.begin() + n, next.end()));
    return static_cast<int32_t>(n);
}

void ScriptedTransport::Stream(const std::vector<uint8_t>& bytes) {
    streaming = true;
    stream.insert(stream.end(), bytes.begin(), bytes.end());
}

} // namespace tarnwell::testing
