// status: whether each printer is ready, and why not; for a person, for programs (--json), for a
// monitoring system (--check), and as it changes (--watch).

#include "Status.h"

#include "Devices.h"
#include "Fleet.h"

#include "fleet/FleetStatus.h"
#include "link/PrinterLink.h"
#include "protocol/StatusConversation.h"
#include "system/SystemPrinters.h"
#include "util/ExitCleanup.h"
#include "util/Json.h"
#include "util/Pauser.h"
#include "util/VisibleText.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace tarnwell::cli {
namespace {

// Ctrl+C waits this long at most for a watch to turn automatic status back off.
constexpr std::chrono::seconds kWatchEndLimit{5};
// What the table shows for a model that was not read.
constexpr char kNoModel[] = "-";

NearEndIs NearEndOf(const Invocation& in) {
    return in.Value("--near-end") == "critical" ? NearEndIs::Critical : NearEndIs::Warning;
}

std::string SecondsText(std::chrono::milliseconds elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(elapsed.count()) / 1000.0);
    return text;
}

// The model as the printer named itself, escaped; why there is none when it was not read.
std::string ModelText(const PrinterStatus& s) {
    if (!s.model.empty()) return VisibleText(s.model);
    return ReadStatusBytes(s.bytes).offline == true ? "not asked while off line" : "unknown";
}

std::string ReadyText(const StatusVerdict& v) {
    switch (v.readiness) {
    case Readiness::Ready:
        return "yes";
    case Readiness::Warning:
        return "yes, " + v.Reasons();
    case Readiness::NotReady:
        return "no: " + v.Reasons();
    case Readiness::Unknown:
        break;
    }
    return "unknown: " + v.Reasons();
}

std::string JsonFact(const std::optional<bool>& fact) {
    return fact ? (*fact ? "true" : "false") : "null";
}

std::string JsonWord(const std::optional<bool>& fact, const char* yes, const char* no) {
    return fact ? JsonQuote(*fact ? yes : no) : "null";
}

std::string JsonByte(const std::optional<uint8_t>& b) {
    return b ? std::to_string(*b) : "null";
}

// One printer as one JSON object; what --json prints for one printer, and each entry of a list.
std::string StatusJson(const std::string& device, const PrinterStatus& s, std::chrono::milliseconds elapsed,
                       NearEndIs nearEnd) {
    const StatusVerdict v = AssessStatus(s, nearEnd);
    const StatusFacts f = ReadStatusBytes(s.bytes);
    std::string out = "{\"device\": " + JsonQuote(device) + ", \"model\": " + JsonQuote(s.model) +
                      ", \"ready\": " + (v.ready() ? "true" : "false") +
                      ", \"state\": " + JsonQuote(ReadinessWord(v.readiness)) +
                      ", \"text\": " + JsonQuote(v.Text()) + ", \"reasons\": [";
    for (size_t i = 0; i < v.reasons.size(); ++i)
        out += (i ? ", " : "") + JsonQuote(v.reasons[i]);
    const char* paper = f.paperOut == true       ? "out"
                        : f.paperNearEnd == true ? "near end"
                        : f.paperNearEnd         ? "adequate"
                                                 : nullptr;
    out += "], \"online\": " + (f.offline ? std::string(*f.offline ? "false" : "true") : "null") +
           ", \"cover\": " + JsonWord(f.coverOpen, "open", "closed") +
           ", \"paper\": " + (paper ? JsonQuote(paper) : "null") +
           ", \"drawer\": " + JsonWord(f.drawerHigh, "high", "low") +
           ", \"errors\": {\"any\": " + JsonFact(f.anyError) +
           ", \"recoverable\": " + JsonFact(f.recoverableError) + ", \"cutter\": " + JsonFact(f.cutterError) +
           ", \"unrecoverable\": " + JsonFact(f.unrecoverableError) +
           ", \"autoRecoverable\": " + JsonFact(f.autoRecoverableError) + "}, \"lines\": ";
    if (s.bytes.portLines)
        out += "{\"selected\": " + JsonFact(f.lineSelected) + ", \"paperOut\": " + JsonFact(f.linePaperOut) +
               ", \"error\": " + JsonFact(f.lineError) + ", \"busy\": " + JsonFact(f.lineBusy) +
               ", \"byte\": " + std::to_string(*s.bytes.portLines) + "}";
    else
        out += "null";
    out += ", \"bytes\": {\"realTime\": [";
    for (size_t q = 0; q < kStatusQueries; ++q)
        out += (q ? ", " : "") + JsonByte(s.bytes.realTime[q]);
    out += "], \"automatic\": ";
    if (s.bytes.automatic) {
        out += "[";
        for (size_t i = 0; i < s.bytes.automatic->size(); ++i)
            out += (i ? ", " : "") + std::to_string((*s.bytes.automatic)[i]);
        out += "]";
    } else {
        out += "null";
    }
    return out + "}, \"seconds\": " + SecondsText(elapsed) + "}";
}

