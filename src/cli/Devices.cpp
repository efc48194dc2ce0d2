#include "Devices.h"

#include "Output.h"

#include "link/DeviceUri.h"
#include "link/PrinterLink.h"
#include "link/UsbDiscovery.h"
#include "protocol/Conversations.h"
#include "protocol/ReplyReader.h"
#include "protocol/SwitchConversation.h"
#include "system/LinkNames.h"
#include "system/PortTakeover.h"
#include "system/SystemPrinters.h"
#include "util/Pauser.h"
#include "util/VisibleText.h"

#include <cstdio>

namespace tarnwell::cli {

std::vector<std::string> AttachedPrinterUris(std::FILE* diagnostics) {
    std::vector<std::string> uris;
    for (const UsbLink& printer : DiscoverUsbPrinters(diagnostics))
        uris.push_back(UriFromSettings(printer));
    return uris;
}

std::optional<LinkSettings> DeviceSettings(const std::string& text, std::string& why) {
    // What the platform lets a name stand for first (on Windows a port or an installed printer).
    if (auto named = LinkForName(text, why)) return named;
    if (!why.empty()) return std::nullopt;
    const auto uri = ParseDeviceUri(text, &why);
    if (!uri) return std::nullopt;
    if (!uri->ignored.empty()) {
        why = "'" + text + "': " + uri->ignored.front();
        return std::nullopt;
    }
    if (!uri->link.kind()) {
        why =
            "'" + VisibleText(text) + "' is not a printer device URI (serial:, parallel:, usb: or socket://)";
        return std::nullopt;
    }
    // The print system's own form names a printer the link cannot find by itself.
    if (const UsbLink* usb = uri->link.as<UsbLink>())
        if (const auto* name = std::get_if<UsbDeviceName>(&usb->device); name && name->port.empty()) {
            why = "'" + VisibleText(text) +
                  "' names a printer by its model and serial number, not where it is; " + kUsbDeviceForms;
            return std::nullopt;
        }
    return uri->link;
}

void RecoverLeftoverQueues(SystemPrinters& printers) {
    const auto back = PortTakeover::RecoverLeftovers(printers, PortTakeover::DefaultRecordDir());
    if (back.empty()) return;
    std::string names;
    for (const auto& q : back)
        names += (names.empty() ? "" : ", ") + q;
    std::fprintf(stderr, "Information: printer queues held by an earlier run were given back: %s.\n",
                 names.c_str());
}

void HoldQueues(SystemPrinters& printers, PortTakeover& takeover, const LinkSettings& settings) {
    if (std::string why; !printers.Available(&why)) {
        std::fprintf(stderr, "Warning: print queues on this port cannot be held off it: %s\n", why.c_str());
        return;
    }
    const auto held = takeover.TakeOver(settings);
    if (held.empty()) return;
    // A USB printer named by its port and serial number has no device path to show: its name is shown.
    const std::string shown = LinkTargetText(settings);
    std::string names;
    for (const auto& q : held)
        names += (names.empty() ? "" : ", ") + q;
    std::fprintf(stderr, "Information: print queues held off %s while this program uses it: %s.\n",
                 shown.c_str(), names.c_str());
}

int ReadPrinterTable(Invocation& in, const std::string& uri, const LinkSettings& settings,
                     MemorySwitchTable& table, ProfileSource* source) {
    if (in.printers && in.takeover && HoldsSystemQueues(settings))
        HoldQueues(*in.printers, *in.takeover, settings);
    CliView view;
    Pauser& pauser = DefaultPauser();
    PrinterLink link(LinkContext{&pauser});
    if (!CheckCommunication(link, settings, pauser, view)) {
        const FailureKind kind = link.failure().kind;
        return kind == FailureKind::WrongDevice || kind == FailureKind::Unresolved ? kBadUsage
                                                                                   : kPrinterFailed;
    }
    // The handshake the status window opens with, then Get Status with its own, as `get` does.
    ReplyReader reader(link, pauser);
    ProgressCount progress;
    SwitchConversation conversation(link, reader, pauser, view, progress);
    MemorySwitchTable read;
    bool whole = conversation.Handshake() && conversation.Handshake();
    if (whole) {
        const std::vector<int> silent = conversation.ReadSwitches(read);
        view.ShowMessage(SwitchesReadMessage(silent));
        whole = silent.empty();
    }
    link.Close();
    if (!whole) return kPrinterFailed;
    table = read;
    if (source) {
        const PrinterIdentity& identity = conversation.identity();
        *source = {identity.model, identity.firmware, identity.language, uri};
    }
    return kOk;
}

} // namespace tarnwell::cli
