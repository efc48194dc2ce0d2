#pragma once

#include <chrono>

namespace tarnwell {

// Every fixed wait of a printer conversation goes through this, so that the windows can keep
// painting while they wait and the tests can record the waits instead of sleeping.
class Pauser {
  public:
    virtual ~Pauser() = default;
    virtual void Pause(std::chrono::milliseconds duration) = 0;
};

// Sleeps the calling thread.
class SleepingPauser final : public Pauser {
  public:
    void Pause(std::chrono::milliseconds duration) override;
};

SleepingPauser& DefaultPauser();

} // namespace tarnwell