void PrintOne(const std::string& device, const PrinterStatus& s, NearEndIs nearEnd) {
    // The reasons may quote the link's own words, which name the device as it was given.
    std::printf("Printer: %s\nModel: %s\nReady: %s\n", VisibleText(device).c_str(), ModelText(s).c_str(),
                VisibleText(ReadyText(AssessStatus(s, nearEnd)), kVisibleTextLimit * 4).c_str());
    for (const auto& [label, value] : StatusItems(s))
        std::printf("%s: %s\n", label.c_str(), VisibleText(value, kVisibleTextLimit * 4).c_str());
}

void PrintTable(const std::vector<std::unique_ptr<StatusPrinter>>& printers, NearEndIs nearEnd) {
    size_t wDevice = 7, wModel = 5, wReady = 7;
    for (const auto& p : printers) {
        wDevice = std::max(wDevice, VisibleText(p->device).size());
        wModel = std::max(wModel, p->status.model.empty() ? 1 : VisibleText(p->status.model).size());
    }
    auto row = [&](const std::string& device, const std::string& model, const std::string& ready,
                   const std::string& why) {
        auto padded = [](const std::string& text, size_t width) {
            return text + std::string(width - std::min(width, text.size()), ' ');
        };
        std::string line =
            padded(device, wDevice) + "  " + padded(model, wModel) + "  " + padded(ready, wReady);
        if (why.empty())
            line.erase(line.find_last_not_of(' ') + 1);
        else
            line += "  " + VisibleText(why, kVisibleTextLimit * 4);
        std::printf("%s\n", line.c_str());
    };
    row("PRINTER", "MODEL", "READY", "WHY");
    size_t ready = 0, unknown = 0;
    for (const auto& p : printers) {
        const StatusVerdict v = AssessStatus(p->status, nearEnd);
        ready += v.ready() ? 1 : 0;
        unknown += v.readiness == Readiness::Unknown ? 1 : 0;
        const char* word = v.ready() ? "yes" : v.readiness == Readiness::Unknown ? "unknown" : "no";
        row(VisibleText(p->device), p->status.model.empty() ? kNoModel : VisibleText(p->status.model), word,
            v.Reasons());
    }
    std::printf("%zu of %zu printers ready", ready, printers.size());
    const size_t notReady = printers.size() - ready - unknown;
    if (notReady > 0) std::printf("; %zu not ready", notReady);
    if (unknown > 0) std::printf("; %zu not answering", unknown);
    std::printf(".\n");
}

void PrintJsonList(const std::vector<std::unique_ptr<StatusPrinter>>& printers, NearEndIs nearEnd) {
    std::string out = "{\"printers\": [";
    size_t ready = 0, unknown = 0;
    for (size_t i = 0; i < printers.size(); ++i) {
        const StatusPrinter& p = *printers[i];
        const StatusVerdict v = AssessStatus(p.status, nearEnd);
        ready += v.ready() ? 1 : 0;
        unknown += v.readiness == Readiness::Unknown ? 1 : 0;
        out += (i ? ", " : "") + StatusJson(p.device, p.status, p.elapsed, nearEnd);
    }
    out += "], \"ready\": " + std::to_string(ready) +
           ", \"notReady\": " + std::to_string(printers.size() - ready - unknown) +
           ", \"unknown\": " + std::to_string(unknown) + "}\n";
    std::fputs(out.c_str(), stdout);
}

// Which of two states a monitoring system should be shown for several printers: a printer that
// cannot print first, then one that does not answer, then a warning.
int Severity(Readiness r) {
    switch (r) {
    case Readiness::Ready:
        return 0;
    case Readiness::Warning:
        return 1;
    case Readiness::Unknown:
        return 2;
    case Readiness::NotReady:
        break;
    }
    return 3;
}

