#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwell {

// The operating system's printer queues, as far as this program deals with them: where a queue
// prints to, and holding the queues that use a port off it while the program works.
class SystemPrinters {
public:
    virtual ~SystemPrinters() = default;
    // The device URI of a queue; nothing when there is no such queue or no spooler answers.
    virtual std::optional<std::string> DeviceUriOf(const std::string& queue) = 0;
    // Takes every local queue that uses the port (by its name or its device) off it. Returns each
    // queue taken with what it had, for Restore.
    virtual std::vector<std::pair<std::string, std::string>> TakeOver(const std::string& portName,
                                                                      const std::string& device) = 0;
    // Gives every queue exactly what it had; a queue that fails is skipped.
    virtual void Restore(const std::map<std::string, std::string>& saved) = 0;
};

} // namespace tarnwell
