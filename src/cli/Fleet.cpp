// Many printers at once: network discovery, profiles, diff and fleet apply.

#include "Fleet.h"
#include "Terminal.h"

#include "Devices.h"
#include "Output.h"

#include "fleet/FleetApply.h"
#include "fleet/NetworkDiscovery.h"
#include "link/DeviceUri.h"
#include "link/HostAddress.h"
#include "link/PrinterLink.h"
#include "settings/StatusFile.h"
#include "settings/TableDiff.h"
#include "system/SystemPrinters.h"
#include "util/ExitCleanup.h"
#include "util/FileIo.h"
#include "util/Json.h"
#include "util/Messages.h"
#include "util/VisibleText.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace tarnwell::cli {
namespace {

// A profile or a list of printers is a small text; anything larger is refused unread.
constexpr uint64_t kProfileLimit = 1 << 20;
constexpr uint64_t kDeviceListLimit = 1 << 20;

// Bad input that --help would not explain: the message alone.
int InputError(const std::string& why) {
    return BadInput(why);
}

// A view of the bytes, not a copy: it is valid only while the vector lives and is not changed.
std::string_view TextOf(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A printer named for a fleet, and where it was named: "" for --device, "FILE, line N" for a line
// of a --devices file.
struct NamedDevice {
    std::string text;
    std::string where;
};

// The printers of a --devices file ("-": standard input): one device URI a line; blank lines and
// lines that begin with '#' are skipped.
int ReadDeviceList(const std::string& path, std::vector<NamedDevice>& devices) {
    std::vector<uint8_t> bytes;
    if (FileResult r = ReadInputFile(path, bytes, kDeviceListLimit); !r.ok)
        return InputError("cannot read the list of printers: " + r.reason);
    const std::string_view text = TextOf(bytes);
    size_t start = 0, line = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        ++line;
        std::string_view entry = text.substr(start, end - start);
        start = end + 1;
        while (!entry.empty() && (entry.back() == '\r' || entry.back() == ' ' || entry.back() == '\t'))
            entry.remove_suffix(1);
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
            entry.remove_prefix(1);
        if (entry.empty() || entry.front() == '#') continue;
        const std::string where = InputName(path) + ", line " + std::to_string(line);
        if (entry.find_first_of(" \t") != std::string_view::npos)
            return InputError(where + ": one device URI a line, not '" + std::string(entry) + "'");
        devices.push_back({std::string(entry), where});
    }
    return kOk;
}

// Where a printer is reached: a network printer at each address its host stands for, on its port
// ("localhost" and 127.0.0.1 are one printer); any other by its device URI. A name that does not
// resolve is taken as it is spelled: the printer's own conversation will say that it is unknown.
std::vector<std::string> PlacesOf(const LinkSettings& settings) {
    if (const NetworkLink* net = settings.as<NetworkLink>()) {
        std::vector<std::string> places;
        for (const NetworkHost& address : ResolveHost(net->host))
            places.push_back("[" + HostText(address) + "]:" + std::to_string(net->tcpPort));
        if (!places.empty()) return places;
    }
    return {UriFromSettings(settings)};
}

// ---- Terminal progress of a fleet: one line per printer, redrawn in place.

class FleetProgress {
  public:
    // Keeps a reference to the caller's vector, which has to outlive this object and must not gain
    // or lose printers: the cursor movement in Draw counts on the same number of lines each time.
    FleetProgress(const std::vector<std::unique_ptr<FleetPrinter>>& printers, bool terminal)
        : printers_(printers), terminal_(terminal) {
        for (const auto& p : printers_)
            width_ = std::max(width_, p->device.size());
        // One line is kept for the cursor, which rests below the list. On 24 rows, 23 printers
        // still get a line each (24 is not above 24), and 24 printers get the summary. A longer
        // list would scroll, and moving the cursor up could not reach its first line again.
        const int rows = terminal_ ? TerminalRows() : 24;
        // More printers than lines on the screen get one line for them all.
        summary_ = printers_.size() + 1 > static_cast<size_t>(rows);
    }

