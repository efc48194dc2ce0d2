// tarnwell-cli: the printer conversations of Tarnwell Manager from the command line.

#include "CommandTable.h"
#include "Completion.h"
#include "Devices.h"
#include "Fleet.h"
#include "Output.h"

#include "link/PrinterLink.h"
#include "link/SocketLayer.h"
#include "protocol/Conversations.h"
#include "system/LinkNames.h"
#include "system/PortTakeover.h"
#include "system/SystemPrinters.h"
#include "util/ExitCleanup.h"
#include "util/Messages.h"
#include "util/Pauser.h"
#include "util/VisibleText.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace tarnwell;
using namespace tarnwell::cli;

namespace {

bool TakesValue(const CommandEntry& entry, std::string_view word) {
    return std::any_of(entry.options.begin(), entry.options.end(),
                       [&](const OptionSpec& o) { return o.name == word && o.takesValue; });
}

// Splits the words after the command into its options and other words, by the command's table row.
int ParseWords(const CommandEntry& entry, const std::vector<std::string>& words, Invocation& in) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (!w.starts_with("--")) {
            in.positional.push_back(w);
            continue;
        }
        const auto option = std::find_if(entry.options.begin(), entry.options.end(),
                                         [&](const OptionSpec& o) { return o.name == w; });
        if (option == entry.options.end())
            return UsageError("unknown option '" + VisibleText(w) + "' for " + in.command);
        if (!option->takesValue) {
            in.options.emplace_back(w, std::string{});
            continue;
        }
        if (i + 1 >= words.size()) return UsageError(w + " needs a value");
        in.options.emplace_back(w, words[++i]);
    }
    if (in.positional.size() < entry.minWords || in.positional.size() > entry.maxWords) {
        if (in.positional.size() > entry.maxWords)
            return UsageError("unexpected '" + VisibleText(in.positional.back()) + "'");
        return UsageError(in.command + " wants " + std::to_string(entry.minWords) + " argument" +
                          (entry.minWords == 1 ? "" : "s"));
    }
    return kOk;
}

int Run(int argc, char** argv, SystemPrinters& printers, PortTakeover& takeover) {
    if (argc > 1 && std::string_view(argv[1]) == "--completion")
        return PrintCompletionWords(std::vector<std::string>(argv + 2, argv + argc));
    std::vector<std::string> words;
    std::vector<std::string> deviceTexts;
    const CommandEntry* named = nullptr; // the command, once its word has come
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The value of a command's option is taken as it is, "--help" as well: a script that passes
        // what it was given gets the option's own refusal, not the help.
        if (named && i + 1 < argc && TakesValue(*named, a)) {
            words.push_back(a);
            words.push_back(argv[++i]);
            continue;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(UsageText().c_str(), stdout);
            return kOk;
        }
        if (a == "--version") {
            std::printf("tarnwell-cli %s\n", TARNWELL_VERSION);
            return kOk;
        }
        if (a == "--device") {
            if (i + 1 >= argc) return UsageError("--device needs a URI");
            deviceTexts.push_back(argv[++i]);
            continue;
        }
        if (words.empty()) named = FindCommand(a);
        words.push_back(a);
    }
    if (words.empty()) return UsageError("no command given");
    Invocation in;
    in.command = words.front();
    words.erase(words.begin());
    const CommandEntry* entry = FindCommand(in.command);
    if (!entry) return UsageError("unknown command '" + VisibleText(in.command) + "'");
    // A monitoring system reads a check's one line and its state, also for a check set up wrong.
    if (in.command == "status" && std::find(words.begin(), words.end(), "--check") != words.end())
        ReportBadUsageAsCheck();
    if (const int r = ParseWords(*entry, words, in); r != kOk) return r;
    in.devices = deviceTexts;
    in.printers = &printers;
    in.takeover = &takeover;
    if (const int r = entry->prepare(in); r != kOk) return r;
    // A profile goes to every printer named, each in a conversation of its own.
    if (IsFleetApply(in)) return RunFleetApply(in);
    if (!entry->needsPrinter) return entry->run(in, nullptr);

    if (deviceTexts.empty()) return UsageError("--device URI is needed for " + in.command);
    if (deviceTexts.size() > 1)
        return UsageError(in.command + " works on one printer; only set --profile takes several --device");
    std::string why;
    const auto settings = DeviceSettings(deviceTexts.front(), why);
    if (!settings) return UsageError(why);

    // Whatever the program holds from here on is given back even when it is told to end: the
    // serial line's settings first, then the print queues. No other thread runs yet.
    RunCleanupOnTermination();
    RecoverLeftoverQueues(printers);
    if (HoldsSystemQueues(*settings)) HoldQueues(printers, takeover, *settings);

    CliView view;
    Pauser& pauser = DefaultPauser();
    PrinterLink link(LinkContext{&pauser});
    if (!CheckCommunication(link, *settings, pauser, view)) {
        // A path that is no printer device, or a host that does not exist, is bad input.
        const FailureKind kind = link.failure().kind;
        return kind == FailureKind::WrongDevice || kind == FailureKind::Unresolved ? kBadUsage
                                                                                   : kPrinterFailed;
    }
    Printer printer{link, pauser, view};
    const int status = entry->run(in, &printer);
    link.Close();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const auto printers = MakeSystemPrinters();
    PortTakeover takeover(*printers, PortTakeover::DefaultRecordDir());
    // A socket layer that does not start is reported; everything but the network link still works.
    if (const auto failed = StartSocketLayer()) {
        CliView{}.ShowMessage(SocketLayerMessage(failed->socketError, failed->systemError));
    }
    return Run(argc, argv, *printers, takeover);
}
