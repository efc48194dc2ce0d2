#pragma once

#include "fleet/NetworkDiscovery.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell {

class ConnectionSession;
class MessageSink;

// What a network search shows: a box with its progress and a way to stop it, then, when more
// than one printer answered, the list to choose one from.
class SearchView {
  public:
    virtual ~SearchView() = default;
    // Shows the progress box with its heading; the box's watcher is told each round and says
    // whether to go on. The box is modal: only its own stop takes input while the search runs.
    virtual DiscoveryWatcher& OpenProgress(const std::string& heading) = 0;
    virtual void CloseProgress() = 0;
    // The printers found, one line each; the line chosen, or nothing when the user cancelled.
    virtual std::optional<size_t> ChoosePrinter(const std::vector<std::string>& lines) = 0;
};

// "Searching 192.168.1.0/24:9100 for printers..."
std::string SearchHeading(const NetworkRange& range);
// "Tried 12 of 254 addresses; 1 printer found"
std::string SearchProgressText(uint64_t done, uint64_t total, size_t found);
// The progress text as wide as it ever gets, for sizing the box once.
std::string WidestSearchProgressText();
// What the progress box says before the first round, and after the user asked it to stop.
inline constexpr char kSearchStartingText[] = "Trying the addresses...";
inline constexpr char kSearchStoppingText[] = "Stopping...";
// "192.168.1.5:9100   QTX-K512   V1.02 Rev.A"
std::string FoundPrinterLine(const FoundPrinter& printer);
// The progress bar's percentage.
int SearchPercent(uint64_t done, uint64_t total);

// "Search...": the network around the address shown, on the port shown. The link is dropped
// first (a printer serves one connection at a time: ours would keep it from answering); a search
// that finds nothing says so; one printer is taken, several are offered to choose from; the
// printer taken is shown in the address and port.
void SearchNetwork(ConnectionSession& session, SearchView& view, MessageSink& messages);

} // namespace tarnwell
