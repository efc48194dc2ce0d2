#pragma once

#include "util/Pauser.h"

#include <chrono>
#include <string>
#include <vector>
#include <windows.h>

namespace tarnwell::testing {

// Puts a test's stand-ins into one of the tables of system calls and the system's own back when
// it goes.
template <typename Table> class SwapCalls {
  public:
    SwapCalls(Table& table, const Table& standIns) : table_(table), saved_(table) { table_ = standIns; }
    ~SwapCalls() { table_ = saved_; }
    SwapCalls(const SwapCalls&) = delete;
    SwapCalls& operator=(const SwapCalls&) = delete;

  private:
    Table& table_;
    Table saved_;
};

// Records every wait instead of sleeping.
class RecordingPauser final : public Pauser {
  public:
    void Pause(std::chrono::milliseconds d) override { waits.push_back(static_cast<int>(d.count())); }
    std::vector<int> waits;
};

// A fresh, empty folder of the test's own below the system's temporary folder.
std::string FreshFolder(const std::string& name);

// Reads a whole file as text; empty when it cannot be read.
std::string FileText(const std::string& path);

} // namespace tarnwell::testing
