/*
 * Runs a network search from the shown address to the printer taken, and builds the texts its box
 * and list show. SearchNetwork gets the range from the session, drops the link, and lets discovery
 * report to the watcher that OpenProgress returns. The result then goes back into the session's
 * address and port, without connecting to the printer.
 */
#include "session/NetworkSearch.h"

#include "session/ConnectionSession.h"
#include "util/Messages.h"
#include "util/VisibleText.h"

namespace tarnwell {

std::string SearchHeading(const NetworkRange& range) {
    return "Searching " + range.Text() + " for printers...";
}

std::string SearchProgressText(uint64_t done, uint64_t total, size_t found) {
    return "Tried " + std::to_string(done) + " of " + std::to_string(total) + " addresses; " +
           std::to_string(found) + (found == 1 ? " printer found" : " printers found");
}

std::string WidestSearchProgressText() {
    // The plural is the longer wording, and each number has five digits, as wide as any count up
    // to 99999.
    return SearchProgressText(65534, 65534, 65534);
}

std::string FoundPrinterLine(const FoundPrinter& printer) {
    return AddressText(printer.address) + ":" + std::to_string(printer.tcpPort) + "   " +
           VisibleText(printer.model) + "   " + VisibleText(printer.firmware);
}

int SearchPercent(uint64_t done, uint64_t total) {
    // Rounds down: 12 of 254 gives 1200 / 254 = 4. An empty search counts as complete, which also
    // avoids dividing by zero.
    return total == 0 ? 100 : static_cast<int>(done * 100 / total);
}

void SearchNetwork(ConnectionSession& session, SearchView& view, MessageSink& messages) {
    const std::optional<NetworkRange> range = session.SearchRange();
    // SearchRange has already told the user why; returning before DropLink keeps an open link.
    if (!range) return;
    session.DropLink();
    DiscoveryResult found = DiscoverNetworkPrinters(*range, &view.OpenProgress(SearchHeading(*range)));
    view.CloseProgress();
    // A stopped search discards the printers it had found so far.
    if (found.cancelled) return;
    if (found.printers.empty()) {
        messages.ShowMessage(MessageWith(MessageId::NoNetworkPrinter, range->Text()));
        return;
    }
    size_t chosen = 0;
    if (found.printers.size() > 1) {
        std::vector<std::string> lines;
        lines.reserve(found.printers.size());
        for (const FoundPrinter& printer : found.printers)
            lines.push_back(FoundPrinterLine(printer));
        const std::optional<size_t> choice = view.ChoosePrinter(lines);
        // An index outside the list is treated like a cancelled choice, so the access below stays
        // in range.
        if (!choice || *choice >= found.printers.size()) return;
        chosen = *choice;
    }
    session.UseFoundPrinter(found.printers[chosen]);
}

} // namespace tarnwell
