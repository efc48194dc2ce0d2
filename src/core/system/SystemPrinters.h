#pragma once

#include "link/LinkSettings.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwell {

// The operating system's printer queues, as far as this program deals with them: where a queue
// prints to, and holding a queue off its device while the program works.
class SystemPrinters {
  public:
    virtual ~SystemPrinters() = default;
    // The device URI of a queue; nothing when there is no such queue or no spooler answers.
    virtual std::optional<std::string> DeviceUriOf(const std::string& queue) = 0;
    // The local queues that print to the device of a link (see QueueUsesDevice), each with the
    // state that Release needs to give it back exactly.
    virtual std::vector<std::pair<std::string, std::string>> QueuesUsing(const LinkSettings& link) = 0;
    // Holds a queue off its device; Release gives it the saved state back. True when it worked.
    virtual bool Hold(const std::string& queue) = 0;
    virtual bool Release(const std::string& queue, const std::string& saved) = 0;
    // Whether a queue with this saved state was running before it was held, so that giving it
    // back starts it again.
    // Whether the spooler can be reached from here at all; when not, `why` says why.
    virtual bool Available(std::string* why = nullptr) const {
        (void)why;
        return true;
    }
    virtual bool WasRunning(const std::string& saved) const {
        (void)saved;
        return true;
    }
};

// The spooler of this platform: CUPS on Linux, the print spooler on Windows.
std::unique_ptr<SystemPrinters> MakeSystemPrinters();

} // namespace tarnwell
