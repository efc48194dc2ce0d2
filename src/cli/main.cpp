// tarnwell-cli: the printer conversations of Tarnwell Manager from the command line.

#include "CommandTable.h"
#include "Output.h"

#include "link/DeviceUri.h"
#include "link/PortNames.h"
#include "link/PrinterLink.h"
#include "protocol/Conversations.h"
#include "system/CupsPrinters.h"
#include "system/PortTakeover.h"
#include "util/ExitCleanup.h"
#include "util/Messages.h"
#include "util/Pauser.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace tarnwell;
using namespace tarnwell::cli;

namespace {

// Splits the words after the command into its options and other words, by the command's table row.
int ParseWords(const CommandSpec& spec, const std::vector<std::string>& words, Invocation& in) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (!w.starts_with("--")) {
            in.positional.push_back(w);
            continue;
        }
        const auto option = std::find_if(spec.options.begin(), spec.options.end(),
                                         [&](const OptionSpec& o) { return o.name == w; });
        if (option == spec.options.end()) return UsageError("unknown option '" + w + "' for " + in.command);
        if (!option->takesValue) {
            in.options.emplace_back(w, std::string{});
            continue;
        }
        if (i + 1 >= words.size()) return UsageError(w + " needs a value");
        in.options.emplace_back(w, words[++i]);
    }
    if (in.positional.size() < spec.minWords || in.positional.size() > spec.maxWords) {
        if (in.positional.size() > spec.maxWords)
            return UsageError("unexpected '" + in.positional.back() + "'");
        return UsageError(in.command + " wants " + std::to_string(spec.minWords) + " argument" +
                          (spec.minWords == 1 ? "" : "s"));
    }
    return kOk;
}

// The link the --device text describes; a URI that cannot be used is refused with the reason.
std::optional<LinkSettings> DeviceSettings(const std::string& text, std::string& why) {
    const auto uri = ParseDeviceUri(text, &why);
    if (!uri) return std::nullopt;
    if (!uri->ignored.empty()) {
        why = "'" + text + "': " + uri->ignored.front();
        return std::nullopt;
    }
    if (uri->kind == DeviceUri::Kind::Other) {
        why = "'" + text + "' is not a printer device URI (serial:, parallel:, usb: or socket://)";
        return std::nullopt;
    }
    if (uri->kind == DeviceUri::Kind::Usb && uri->path.empty()) {
        why = "a USB device is usb:K510:NODE or usb:K512:NODE";
        return std::nullopt;
    }
    return SettingsFromUri(*uri);
}

// Holds the print queues on the device off it while we use it, and tells which.
void HoldQueues(CupsPrinters& printers, PortTakeover& takeover, const LinkSettings& settings) {
    if (std::string why; !printers.Available(&why)) {
        std::fprintf(stderr, "Warning: print queues on this port cannot be held off it: %s\n", why.c_str());
        return;
    }
    const std::string device = DevicePathForPort(settings.portName);
    const auto held = takeover.TakeOver(settings.portName, device);
    if (held.empty()) return;
    std::string names;
    for (const auto& q : held)
        names += (names.empty() ? "" : ", ") + q;
    std::fprintf(stderr, "Information: print queues held off %s while this program uses it: %s.\n",
                 device.c_str(), names.c_str());
}

int Run(int argc, char** argv, CupsPrinters& printers, PortTakeover& takeover) {
    std::vector<std::string> words;
    std::string deviceText;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return kOk;
        }
        if (a == "--version") {
            std::printf("tarnwell-cli %s\n", TARNWELL_VERSION);
            return kOk;
        }
        if (a == "--device") {
            if (i + 1 >= argc) return UsageError("--device needs a URI");
            deviceText = argv[++i];
            continue;
        }
        words.push_back(a);
    }
    if (words.empty()) return UsageError("no command given");
    Invocation in;
    in.command = words.front();
    words.erase(words.begin());
    const CommandSpec* spec = FindCommand(in.command);
    if (!spec) return UsageError("unknown command '" + in.command + "'");
    if (const int r = ParseWords(*spec, words, in); r != kOk) return r;
    if (const int r = spec->prepare(in); r != kOk) return r;
    if (!spec->needsPrinter) return spec->run(in, nullptr);

    if (deviceText.empty()) return UsageError("--device URI is needed for " + in.command);
    std::string why;
    const auto settings = DeviceSettings(deviceText, why);
    if (!settings) return UsageError(why);

    // Whatever the program holds from here on is given back even when it is told to end: the
    // serial line's settings first, then the print queues. No other thread runs yet.
    RunCleanupOnTermination();
    if (const auto back = PortTakeover::RecoverLeftovers(printers, PortTakeover::DefaultRecordDir());
        !back.empty()) {
        std::string names;
        for (const auto& q : back)
            names += (names.empty() ? "" : ", ") + q;
        std::fprintf(stderr, "Information: printer queues held by an earlier run were given back: %s.\n",
                     names.c_str());
    }
    if (HoldsSystemQueues(*settings)) HoldQueues(printers, takeover, *settings);

    CliView view;
    Pauser& pauser = DefaultPauser();
    PrinterLink link(LinkContext{&pauser});
    const InterfaceType type = *settings->kind;
    if (!CheckCommunication(link, *settings, type, pauser, view)) {
        // A path that is no printer device, or a host that does not exist, is bad input.
        const FailureKind kind = link.failure().kind;
        return kind == FailureKind::WrongDevice || kind == FailureKind::Unresolved ? kBadUsage
                                                                                   : kPrinterFailed;
    }
    Printer printer{link, type, pauser, view};
    const int status = spec->run(in, &printer);
    link.Close();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    CupsPrinters printers;
    PortTakeover takeover(printers, PortTakeover::DefaultRecordDir());
    return Run(argc, argv, printers, takeover);
}
