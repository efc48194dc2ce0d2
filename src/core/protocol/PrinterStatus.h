#pragma once

#include "protocol/Conversations.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwell {

// The four real-time status queries (DLE EOT 1 to 4), in the order they are asked.
inline constexpr size_t kStatusQueries = 4;

// What the printer and its port said, as it came: the byte of each real-time status query that
// was answered, the latest automatic status back (which, once it comes, stands for all four), and
// a parallel port's status lines (ParallelStatus bits).
struct StatusBytes {
    std::array<std::optional<uint8_t>, kStatusQueries> realTime{};
    std::optional<std::array<uint8_t, 4>> automatic;
    std::optional<uint8_t> portLines;
    bool operator==(const StatusBytes&) const = default;
};

// What those bytes say; an item is unknown when nothing that came said it.
struct StatusFacts {
    std::optional<bool> offline;
    std::optional<bool> coverOpen;
    std::optional<bool> paperNearEnd;
    std::optional<bool> paperOut;
    std::optional<bool> drawerHigh; // the cash drawer's sensor, connector pin 3
    std::optional<bool> anyError;   // the printer stopped for an error (which one may be unknown)
    std::optional<bool> recoverableError;
    std::optional<bool> cutterError;
    std::optional<bool> unrecoverableError;
    std::optional<bool> autoRecoverableError;
    // The parallel port's lines, on a parallel port.
    std::optional<bool> lineSelected;
    std::optional<bool> linePaperOut;
    std::optional<bool> lineError;
    std::optional<bool> lineBusy;
    bool operator==(const StatusFacts&) const = default;
};

StatusFacts ReadStatusBytes(const StatusBytes& bytes);

// One printer's status as a status conversation found it.
struct PrinterStatus {
    StatusBytes bytes;
    std::string model; // as the printer names itself; empty when it was not asked or did not say
    // Why nothing, or not everything, was learnt: the link did not open (NotConfigured,
    // NotOpened), nothing answered (NoAnswer), the other end closed the connection (Closed), or an
    // answer came that no receipt printer gives (NotAPrinter). None once the printer answered.
    CheckFailure failure = CheckFailure::None;
    std::string failureDetail; // the link's own words, naming the device
    bool operator==(const PrinterStatus&) const = default;
};

// Whether a printer can print: the states of a monitoring check, in their order (0 to 3).
enum class Readiness { Ready, Warning, NotReady, Unknown };

// Whether paper near its end is only a warning (the usual) or makes the printer not ready.
enum class NearEndIs { Warning, Critical };

struct StatusVerdict {
    Readiness readiness = Readiness::Unknown;
    // Why it is not plainly ready, most important first: "off line", "cover open", "paper out",
    // "paper near its end", "cutter error", "no answer to the error status", ...
    std::vector<std::string> reasons;

    // Ready to print, perhaps with a warning.
    bool ready() const { return readiness == Readiness::Ready || readiness == Readiness::Warning; }
    // "ready", "ready, paper near its end", "not ready: cover open, off line", "unknown: ..."
    std::string Text() const;
    // The reasons joined: "cover open, off line".
    std::string Reasons() const;
};

StatusVerdict AssessStatus(const PrinterStatus& status, NearEndIs nearEnd = NearEndIs::Warning);

// "ok", "warning", "not ready", "unknown"
const char* ReadinessWord(Readiness readiness);

// The status in words, item by item, for a person: ("On line", "no"), ("Cover", "open"),
// ("Paper", "near its end"), ("Cash drawer", "sensor low (connector pin 3)"), ("Errors", "none"),
// on a parallel port ("Port lines", "selected, paper present, no error"), and the bytes as they
// came ("Status bytes", "16 12 12 12", "--" for a query not answered). A query not answered is
// said so for its items.
std::vector<std::pair<std::string, std::string>> StatusItems(const PrinterStatus& status);

// The name of a real-time status query (0 to 3) as the words say it: "the printer status (DLE EOT 1)".
std::string StatusQueryName(size_t query);

} // namespace tarnwell
