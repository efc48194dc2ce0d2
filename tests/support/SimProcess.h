#pragma once

// The simulated printer as a process on a free loopback port, with its log of every byte it
// received, and its console for changing what its status reports while it runs.

#include "ChildProcess.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class SimProcess {
  public:
    // `program` is qtx-printer-sim; `extra` its options beyond the port, the log and the console.
    SimProcess(const std::string& program, const fs::path& dir, std::vector<std::string> extra = {},
               const std::string& address = "127.0.0.1")
        : log_(dir / ("sim-" + std::to_string(++count_) + ".log")) {
        std::vector<std::string> args{program, "--bind", address,       "--tcp",
                                      "0",     "--log",  log_.string(), "--console"};
        args.insert(args.end(), extra.begin(), extra.end());
        process_ = std::make_unique<Process>(args, dir, true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const std::string listening = "listening on " + address + ":";
        while (std::chrono::steady_clock::now() < end && port_ == 0) {
            const std::string out = process_->Out();
            if (const auto at = out.find(listening);
                at != std::string::npos && out.find('\n', at) != std::string::npos)
                port_ = std::stoi(out.substr(at + listening.size()));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        device_ = "socket://" + address + ":" + std::to_string(port_);
    }

    bool started() const { return port_ > 0; }
    const std::string& device() const { return device_; }
    // A console line, such as "cover-open on"; waits until the simulator has taken it.
    void Say(const std::string& line) {
        const size_t before = Taken();
        process_->Say(line);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Taken() == before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Every byte the printer received so far, in order ("<<" lines of its log).
    std::vector<uint8_t> Received() const {
        std::vector<uint8_t> bytes;
        std::istringstream log(ReadFile(log_));
        for (std::string line; std::getline(log, line);) {
            if (!line.starts_with("<<")) continue;
            std::istringstream hex(line.substr(2));
            for (unsigned b; hex >> std::hex >> b;)
                bytes.push_back(static_cast<uint8_t>(b));
        }
        return bytes;
    }
    std::string Err() const { return process_->Err(); }

  private:
    // How many console lines it has answered ("conditions: ...").
    size_t Taken() const {
        const std::string out = process_->Out();
        size_t n = 0;
        for (size_t at = out.find("conditions:"); at != std::string::npos;
             at = out.find("conditions:", at + 1))
            ++n;
        return n;
    }

    static inline int count_ = 0;
    fs::path log_;
    std::unique_ptr<Process> process_;
    int port_ = 0;
    std::string device_;
};

} // namespace testsupport