    // Builds the whole picture in one string and writes it in one go, which keeps half-drawn
    // states off the screen. Without a terminal it does nothing, so callers need not ask.
    void Draw() {
        if (!terminal_) return;
        std::string out;
        if (summary_) {
            size_t done = 0, failed = 0, working = 0;
            for (const auto& p : printers_) {
                // The stage is set while the printers are being worked on. The acquire load lets
                // this reader see what was stored before a release of Done, and so succeeded() is
                // asked only after Done has been seen.
                const FleetStage stage = p->stage.load(std::memory_order_acquire);
                if (stage == FleetStage::Done) {
                    ++done;
                    // Failures are counted among the finished ones only, so "3 of 40 printers done
                    // (1 failed)" means that two of the three succeeded.
                    failed += p->succeeded() ? 0 : 1;
                } else if (stage != FleetStage::Waiting) {
                    ++working;
                }
            }
            out = "\r\033[K" + std::to_string(done) + " of " + std::to_string(printers_.size()) +
                  " printers done (" + std::to_string(failed) + " failed), " + std::to_string(working) +
                  " at work";
        } else {
            // From the second drawing on, the cursor first goes back up over the lines drawn
            // before. Each line is then cleared before it is written, so a shorter text leaves no
            // remains of a longer one.
            if (drawn_) out += "\033[" + std::to_string(printers_.size()) + "A";
            for (const auto& p : printers_)
                out += "\r\033[K" + Line(*p) + "\n";
        }
        drawn_ = true;
        std::fputs(out.c_str(), stderr);
        std::fflush(stderr);
    }

    // Draws the final state once more, as a printer may have finished since the last drawing. The
    // summary line ends without a line break, so one is added; the list already ends with one.
    void Finish() {
        Draw();
        if (terminal_ && summary_) std::fputc('\n', stderr);
    }

  private:
    std::string Line(const FleetPrinter& p) const {
        const std::string device = VisibleText(p.device);
        // The width was measured on the device as given, and the escaped text can be longer. The
        // std::min keeps the unsigned subtraction from wrapping to a huge padding; such a line
        // just gets its two spaces.
        std::string line = device + std::string(width_ - std::min(width_, device.size()) + 2, ' ');
        const FleetStage stage = p.stage.load(std::memory_order_acquire);
        // Clamping to 0 to 100 keeps the bar between 0 and 20 marks, so that 20 - filled cannot
        // wrap. At 47 the integer division gives 47 * 20 / 100 = 9 marks and 11 spaces.
        const int progress = std::clamp(p.progress.load(std::memory_order_relaxed), 0, 100);
        auto bar = [&](const char* what) {
            const auto filled = static_cast<size_t>(progress * 20 / 100);
            return std::string(what) + " [" + std::string(filled, '#') + std::string(20 - filled, ' ') +
                   "] " + std::to_string(progress) + "%";
        };
        switch (stage) {
        case FleetStage::Waiting:
            return line + "waiting";
        case FleetStage::Connecting:
            return line + "checking the printer";
        case FleetStage::Reading:
            return line + "reading the switches";
        case FleetStage::Writing:
            return line + bar("writing");
        case FleetStage::Done: {
            // A printer that failed its check says what happened: "failed: no answer within 1 s".
            const std::string what = p.succeeded() ? std::string() : CheckFailureText(p.checkFailure);
            return line + FleetResultText(p.result) + (what.empty() ? "" : ": " + what);
        }
        }
        // Reached only by a stage that the switch does not name; the line then shows the device
        // alone.
        return line;
    }