int PrintCheck(const std::vector<std::unique_ptr<StatusPrinter>>& printers, NearEndIs nearEnd) {
    Readiness worst = Readiness::Ready;
    std::chrono::milliseconds longest{0};
    size_t ready = 0;
    std::vector<std::string> problems;
    for (const auto& p : printers) {
        const StatusVerdict v = AssessStatus(p->status, nearEnd);
        if (Severity(v.readiness) > Severity(worst)) worst = v.readiness;
        longest = std::max(longest, p->elapsed);
        ready += v.ready() ? 1 : 0;
        if (v.readiness != Readiness::Ready)
            problems.push_back(VisibleText(p->device) + ": " +
                               VisibleText(v.Reasons(), kVisibleTextLimit * 4));
    }
    std::string text, performance = "time=" + SecondsText(longest) + "s;;;0";
    if (printers.size() == 1) {
        const StatusPrinter& p = *printers.front();
        const StatusVerdict v = AssessStatus(p.status, nearEnd);
        const std::string where =
            VisibleText(p.device) + (p.status.model.empty() ? "" : ", " + VisibleText(p.status.model));
        text = (v.readiness == Readiness::Ready ? "ready" : VisibleText(v.Reasons(), kVisibleTextLimit * 4)) +
               " (" + where + ")";
    } else {
        const std::string count = std::to_string(printers.size());
        text = std::to_string(ready) + " of " + count + " printers ready";
        // Monitoring systems keep ';' for their own records: the printers are set apart by '/'.
        for (size_t i = 0; i < problems.size(); ++i)
            text += (i ? " / " : ": ") + problems[i];
        performance += " ready=" + std::to_string(ready) + ";;;0;" + count;
    }
    std::printf("%s\n", CheckLine(worst, text, performance).c_str());
    return static_cast<int>(worst);
}

// Local time as a watch line begins: "2027-01-04 12:00:05".
std::string Now() {
    const std::time_t now = std::time(nullptr);
    char text[32] = "";
    if (const std::tm* local = std::localtime(&now))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    return text;
}

// What a watch line says of a status, without its time: the verdict, or the JSON object.
std::string WatchText(const std::string& device, const PrinterStatus& s, NearEndIs nearEnd, bool json) {
    if (json) return StatusJson(device, s, std::chrono::milliseconds(0), nearEnd);
    // The drawer is part of what changes, though it has no say in whether the printer is ready.
    const bool drawerHigh = ReadStatusBytes(s.bytes).drawerHigh == true;
    return VisibleText(AssessStatus(s, nearEnd).Text(), kVisibleTextLimit * 4) +
           (drawerHigh ? "; cash drawer sensor high (connector pin 3)" : "");
}

// The line with its time: "2027-01-04 12:00:05  ready", or the object with "time" first.
void PrintWatchLine(const std::string& text, bool json) {
    if (json)
        std::printf("{\"time\": %s, %s\n", JsonQuote(Now()).c_str(), text.c_str() + 1);
    else
        std::printf("%s  %s\n", Now().c_str(), text.c_str());
    std::fflush(stdout);
}

// Told to end, a watch turns automatic status back off before the program ends.
struct WatchEnd {
    std::mutex lock;
    std::condition_variable changed;
    bool asked = false;
    bool finished = false;
};

int RunWatch(Invocation& in) {
    const std::string& device = in.devices.front();
    const LinkSettings& settings = in.deviceLinks.front();
    const NearEndIs nearEnd = NearEndOf(in);
    const bool json = in.Has("--json");
    SleepingPauser pauser;
    PrinterLink link(LinkContext{&pauser});
    PrinterStatus first = ReadPrinterStatus(link, settings, pauser);
    // A line goes out when what the status says changes, told by its words in either form: the
    // raw bytes of the printer's first automatic report are no change of their own.
    std::string shown = WatchText(device, first, nearEnd, false);
    PrintWatchLine(WatchText(device, first, nearEnd, json), json);
    if (first.failure == CheckFailure::NotConfigured || first.failure == CheckFailure::NotOpened ||
        first.failure == CheckFailure::Closed) {
        link.Close();
        return kPrinterFailed;
    }
    auto end = std::make_shared<WatchEnd>();
    const ExitCleanup::Id cleanup = ExitCleanup::Add([end] {
        std::unique_lock guard(end->lock);
        end->asked = true;
        end->changed.wait_for(guard, kWatchEndLimit, [&] { return end->finished; });
    });
    const auto stop = [&end] {
        std::lock_guard guard(end->lock);
        return end->asked;
    };
    StatusWatch watch(link, pauser, std::move(first));
    const bool automatic = watch.Start();
    const std::string how =
        automatic ? "by its automatic status back"
                  : "by asking every " + std::to_string(kStatusPollInterval.count() / 1000) + " s";
    std::fprintf(stderr, "Information: watching %s %s; Ctrl+C ends.\n", VisibleText(device).c_str(),
                 how.c_str());
    int status = kOk;
    for (;;) {
        // A line for each change of what the status says.
        if (std::string text = WatchText(device, watch.status(), nearEnd, false); text != shown) {
            PrintWatchLine(WatchText(device, watch.status(), nearEnd, json), json);
            shown = std::move(text);
        }
        const StatusWatch::Event event = watch.Next(stop);
        if (event == StatusWatch::Event::Stopped) break;
        if (event == StatusWatch::Event::Broken) {
            PrintWatchLine(json ? "{\"device\": " + JsonQuote(device) +
                                      ", \"state\": \"unknown\", \"reasons\": [\"closed the connection\"]}"
                                : "the printer closed the connection",
                           json);
            status = kPrinterFailed;
            break;
        }
    }
    watch.Finish();
    link.Close();
    {
        std::lock_guard guard(end->lock);
        end->finished = true;
    }
    end->changed.notify_all();
    // Told to end, the program ends here, as the termination request says.
    ExitCleanup::Finish(cleanup);
    return status;
}

} // namespace

