#pragma once

#include "PrinterModel.h"
#include "link/Transport.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tarnwell::testing {

// What crossed an in-process link; it outlives the transport, which the link destroys on Close.
struct Wire {
    // Limits write number `index` (0-based, over all writes) to the count it returns.
    std::function<uint32_t(size_t index, uint32_t count)> writeLimit;
    std::vector<std::vector<uint8_t>> writes;
    std::vector<LinkSettings> configured; // what each transport was configured with
    int reads = 0;
    bool closed = false;
    bool dropped = false;
    // A network or USB link that the printer dropped says it is closed, and a new connection
    // (the link opened again) reaches the printer afresh; a serial or parallel line stays dead.
    bool connections = false;
    int reopened = 0; // connections made after a drop
};

// A transport whose far end is the simulated printer, in process: writes go straight into the
// printer model and reads take what it answered. Every write is recorded with its boundaries.
class SimTransport final : public Transport {
  public:
    SimTransport(qtxsim::PrinterModel& model, std::shared_ptr<Wire> wire)
        : model_(model), wire_(std::move(wire)) {}

    int Configure(const LinkSettings& settings) override {
        wire_->configured.push_back(settings);
        return 1;
    }
    int Open() override;
    void Close() override { wire_->closed = true; }
    uint32_t Write(const uint8_t* bytes, uint32_t count) override;
    int32_t Read(uint8_t* buffer, uint32_t size) override;

  private:
    int Dropped();

    qtxsim::PrinterModel& model_;
    std::shared_ptr<Wire> wire_;
};

// A transport that answers reads from a script: each entry is what one Read returns (an empty
// entry is a read that brings nothing). Writes are recorded.
class ScriptedTransport final : public Transport {
  public:
    int Configure(const LinkSettings&) override { return 1; }
    int Open() override { return 1; }
    void Close() override {}
    uint32_t Write(const uint8_t* bytes, uint32_t count) override {
        writes.emplace_back(bytes, bytes + count);
        return count;
    }
    int32_t Read(uint8_t* buffer, uint32_t size) override;

    // Queues one read's worth of bytes; a read larger than the queued bytes takes them all.
    void Answer(std::vector<uint8_t> bytes) { script.push_back(std::move(bytes)); }
    // Queues the bytes so that each read delivers at most what it asks for (a byte stream).
    void Stream(const std::vector<uint8_t>& bytes);

    std::deque<std::vector<uint8_t>> script;
    std::vector<std::vector<uint8_t>> writes;
    std::vector<uint32_t> readSizes;
    bool streaming = false;
    std::deque<uint8_t> stream;
};

} // namespace tarnwell::testing