    const std::vector<std::unique_ptr<FleetPrinter>>& printers_;
    bool terminal_;
    bool summary_ = false;
    bool drawn_ = false;
    size_t width_ = 0;
};

// The left side of the difference is the value before and the right side the value after;
// PrintFleetJson takes them the same way.
std::string ChangeText(const SettingDifference& d) {
    return d.name + ": " + d.left + " -> " + d.right;
}

// Goes over the printers twice: once to find the column widths, then to print. It reads results
// without looking at the stage, so it must run after the fleet has finished.
void PrintFleetTable(const std::vector<std::unique_ptr<FleetPrinter>>& printers, bool dryRun) {
    // The starting widths are the lengths of the headings PRINTER, MODEL and RESULT, so a column
    // is not narrower than its title.
    size_t wDevice = 7, wModel = 5, wResult = 6;
    for (const auto& p : printers) {
        // Measured on the escaped text, because that is what gets printed; the raw length would
        // push the columns out of line whenever something was escaped.
        wDevice = std::max(wDevice, VisibleText(p->device).size());
        wModel = std::max(wModel, VisibleText(p->model).size());
        wResult = std::max(wResult, std::string_view(FleetResultText(p->result)).size());
    }
    auto row = [&](const std::string& device, const std::string& model, const std::string& result,
                   const std::string& what) {
        // The printer's own words and the names given for it may hold anything.
        std::printf("%-*s  %-*s  %-*s  %s\n", static_cast<int>(wDevice), VisibleText(device).c_str(),
                    static_cast<int>(wModel), VisibleText(model).c_str(), static_cast<int>(wResult),
                    result.c_str(), VisibleText(what, kVisibleTextLimit * 4).c_str());
    };
    row("PRINTER", "MODEL", "RESULT", dryRun ? "WHAT WOULD CHANGE" : "WHAT CHANGED");
    size_t failed = 0;
    for (const auto& p : printers) {
        const std::string result = FleetResultText(p->result);
        // A printer takes one line when it failed, with the reason, or when nothing differed.
        // Otherwise it takes a line for each change, and only the first of these names the
        // printer, its model and the result.
        if (!p->succeeded()) {
            ++failed;
            row(p->device, p->model, result, p->failure);
            continue;
        }
        if (p->changes.empty()) {
            row(p->device, p->model, result, "nothing; the printer is as the profile says");
            continue;
        }
        for (size_t i = 0; i < p->changes.size(); ++i)
            row(i == 0 ? p->device : "", i == 0 ? p->model : "", i == 0 ? result : "",
                ChangeText(p->changes[i]));
    }
    // The failures are mentioned only when there are some: with three printers and one failure the
    // line reads "2 of 3 printers succeeded; 1 failed".
    std::printf("%zu of %zu printers succeeded", printers.size() - failed, printers.size());
    if (failed > 0) std::printf("; %zu failed", failed);
    std::printf(dryRun ? " (a dry run: nothing was written).\n" : ".\n");
}

void PrintFleetJson(const std::vector<std::unique_ptr<FleetPrinter>>& printers, bool dryRun) {
    std::string out = "{\"dryRun\": " + std::string(dryRun ? "true" : "false") + ", \"printers\": [";
    size_t failed = 0;
    for (size_t i = 0; i < printers.size(); ++i) {
        const FleetPrinter& p = *printers[i];
        failed += p.succeeded() ? 0 : 1;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(p.elapsed.count()) / 1000.0);
        out += std::string(i ? ", " : "") + "{\"device\": " + JsonQuote(p.device) +
               ", \"model\": " + JsonQuote(p.model) + ", \"firmware\": " + JsonQuote(p.firmware) +
               ", \"result\": " + JsonQuote(FleetResultText(p.result)) +
               ", \"verified\": " + (p.verified ? "true" : "false") + ", \"seconds\": " + seconds +
               ", \"changes\": [";
        for (size_t k = 0; k < p.changes.size(); ++k) {
            const SettingDifference& d = p.changes[k];
            out += std::string(k ? ", " : "") + "{\"name\": " + JsonQuote(d.name);
            if (d.selector)
                out += ", \"setting\": " + JsonQuote(SelectorKey(*d.selector));
            else
                out +=
                    ", \"switch\": " + std::to_string(d.switchNumber) + ", \"pin\": " + std::to_string(d.pin);
            out += ", \"before\": " + JsonQuote(d.left) + ", \"after\": " + JsonQuote(d.right) + "}";
        }
        out += "]";
        if (!p.succeeded()) out += ", \"error\": " + JsonQuote(p.failure);
        out += "}";
    }
    out += "], \"succeeded\": " + std::to_string(printers.size() - failed) +
           ", \"failed\": " + std::to_string(failed) + "}\n";
    std::fputs(out.c_str(), stdout);
}

// ---- Network discovery

