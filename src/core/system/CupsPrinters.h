#pragma once

#include "system/SystemPrinters.h"

namespace tarnwell {

// The print spooler's queues through its own library, loaded when first asked for (no commands are
// run, so no queue name can change what is done). A queue is held off its device by stopping it: its jobs
// wait, nothing opens the device, and starting it again gives it back as it was. A queue that was stopped
// already is left stopped.
class CupsPrinters final : public SystemPrinters {
  public:
    std::optional<std::string> DeviceUriOf(const std::string& queue) override;
    std::vector<std::pair<std::string, std::string>> QueuesUsing(const LinkSettings& link) override;
    bool Hold(const std::string& queue) override;
    bool Release(const std::string& queue, const std::string& saved) override;
    bool WasRunning(const std::string& saved) const override;
    // Whether the spooler's library could be loaded; when not, every queue list is empty.
    bool Available(std::string* why = nullptr) const override;

    struct Queue {
        std::string name;
        std::string deviceUri;
        int state = 0; // 3 idle, 4 printing, 5 stopped
    };
    // The local queues; empty when no spooler answers.
    std::vector<Queue> LocalQueues();
};

} // namespace tarnwell
