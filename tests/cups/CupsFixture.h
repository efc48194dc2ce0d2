#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

namespace tarnwell::testing {

// A private print scheduler on a socket in a folder of its own, with stub backends for serial:,
// parallel:, usb: and socket: queues. Clients find it through CUPS_SERVER.
class PrivateScheduler {
  public:
    // `root` is a fresh folder; `stubBackend` the stand-in backend script.
    PrivateScheduler(std::string root, std::string stubBackend);
    ~PrivateScheduler();
    bool Start(std::string& error);
    const std::string& socketPath() const { return socket_; }

    // Adds a queue with a device URI (stopped if asked); runs the scheduler's own admin tool.
    bool AddQueue(const std::string& name, const std::string& uri, bool stopped = false);
    int StateOf(const std::string& name); // 3 idle, 4 printing, 5 stopped, 0 unknown

  private:
    std::string root_;
    std::string stub_;
    std::string socket_;
    std::unique_ptr<testsupport::Process> cupsd_; // ended with SIGTERM when the scheduler goes
};

} // namespace tarnwell::testing