class DiscoveryLine final : public DiscoveryWatcher {
  public:
    // Draws one line on standard error that each call of Progress writes over. The destructor
    // wipes it, so the object has to be gone before results are printed.
    DiscoveryLine(std::string range, bool terminal) : range_(std::move(range)), terminal_(terminal) {}
    ~DiscoveryLine() override {
        if (drawn_) std::fputs("\r\033[K", stderr);
    }
    bool Progress(uint64_t done, uint64_t total, size_t found) override {
        // Returns true in either case, so this watcher does not ask for the search to be cut
        // short. Without a terminal nothing is drawn, and drawn_ stays false, which keeps the
        // destructor quiet too.
        if (!terminal_) return true;
        std::fprintf(stderr, "\r\033[KSearching %s: %llu of %llu addresses tried, %zu printer%s found",
                     range_.c_str(), static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(total), found, found == 1 ? "" : "s");
        std::fflush(stderr);
        drawn_ = true;
        return true;
    }

  private:
    std::string range_;
    bool terminal_;
    bool drawn_ = false;
};

// ---- diff

// One side of a diff as a table: PinOn and PinOff where it says something, PinNoChange elsewhere.
struct Side {
    std::string text;
    bool printer = false;
    // Points into in.sideLinks, so that vector must not be resized while the sides are in use. It
    // stays null for a file.
    const LinkSettings* link = nullptr; // a printer's: what the command's check read
    MemorySwitchTable table;
    std::string note; // what this side holds, when it is not every switch
};

int LoadFileSide(Side& side, bool acceptPartial) {
    // The file's name decides how it is read: one named like a status file is read as such, and
    // anything else has to be a profile. acceptPartial matters only for the first kind.
    if (HasStatusFileName(side.text)) {
        std::vector<uint8_t> bytes;
        if (const int r = ReadStatusFile(side.text, acceptPartial, bytes); r != kOk) return r;
        int32_t flag = 0;
        LoadStatusImage(bytes.data(), bytes.size(), side.table, flag);
        side.note = "a status file holds switches 1, 2, 11 and 12";
        return kOk;
    }
    Profile profile;
    if (const int r = ReadProfileFile(side.text, profile); r != kOk) return r;
    side.table = profile.pins;
    side.note = "a profile holds what it names";
    return kOk;
}

} // namespace

int ReadProfileFile(const std::string& path, Profile& profile) {
    std::vector<uint8_t> bytes;
    if (FileResult r = ReadInputFile(path, bytes, kProfileLimit); !r.ok)
        return InputError("cannot read the profile: " + r.reason);
    std::string why;
    auto parsed = ParseProfile(TextOf(bytes), &why);
    if (!parsed) return InputError(InputName(path) + " is not a profile: " + why);
    profile = std::move(*parsed);
    return kOk;
}

// The text is complete before the file is written. A failed write is shown here and returned as
// kBadUsage, which get then takes as its own exit code.
int WriteProfileFile(const std::string& path, const MemorySwitchTable& table, const ProfileSource& source) {
    const std::string text = FullProfileText(table, source);
    if (FileResult r = WriteFileWhole(path, std::vector<uint8_t>(text.begin(), text.end())); !r.ok) {
        CliView{}.ShowMessage(MessageFor(MessageId::FileWriteFailed, r.reason));
        return kBadUsage;
    }
    return kOk;
}

int PrepareProfileSet(Invocation& in) {
    for (const char* other : {"--pin", "--setting", "--sts", "--accept-partial"})
        if (in.Has(other))
            return UsageError(std::string("--profile is not combined with ") + other +
                              "; what is to change goes in the profile");
    // Standard input holds one text: the profile or the list of printers.
    const auto fromInput = std::count_if(in.options.begin(), in.options.end(), [](const auto& o) {
        return (o.first == "--profile" || o.first == "--devices") && o.second == kStandardInputName;
    });
    if (fromInput > 1)
        return UsageError("only one of --profile and --devices can be read from standard input (-)");
    Profile profile;
    if (const int r = ReadProfileFile(in.Value("--profile"), profile); r != kOk) return r;
    if (profile.empty())
        return InputError(InputName(in.Value("--profile")) + " names no setting and no pin: nothing to set");
    in.profile = std::move(profile);
    return ReadNamedPrinters(in, "set --profile");
}

