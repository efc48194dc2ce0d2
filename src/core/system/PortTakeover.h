#pragma once

#include "system/SystemPrinters.h"

#include <map>
#include <string>
#include <vector>

namespace tarnwell {

// Holds the system's printer queues off the port this program uses and gives each back exactly
// as it was. What is held is also written to a small record, before it is held, so that queues are
// given back after the program is killed: by a signal handler, or at the next start.
class PortTakeover {
public:
    PortTakeover(SystemPrinters& printers, std::string recordDir);
    ~PortTakeover();
    PortTakeover(const PortTakeover&) = delete;
    PortTakeover& operator=(const PortTakeover&) = delete;

    // Holds every queue that uses the port (not one already held by this program).
    void TakeOver(const std::string& portName, const std::string& device);
    // Gives every held queue back, skipping one that fails, and forgets them.
    void RestoreAll();

    const std::map<std::string, std::string>& saved() const { return saved_; }
    const std::string& recordPath() const { return recordPath_; }

    // Gives back what programs that are no longer running left held; returns those queues.
    static std::vector<std::string> RecoverLeftovers(SystemPrinters& printers, const std::string& recordDir);
    // $XDG_STATE_HOME/tarnwell, or ~/.local/state/tarnwell.
    static std::string DefaultRecordDir();
    // Gives back what one record lists and removes it; usable from a signal thread.
    static void RestoreFromRecord(SystemPrinters& printers, const std::string& recordPath);

private:
    void WriteRecord();

    SystemPrinters& printers_;
    std::string recordDir_;
    std::string recordPath_;
    std::map<std::string, std::string> saved_;
};

// Serves SIGINT, SIGTERM and SIGHUP on a thread of their own: the queues of the record are given
// back, then the process ends. Call it before any other thread starts, so that none takes them.
void RestoreQueuesOnTerminationSignals(SystemPrinters& printers, std::string recordPath);

} // namespace tarnwell
