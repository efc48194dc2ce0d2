#pragma once

#include "system/SystemPrinters.h"
#include "util/ExitCleanup.h"

#include <map>
#include <string>
#include <vector>

namespace tarnwell {

// Whether a queue's device URI names the device of a link: the same serial or parallel device,
// whatever options the URI carries (/dev/ttyS1 is not /dev/ttyS10), or the USB printer of the
// link's model and serial number.
bool QueueUsesDevice(const std::string& deviceUri, const LinkSettings& link);

// Holds the system's printer queues off the port this program uses and gives each back exactly
// as it was. What is held is also written to a small record, before it is held, so that queues are
// given back after the program is killed: by the cleanup on termination (which the takeover joins
// while it lives), or at the next start.
class PortTakeover {
  public:
    PortTakeover(SystemPrinters& printers, std::string recordDir);
    ~PortTakeover();
    PortTakeover(const PortTakeover&) = delete;
    PortTakeover& operator=(const PortTakeover&) = delete;

    // Holds every queue that uses the link's device (not one already held by this program);
    // returns the queues it held now.
    std::vector<std::string> TakeOver(const LinkSettings& link);
    // Gives every held queue back, skipping one that fails, and forgets them.
    void RestoreAll();

    const std::map<std::string, std::string>& saved() const { return saved_; }
    const std::string& recordPath() const { return recordPath_; }

    // Gives back what programs that are no longer running left held; returns the queues that were
    // started again (a queue that was stopped before stays stopped and is not listed).
    static std::vector<std::string> RecoverLeftovers(SystemPrinters& printers, const std::string& recordDir);
    // $XDG_STATE_HOME/tarnwell, or ~/.local/state/tarnwell.
    static std::string DefaultRecordDir();
    // Gives back what one record lists and removes it; returns the queues started again. Usable
    // from the thread that serves termination signals.
    static std::vector<std::string> RestoreFromRecord(SystemPrinters& printers,
                                                      const std::string& recordPath);

  private:
    void WriteRecord();

    SystemPrinters& printers_;
    std::string recordDir_;
    std::string recordPath_;
    std::map<std::string, std::string> saved_;
    ExitCleanup::Id cleanup_;
};

} // namespace tarnwell