int ReadNamedPrinters(Invocation& in, const std::string& command) {
    std::vector<NamedDevice> named;
    for (const std::string& text : in.devices)
        named.push_back({text, {}});
    for (const auto& [name, value] : in.options)
        if (name == "--devices")
            if (const int r = ReadDeviceList(value, named); r != kOk) return r;
    if (named.empty())
        return UsageError(command + " needs the printers: --device URI (once or more) or --devices FILE");
    // The same printer twice would fight itself for the device, however it is spelled.
    std::map<std::string, std::string> seen; // a place a printer is reached at: the device that named it
    in.devices.clear();
    in.deviceLinks.clear();
    for (const NamedDevice& device : named) {
        const std::string& text = device.text;
        const std::string at = device.where.empty() ? std::string() : device.where + ": ";
        std::string why;
        const auto settings = DeviceSettings(text, why);
        if (!settings) return UsageError(at + why);
        in.devices.push_back(text);
        in.deviceLinks.push_back(*settings);
        for (const std::string& place : PlacesOf(*settings)) {
            const auto [it, added] = seen.emplace(place, text);
            if (added) continue;
            if (it->second == text) return UsageError(at + "the printer " + text + " is named twice");
            return UsageError(at + "the printer " + text + " is named twice: " + it->second +
                              " is the same printer");
        }
    }
    return kOk;
}

// Both halves are needed: set without --profile works on one printer through RunSet, and
// in.profile is filled only by a preparation that got that far.
bool IsFleetApply(const Invocation& in) {
    return in.command == "set" && in.profile.has_value();
}

int RunFleetApply(Invocation& in) {
    std::vector<std::unique_ptr<FleetPrinter>> printers;
    for (size_t i = 0; i < in.devices.size(); ++i) {
        auto p = std::make_unique<FleetPrinter>();
        p->device = in.devices[i];
        p->settings = in.deviceLinks.at(i); // read when the command was prepared
        printers.push_back(std::move(p));
    }
    // Whatever the printers hold is given back even when the program is told to end. The serving
    // thread starts before any other, so that it alone takes the signals.
    RunCleanupOnTermination();
    // The print queues are held here, before any printer's thread starts, and given back when the
    // program ends: the takeover and its record belong to this thread alone.
    if (in.printers && in.takeover) {
        bool anyShared = false;
        for (const auto& p : printers)
            anyShared = anyShared || HoldsSystemQueues(p->settings);
        if (anyShared) {
            RecoverLeftoverQueues(*in.printers);
            for (const auto& p : printers)
                if (HoldsSystemQueues(p->settings)) HoldQueues(*in.printers, *in.takeover, p->settings);
        }
    }
    const bool dryRun = in.Has("--dry-run");
    // Told to end, the program first lets the printers being written leave their setting mode,
    // then says where each printer stands.
    const ExitCleanup::Id report = ExitCleanup::Add([&printers] {
        std::fputs("\ntarnwell-cli: interrupted; where each printer stands:\n", stderr);
        for (const auto& p : printers)
            std::fprintf(stderr, "  %s  %s\n", VisibleText(p->device).c_str(),
                         VisibleText(InterruptedStateText(*p)).c_str());
        std::fflush(stderr);
    });
    FleetProgress progress(printers, ErrorIsTerminal());
    progress.Draw();
    ApplyOptions options;
    options.dryRun = dryRun;
    options.checks.readBack = !in.Has("--no-verify");
    ApplyProfileToFleet(printers, *in.profile, options, [&] { progress.Draw(); });
    // Told to end meanwhile, the program ends here: the handler says where each printer stands.
    ExitCleanup::Finish(report);
    progress.Finish();
    if (in.Has("--json"))
        PrintFleetJson(printers, dryRun);
    else
        PrintFleetTable(printers, dryRun);
    const bool all =
        std::all_of(printers.begin(), printers.end(), [](const auto& p) { return p->succeeded(); });
    return all ? kOk : kPrinterFailed;
}

