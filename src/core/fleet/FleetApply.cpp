#include "fleet/FleetApply.h"

#include "fleet/WorkerPool.h"
#include "protocol/Conversations.h"
#include "status/StatusSession.h"
#include "util/ExitCleanup.h"
#include "util/Pauser.h"

#include <algorithm>

namespace tarnwell {
namespace {

// The status view of one printer: keeps what it is told, and its progress where others can read it.
class PrinterView final : public StatusView {
  public:
    explicit PrinterView(FleetPrinter& printer) : printer_(printer) {}
    void ShowMessage(const Message& m) override { printer_.messages.push_back(m); }
    void ProgressSet(int position) override { printer_.progress.store(position, std::memory_order_relaxed); }
    void ProgressStepped(int position) override {
        printer_.progress.store(position, std::memory_order_relaxed);
    }

  private:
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

void Converse(FleetPrinter& printer, const Profile& profile, bool dryRun, TransportFactory transports) {
    SleepingPauser pauser;
    PrinterView view(printer);
    PrinterLink link(LinkContext{&pauser}, std::move(transports));
    const InterfaceType type = printer.settings.kind.value_or(InterfaceType::Ethernet);
    auto fail = [&](const char* fallback) {
        printer.failure = FailureSummary(printer.checkFailure, FailureText(printer.messages, fallback));
        printer.result = FleetResult::Failed;
        link.Close();
    };

    printer.stage = FleetStage::Connecting;
    if (!CheckCommunication(link, printer.settings, type, pauser, view, &printer.checkFailure))
        return fail("the printer did not answer");
    StatusSession session(link, type, pauser, view);
    session.Open();
    if (!session.StartupHandshake()) return fail("the printer refused the handshake");
    printer.model = session.settings().modelText;
    printer.firmware = session.settings().firmwareText;

    printer.stage = FleetStage::Reading;
    // A table that was not read whole is never written back: its gaps would go to the printer.
    if (!session.GetStatus()) return fail("not every memory switch answered");
    const MemorySwitchTable before = session.table();
    ApplyPins(profile.pins, session.table());
    printer.changes = CompareTables(before, session.table());
    if (printer.changes.empty() || dryRun) {
        printer.result = printer.changes.empty() ? FleetResult::Unchanged : FleetResult::WouldChange;
        link.Close();
        return;
    }
    printer.stage = FleetStage::Writing;
    // The result is known before an interrupt that waited for the writing reads it.
    const Uninterrupted writing;
    if (!writing.began()) { // the program is ending: nothing was written, and nothing will be
        link.Close();
        return;
    }
    if (!session.SetStatus()) return fail("not every memory switch could be written");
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
    return printer.stage.load() == FleetStage::Waiting ? "not reached" : "unchanged";
}

void ApplyProfile(FleetPrinter& printer, const Profile& profile, bool dryRun, TransportFactory transports) {
    const auto start = std::chrono::steady_clock::now();
    Converse(printer, profile, dryRun, std::move(transports));
    printer.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    printer.stage.store(FleetStage::Done, std::memory_order_release);
}

void ApplyProfileToFleet(std::vector<std::unique_ptr<FleetPrinter>>& printers, const Profile& profile,
                         bool dryRun, const std::function<void()>& poll, size_t atOnce,
                         std::chrono::milliseconds interval, TransportFactory transports) {
    WorkerPool pool(atOnce);
    for (auto& p : printers)
        pool.Submit([printer = p.get(), &profile, dryRun, transports] {
            ApplyProfile(*printer, profile, dryRun, transports);
        });
    pool.Pump();
    while (!pool.idle()) {
        pool.WaitForChange(interval);
        pool.Pump();
        if (poll) poll();
    }
}

} // namespace tarnwell
