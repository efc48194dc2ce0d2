#pragma once

#include "link/PrinterLink.h"
#include "protocol/Conversations.h"
#include "protocol/VerifiedSet.h"
#include "settings/Profile.h"
#include "settings/TableDiff.h"
#include "util/Messages.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwell {

class Pauser;

// How one printer of a fleet fared.
enum class FleetResult {
    Pending,
    Changed,     // the profile was written
    Unchanged,   // the printer was as the profile says already; nothing was written
    WouldChange, // a dry run: what would change was found, nothing was written
    Failed,
};

// Where one printer's conversation is; readable from any thread while it runs.
enum class FleetStage { Waiting, Connecting, Reading, Writing, Done };

// One printer of a fleet: given before the run, filled in by the run.
struct FleetPrinter {
    std::string device; // the device URI as given
    LinkSettings settings;

    // Written by the printer's own thread; read them once `stage` is Done.
    std::string model, firmware;
    // Set last, after `failure`: a program told to end reads it while the printer's thread runs.
    std::atomic<FleetResult> result{FleetResult::Pending};
    std::vector<SettingDifference> changes; // left: before, right: after
    std::vector<Message> messages;          // everything the conversation said
    // What kept Check Communication from finding the printer, when that is why it failed.
    CheckFailure checkFailure = CheckFailure::None;
    std::string failure;   // why it failed: what happened first, then as the messages said it
    bool verified = false; // changed, and read back
    std::chrono::milliseconds elapsed{0};

    std::atomic<FleetStage> stage{FleetStage::Waiting};
    std::atomic<int> progress{0}; // the status conversation's progress, 0 to 100

    bool succeeded() const {
        return result == FleetResult::Changed || result == FleetResult::Unchanged ||
               result == FleetResult::WouldChange;
    }
};

// "changed", "unchanged", "would change", "failed", "pending".
const char* FleetResultText(FleetResult result);

// Where a printer stands when the program is told to end in the middle of a fleet run, once the
// printers that were being written have been taken out of their setting mode: "changed",
// "unchanged" (also when its conversation was cut before anything was written), "failed: why",
// or "not reached".
std::string InterruptedStateText(const FleetPrinter& printer);

// How a profile is applied.
struct ApplyOptions {
    bool dryRun = false;
    SetChecks checks;         // read back and recover, unless told not to
    Pauser* pauser = nullptr; // every fixed wait of one printer's conversation; null: sleep
};

// Applies a profile to one printer with the conversations `set` uses: Check Communication, the
// status handshake, Get Status, the profile's pins over what was read, then Set Status with its
// checks. A table that was not read whole is never written; a printer that holds what the profile
// says already is not written to; a dry run writes nothing. A printer is changed only when the set
// shows it holds what was written.
void ApplyProfile(FleetPrinter& printer, const Profile& profile, const ApplyOptions& options,
                  TransportFactory transports = {});

// Applies a profile to every printer, at most `atOnce` at a time (0: PrintersAtOnce()), each on a
// thread and a link of its own; one that fails does not stop the others. `poll` runs on the calling
// thread about every `interval` while the printers work (to draw progress).
void ApplyProfileToFleet(std::vector<std::unique_ptr<FleetPrinter>>& printers, const Profile& profile,
                         const ApplyOptions& options, const std::function<void()>& poll = {},
                         size_t atOnce = 0,
                         std::chrono::milliseconds interval = std::chrono::milliseconds(100),
                         TransportFactory transports = {});

} // namespace tarnwell