// Checks its options here and not in a preparation step, since discover has none. All checks are
// done before the first connection is tried.
int RunNetworkDiscover(Invocation& in) {
    // A second range or probe would silently replace the first.
    auto given = [&](std::string_view name) {
        // Has and Value cannot show that an option was repeated, so the entries are counted.
        return std::count_if(in.options.begin(), in.options.end(),
                             [&](const auto& option) { return option.first == name; });
    };
    if (given("--network") > 1)
        return UsageError("--network is given once: one network is searched at a time (give a wider range, "
                          "or run discover for each)");
    if (given("--probe") > 1) return UsageError("--probe is given once: status or identity");
    if (in.Has("--json") && in.Has("--uris"))
        return UsageError("--json and --uris are two forms of the list; give one");
    // The status query is the default because it sends nothing printable to a device that may not
    // be a receipt printer; identity has to be asked for.
    DiscoveryProbe probe = DiscoveryProbe::Status;
    if (in.Has("--probe")) {
        const std::string kind = in.Value("--probe");
        if (kind == "identity")
            probe = DiscoveryProbe::Identity;
        else if (kind != "status")
            return UsageError("--probe is status or identity, not '" + kind + "'");
    }
    std::string why;
    const auto range = ParseNetworkRange(in.Value("--network"), &why);
    if (!range) return UsageError(why);
    // Compares the number of addresses and not the prefix length. A /22 spans 1024 addresses and a
    // /21 2048, so the latter needs --force. The message gives the count, so that a mistyped
    // prefix is noticed.
    if (range->count() > NetworkRange::kUnforcedAddresses && !in.Has("--force"))
        return UsageError(range->Text() + " holds " + std::to_string(range->count()) +
                          " addresses, more than a /22; add --force to search it all");
    DiscoveryResult found;
    {
        // The braces end the life of the progress line, whose destructor wipes it, before any
        // result is printed. found is declared outside them to outlast it.
        DiscoveryLine line(range->Text(), ErrorIsTerminal());
        found = DiscoverNetworkPrinters(*range, &line, {}, probe);
    }
    if (in.Has("--json")) {
        std::string out = "{\"network\": " + JsonQuote(range->Text()) +
                          ", \"tried\": " + std::to_string(found.tried) + ", \"printers\": [";
        for (size_t i = 0; i < found.printers.size(); ++i) {
            const FoundPrinter& p = found.printers[i];
            out += std::string(i ? ", " : "") + "{\"device\": " + JsonQuote(p.device) +
                   ", \"address\": " + JsonQuote(AddressText(p.address)) +
                   ", \"port\": " + std::to_string(p.tcpPort) + ", \"model\": " + JsonQuote(p.model) +
                   ", \"firmware\": " + JsonQuote(p.firmware) + "}";
        }
        // Devices that accepted a connection but are no supported printers go into the object
        // under a key of their own. The text form sends them to standard error instead.
        out += "], \"others\": [";
        for (size_t i = 0; i < found.others.size(); ++i)
            out += std::string(i ? ", " : "") + "{\"device\": " + JsonQuote(found.others[i].device) +
                   ", \"why\": " + JsonQuote(found.others[i].why) + "}";
        std::fputs((out + "]}\n").c_str(), stdout);
    } else {
        // The first column is as wide as the longest URI, so that models line up; --uris prints
        // without padding.
        size_t width = 0;
        for (const FoundPrinter& p : found.printers)
            width = std::max(width, p.device.size());
        // What a printer calls itself goes out escaped: a line break in it would forge a line of the
        // list, and a script takes each line's first word for a printer.
        for (const FoundPrinter& p : found.printers) {
            if (in.Has("--uris"))
                std::printf("%s\n", p.device.c_str());
            else
                std::printf("%-*s  %s  %s\n", static_cast<int>(width), p.device.c_str(),
                            VisibleText(p.model).c_str(), VisibleText(p.firmware).c_str());
        }
        // Standard error keeps these out of a list that is redirected to a file for set --profile
        // --devices.
        for (const OtherDevice& o : found.others)
            std::fprintf(stderr, "Information: %s accepted a connection but is no supported printer: %s\n",
                         o.device.c_str(), VisibleText(o.why).c_str());
    }
    // Comes after the output in every form: with --json a complete object with an empty list is
    // printed first, and the exit code then says that nothing was found.
    if (found.printers.empty()) {
        std::fprintf(stderr, "Information: no supported printer answered in %s (%llu addresses tried).\n",
                     range->Text().c_str(), static_cast<unsigned long long>(found.tried));
        return kPrinterFailed;
    }
    return kOk;
}

