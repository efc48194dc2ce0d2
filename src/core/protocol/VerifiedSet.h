#pragma once

#include "protocol/SwitchConversation.h"
#include "settings/MemorySwitchTable.h"
#include "util/Messages.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tarnwell {

// What a set makes sure of beyond sending every switch.
struct SetChecks {
    // After the restart, read the switches back and compare every pin that was written.
    bool readBack = true;
    // On a link that can be opened again (network, USB): connect again when the link broke, run
    // the setting mode once more when the printer may still be in it, and read back over the new
    // link.
    bool recover = true;
};

// A pin that the printer does not hold as it was written.
struct PinMismatch {
    int switchNumber = 0;
    int pin = 0;
    int32_t asked = PinNoChange;
    int32_t held = PinNoChange; // PinNoChange: the switch did not answer

    bool operator==(const PinMismatch&) const = default;
};

// How a set ended.
struct SetOutcome {
    // The printer holds what was asked: it was read back and every pin written matched, or (read
    // back not asked for) everything went out and the printer answered after its restart.
    bool held = false;
    bool readBack = false;           // held, and shown so by reading back
    bool mayBeInSettingMode = false; // the printer may be left in its setting mode
    int passes = 0;                  // setting-mode passes run
    int reconnects = 0;              // links opened again
    std::string reason;              // why it failed, as the message's first line ends
    std::vector<std::string> notes;  // what happened on the way, a line each
    std::vector<PinMismatch> mismatches;
    std::vector<int> silentSwitches; // switches that did not answer the read-back
};

// Every pin written as on or off (a pin left "No Change" is not compared) that `held` does not
// hold so; in switch and pin order.
std::vector<PinMismatch> ComparePins(const MemorySwitchTable& written, const MemorySwitchTable& held);

// Sets the printer's switches to `table` through `conversation` (after its handshake), as checks
// ask. `afterRestart` runs between the restart wait and the identity read of the first pass (the
// status window shows its pages there). With both checks off the printer gets exactly the bytes
// of one pass; the checks add bytes only after that pass, or where it went wrong.
SetOutcome SetAndVerify(SwitchConversation& conversation, const MemorySwitchTable& table,
                        const SetChecks& checks, const std::function<void()>& afterRestart = {});

// "Success to set status of printer", or "Failed to set status of printer: why." with what
// happened and, where it may be so, that the printer may still be in its setting mode.
Message SetOutcomeMessage(const SetOutcome& outcome);

// The links that can be opened again after the printer's restart dropped them.
bool CanReconnect(InterfaceType type);

// Opens `link` again: a few tries, the pauses between them growing, over at most kReconnectBudget.
// True once it is open.
bool Reconnect(PrinterLink& link, Pauser& pauser);
inline constexpr std::chrono::milliseconds kReconnectBudget{15000};

} // namespace tarnwell
