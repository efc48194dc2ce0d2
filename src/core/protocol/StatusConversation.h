#pragma once

#include "link/PrinterLink.h"
#include "protocol/PrinterStatus.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tarnwell {

class Pauser;

// A status query counts as not answered when its answer has not come within this long.
inline constexpr std::chrono::milliseconds kStatusReplyLimit{1000};
// A watch whose printer sends no automatic status back asks it again this often.
inline constexpr std::chrono::milliseconds kStatusPollInterval{1000};
// A watch by automatic status back asks the printer after this long without a report, so that a
// printer switched off or unplugged is seen.
inline constexpr std::chrono::milliseconds kStatusHeartbeat{10000};

// Reads a printer's live status without printing or changing anything. Check Communication does
// not run first: its ESC @ would throw away a receipt the printer is printing, and its identity
// queries wait in the buffer of a printer that is off line (the case a status is asked for) and
// print on a page printer. Configures and opens the link (a parallel port's status lines are read
// as it opens; a port whose lines say the printer is not ready is not opened, and its lines are
// the status), then sends only the real-time status queries DLE EOT 1 to 4 (10 04 0n: control
// bytes, answered at once whatever the printer is doing). Only once the printer has answered as a
// receipt printer and said it is on line is it asked its model (GS I 67), which it then answers
// at once. The link stays open when it opened (for a watch); the caller closes it.
PrinterStatus ReadPrinterStatus(PrinterLink& link, const LinkSettings& settings, Pauser& pauser);

// The four real-time status queries on an open link, each answer into `status`. A query that is
// not answered is left out and the next is asked; a link that closed, or an answer that no
// receipt printer gives, ends the queries there.
void AskRealTimeStatus(PrinterLink& link, PrinterStatus& status);

// Follows a printer's status on an open link: by automatic status back where the printer sends
// it (and the real-time status queries after kStatusHeartbeat without a report), otherwise by
// asking the real-time status queries every kStatusPollInterval (through the pauser). A parallel port is
// always asked, its lines read each time; while they say the printer is not ready, nothing is written to it.
class StatusWatch {
  public:
    enum class Event { Changed, Stopped, Broken };

    // `status` is what ReadPrinterStatus found on the link.
    StatusWatch(PrinterLink& link, Pauser& pauser, PrinterStatus status,
                std::chrono::milliseconds heartbeat = kStatusHeartbeat);

    // Turns automatic status back on (GS a 15) and waits for its first report; false when none
    // came, and the watch asks instead. Nothing is sent to a printer that has not answered as a
    // receipt printer, or on a parallel port.
    bool Start();
    // Waits until the status changes (Changed: status() holds it), the link breaks (Broken), or
    // `stop` says so between two reads or rounds (Stopped).
    Event Next(const std::function<bool()>& stop);
    // Turns automatic status back off again (GS a 0) if Start turned it on.
    void Finish();

    const PrinterStatus& status() const { return status_; }
    bool automatic() const { return automatic_; }

  private:
    // The next whole automatic status back; nothing when `stop` said so, the link broke (`ended`),
    // or, with `once`, nothing came within kStatusReplyLimit.
    std::optional<std::array<uint8_t, 4>> ReadReport(const std::function<bool()>& stop, Event& ended,
                                                     bool once = false);
    Event NextReport(const std::function<bool()>& stop);
    Event NextRound(const std::function<bool()>& stop);

    PrinterLink& link_;
    Pauser& pauser_;
    PrinterStatus status_;
    std::chrono::milliseconds heartbeat_;
    std::deque<uint8_t> pending_; // bytes read ahead of the report being put together
    std::vector<uint8_t> report_; // the automatic status back being put together
    bool asbOn_ = false;
    bool automatic_ = false;
};

} // namespace tarnwell