int PrepareDiff(Invocation& in) {
    // One place for each argument, at the same index. An empty place means a file, which is how
    // RunDiff later tells the two kinds apart.
    in.sideLinks.assign(in.positional.size(), std::nullopt);
    for (size_t i = 0; i < in.positional.size(); ++i) {
        // Whatever does not look like a device URI is left as a file name, and whether that file
        // exists comes out only in RunDiff. Addresses are checked here, before any file is read.
        if (!LooksLikeDeviceUri(in.positional[i])) continue;
        std::string why;
        in.sideLinks[i] = DeviceSettings(in.positional[i], why);
        if (!in.sideLinks[i]) return UsageError(why);
    }
    return kOk;
}

int RunDiff(Invocation& in, Printer*) {
    std::vector<Side> sides(2);
    for (size_t i = 0; i < 2; ++i) {
        // The two indexes rest on the command table, which asks for exactly two arguments for
        // diff.
        sides[i].text = in.positional[i];
        sides[i].printer = in.sideLinks.at(i).has_value();
        if (sides[i].printer) sides[i].link = &*in.sideLinks[i];
    }
    // Files first, so that a bad one is refused before any printer is touched.
    for (Side& side : sides)
        if (!side.printer)
            if (LoadFileSide(side, in.Has("--accept-partial")) != kOk) return kBadUsage;
    // Cleanup for signals and the return of leftover queues matter only when a printer takes part;
    // comparing two files leaves the system's queues alone.
    if (std::any_of(sides.begin(), sides.end(), [](const Side& s) { return s.printer; })) {
        RunCleanupOnTermination();
        if (in.printers) RecoverLeftoverQueues(*in.printers);
    }
    for (Side& side : sides)
        if (side.printer && ReadPrinterTable(in, side.text, *side.link, side.table, nullptr) != kOk) {
            // Every failed reading ends in kBadUsage, even a broken conversation that
            // ReadPrinterTable reports as kPrinterFailed. For diff, exit code 1 means that the
            // sides differ, so a printer that did not answer must not return it.
            std::fprintf(stderr, "tarnwell-cli: the settings of %s could not be read; nothing was compared\n",
                         VisibleText(side.text).c_str());
            return kBadUsage;
        }
    const auto differences = CompareTables(sides[0].table, sides[1].table);
    // Counts the pins about which both sides say something. It tells an empty list of differences
    // that means agreement from one that means there was nothing to compare.
    const int common = PinsInCommon(sides[0].table, sides[1].table);
    if (common == 0) {
        // Nothing compared is not "the same": a script must not take it for agreement.
        std::fprintf(stderr,
                     "Warning: %s and %s name no pin in common; nothing was compared, so they are not "
                     "reported as the same.\n",
                     VisibleText(sides[0].text).c_str(), VisibleText(sides[1].text).c_str());
        return kDiffer;
    }
    if (differences.empty()) {
        std::printf("No differences in the %d pins that both name.\n", common);
        return kOk;
    }
    // A set, so that two files of the same kind give their note once. The notes explain why fewer
    // pins were compared than there are, and they are left out when both sides name every pin.
    std::set<std::string> notes;
    for (const Side& s : sides)
        if (!s.note.empty() && common < static_cast<int>(AllPins().size())) notes.insert(s.note);
    std::printf("%s | %s (%d pins named by both", VisibleText(sides[0].text).c_str(),
                VisibleText(sides[1].text).c_str(), common);
    for (const std::string& note : notes)
        std::printf("; %s", note.c_str());
    std::printf("):\n");
    for (const SettingDifference& d : differences)
        std::printf("%s: %s | %s\n", d.name.c_str(), d.left.c_str(), d.right.c_str());
    // Differences are a normal outcome and go to standard output; only the exit code sets them
    // apart from agreement.
    return kDiffer;
}

} // namespace tarnwell::cli
