#include "fleet/FleetApply.h"

#include "fleet/WorkerPool.h"
#include "link/Socket.h"
#include "protocol/Conversations.h"
#include "protocol/ReplyReader.h"
#include "protocol/SwitchConversation.h"
#include "protocol/VerifiedSet.h"
#include "util/ExitCleanup.h"
#include "util/Pauser.h"

#include <algorithm>

namespace tarnwell {
namespace {

// What one printer's conversation says, kept for the list of results.
class PrinterMessages final : public MessageSink {
  public:
    explicit PrinterMessages(FleetPrinter& printer) : printer_(printer) {}
    void ShowMessage(const Message& m) override { printer_.messages.push_back(m); }

  private:
    FleetPrinter& printer_;
};

// The printer's progress where others can read it.
class PrinterProgress final : public ProgressCount {
  public:
    explicit PrinterProgress(FleetPrinter& printer) : printer_(printer) {}

  private:
    void Moved(int position) override { printer_.progress.store(position, std::memory_order_relaxed); }
    FleetPrinter& printer_;
};

// The last message that was not one of success, with the latest detail given: why the printer
// failed ("Can't open port and Printer is disconnected (10.0.0.5:9100: Connection refused)").
std::string FailureText(const std::vector<Message>& messages, const std::string& fallback) {
    auto success = [](const Message& m) {
        for (MessageId id :
             {MessageId::PrinterConnected, MessageId::GetStatusSucceeded, MessageId::SetStatusSucceeded})
            if (m.Is(id)) return true;
        return false;
    };
    const auto last =
        std::find_if(messages.rbegin(), messages.rend(), [&](const Message& m) { return !success(m); });
    if (last == messages.rend()) return fallback;
    std::string text = last->text;
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    const auto detail =
        std::find_if(last, messages.rend(), [](const Message& m) { return !m.detail.empty(); });
    return detail == messages.rend() ? text : text + " (" + detail->detail + ")";
}

// A failed set as one line of the fleet's table: why, the pins that differ, and whether the printer
// may be left in its setting mode.
std::string OutcomeText(const SetOutcome& outcome) {
    const Message m = SetOutcomeMessage(outcome);
    std::string text = outcome.reason;
    std::string detail = m.detail;
    std::replace(detail.begin(), detail.end(), '\n', ' ');
    return detail.empty() ? text : text + ": " + detail;
}

// The conversations of the status window's Get Status and Set Status, without the window: the
// printer gets the same bytes, waits and handshakes as from the window, and then the read-back.
void Converse(FleetPrinter& printer, const Profile& profile, const ApplyOptions& options,
              TransportFactory transports) {
    SleepingPauser sleeping;
    Pauser& pauser = options.pauser ? *options.pauser : sleeping;
    PrinterMessages messages(printer);
    PrinterProgress progress(printer);
    PrinterLink link(LinkContext{&pauser}, std::move(transports));
    auto fail = [&](const char* fallback) {
        printer.failure = FailureSummary(printer.checkFailure, FailureText(printer.messages, fallback));
        printer.result = FleetResult::Failed;
        link.Close();
    };

    printer.stage = FleetStage::Connecting;
    if (!CheckCommunication(link, printer.settings, pauser, messages, &printer.checkFailure))
        return fail("the printer did not answer");
    ReplyReader reader(link, pauser);
    SwitchConversation conversation(link, reader, pauser, messages, progress);
    // The handshake the status window opens with.
    progress.Set(0);
    const bool answered = conversation.Handshake();
    progress.Set(100);
    if (!answered) return fail("the printer refused the handshake");
    progress.Set(0);
    printer.model = conversation.identity().model;
    printer.firmware = conversation.identity().firmware;

    printer.stage = FleetStage::Reading;
    // Get Status: its own handshake, then every switch. A table that was not read whole is never
    // written back: its gaps would go to the printer.
    if (!conversation.Handshake()) return fail("not every memory switch answered");
    MemorySwitchTable table;
    const std::vector<int> silent = conversation.ReadSwitches(table);
    messages.ShowMessage(SwitchesReadMessage(silent));
    progress.Set(0);
    if (!silent.empty()) return fail("not every memory switch answered");
    const MemorySwitchTable before = table;
    ApplyPins(profile.pins, table);
    printer.changes = CompareTables(before, table);
    if (printer.changes.empty() || options.dryRun) {
        printer.result = printer.changes.empty() ? FleetResult::Unchanged : FleetResult::WouldChange;
        link.Close();
        return;
    }
    // The result is known before an interrupt that waited for the writing reads it.
    const Uninterrupted writing;
    if (!writing.began()) { // the program is ending: nothing was written, and nothing will be
        link.Close();
        return;
    }
    // Only now: a printer still Writing with no result when the program ends was being set.
    printer.stage = FleetStage::Writing;
    // Set Status: its own handshake, every switch, the restart, the identity read again, and the
    // switches read back: the printer is changed only when it holds what was written.
    if (!conversation.Handshake()) return fail("the printer refused the handshake");
    const SetOutcome outcome = SetAndVerify(conversation, table, options.checks);
    progress.Set(100);
    messages.ShowMessage(SetOutcomeMessage(outcome));
    progress.Set(0);
    if (!outcome.held) {
        printer.failure = OutcomeText(outcome);
        printer.result = FleetResult::Failed;
        link.Close();
        return;
    }
    printer.verified = outcome.readBack;
    printer.result = FleetResult::Changed;
    link.Close();
}

} // namespace

const char* FleetResultText(FleetResult result) {
    switch (result) {
    case FleetResult::Pending:
        return "pending";
    case FleetResult::Changed:
        return "changed";
    case FleetResult::Unchanged:
        return "unchanged";
    case FleetResult::WouldChange:
        return "would change";
    case FleetResult::Failed:
        return "failed";
    }
    return "pending";
}

std::string InterruptedStateText(const FleetPrinter& printer) {
    switch (printer.result.load()) {
    case FleetResult::Changed:
        return "changed";
    case FleetResult::Unchanged:
    case FleetResult::WouldChange:
        return "unchanged";
    case FleetResult::Failed:
        return "failed: " + printer.failure;
    case FleetResult::Pending:
        break;
    }
    switch (printer.stage.load()) {
    case FleetStage::Waiting:
        return "not reached";
    case FleetStage::Writing:
        // The program was made to end before the printer's set did.
        return "being set when the program ended: it may hold part of the change, or still be in its setting "
               "mode, where it prints nothing (switch it off and on to end it)";
    default:
        return "unchanged";
    }
}

void ApplyProfile(FleetPrinter& printer, const Profile& profile, const ApplyOptions& options,
                  TransportFactory transports) {
    const auto start = std::chrono::steady_clock::now();
    Converse(printer, profile, options, std::move(transports));
    printer.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    printer.stage.store(FleetStage::Done, std::memory_order_release);
}

void ApplyProfileToFleet(std::vector<std::unique_ptr<FleetPrinter>>& printers, const Profile& profile,
                         const ApplyOptions& options, const std::function<void()>& poll, size_t atOnce,
                         std::chrono::milliseconds interval, TransportFactory transports) {
    WorkerPool pool(atOnce > 0 ? atOnce : PrintersAtOnce());
    for (auto& p : printers)
        pool.Submit([printer = p.get(), &profile, &options, transports] {
            ApplyProfile(*printer, profile, options, transports);
        });
    pool.Pump();
    while (!pool.idle()) {
        pool.WaitForChange(interval);
        pool.Pump();
        if (poll) poll();
    }
}

} // namespace tarnwell