std::string CheckLine(Readiness state, const std::string& text, const std::string& performance) {
    static constexpr const char* kStates[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
    // One line: nothing of the text may break it or start the performance data.
    std::string shown;
    for (char c : text)
        shown += c == '|' ? '/' : (c == '\n' || c == '\r') ? ' ' : c;
    std::string line = std::string("PRINTER ") + kStates[static_cast<int>(state)] + " - " + shown;
    if (!performance.empty()) line += " | " + performance;
    return line;
}

int PrepareStatus(Invocation& in) {
    if (in.Has("--check")) ReportBadUsageAsCheck();
    if (const int r = ReadNamedPrinters(in, "status"); r != kOk) return r;
    if (in.Has("--near-end")) {
        const std::string level = in.Value("--near-end");
        if (level != "warning" && level != "critical")
            return UsageError("--near-end is warning or critical, not '" + VisibleText(level) + "'");
    }
    if (in.Has("--watch")) {
        if (in.Has("--check"))
            return UsageError("--check reads the status once; it does not go with --watch");
        if (in.devices.size() != 1) return UsageError("--watch follows one printer: give one --device");
    }
    return kOk;
}

int RunStatus(Invocation& in, Printer*) {
    // Whatever the program holds is given back even when it is told to end; the serving thread
    // starts before any other, so that it alone takes the signals.
    RunCleanupOnTermination();
    if (in.printers && in.takeover) {
        bool anyShared = false;
        for (const LinkSettings& s : in.deviceLinks)
            anyShared = anyShared || HoldsSystemQueues(s);
        if (anyShared) {
            RecoverLeftoverQueues(*in.printers);
            for (const LinkSettings& s : in.deviceLinks)
                if (HoldsSystemQueues(s)) HoldQueues(*in.printers, *in.takeover, s);
        }
    }
    if (in.Has("--watch")) return RunWatch(in);

    std::vector<std::unique_ptr<StatusPrinter>> printers;
    for (size_t i = 0; i < in.devices.size(); ++i) {
        auto p = std::make_unique<StatusPrinter>();
        p->device = in.devices[i];
        p->settings = in.deviceLinks.at(i);
        printers.push_back(std::move(p));
    }
    ReadFleetStatus(printers);
    const NearEndIs nearEnd = NearEndOf(in);
    if (in.Has("--check")) return PrintCheck(printers, nearEnd);
    // One printer named with --device is shown item by item; a list as a table.
    const bool one = printers.size() == 1 && !in.Has("--devices");
    if (in.Has("--json") && one)
        std::printf(
            "%s\n",
            StatusJson(printers[0]->device, printers[0]->status, printers[0]->elapsed, nearEnd).c_str());
    else if (in.Has("--json"))
        PrintJsonList(printers, nearEnd);
    else if (one)
        PrintOne(printers[0]->device, printers[0]->status, nearEnd);
    else
        PrintTable(printers, nearEnd);
    const bool all = std::all_of(printers.begin(), printers.end(),
                                 [&](const auto& p) { return AssessStatus(p->status, nearEnd).ready(); });
    return all ? kOk : kPrinterFailed;
}

} // namespace tarnwell::cli
