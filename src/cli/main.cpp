// tarnwell-cli: the printer conversations of Tarnwell Manager from the command line.

#include "editor/CommandText.h"
#include "link/PrinterLink.h"
#include "link/UsbDiscovery.h"
#include "protocol/Commands.h"
#include "protocol/Conversations.h"
#include "protocol/StatusSession.h"
#include "settings/PrinterSettings.h"
#include "settings/StatusFile.h"
#include "link/PortNames.h"
#include "system/CupsPrinters.h"
#include "system/DeviceUri.h"
#include "system/PortTakeover.h"
#include "util/FileIo.h"
#include "util/Messages.h"
#include "util/Pauser.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tarnwell;

namespace {

constexpr int kOk = 0;
constexpr int kPrinterFailed = 1;
constexpr int kBadUsage = 2;

const char kUsage[] =
    "Usage: tarnwell-cli --device URI COMMAND [OPTIONS]\n"
    "       tarnwell-cli show FILE.sts\n"
    "Configures KESTRAN QTX-K510 and QTX-K512 receipt printers.\n"
    "\n"
    "Device URIs:\n"
    "  serial:/dev/ttyS0?baud=9600+bits=8+parity=none+stop=1+flow=hard\n"
    "                       a serial line (also serial:COM1?...); parity none|odd|even,\n"
    "                       stop 1|1.5|2, flow hard (\"Hardware\") or soft (\"Xon/Xoff\")\n"
    "  parallel:/dev/lp0    a parallel port (also parallel:LPT1)\n"
    "  usb:K512:/dev/usb/lp0\n"
    "                       a USB printer: model tag and device node\n"
    "  socket://HOST:PORT   a network printer (port 9100 when left out)\n"
    "\n"
    "Every command first checks the printer (\"Check Communication\").\n"
    "Commands:\n"
    "  check                       check that a supported printer answers\n"
    "  get [--json] [--sts FILE]   read the memory switches and printer settings;\n"
    "                              --json prints one JSON object, --sts also saves them\n"
    "  set [--sts FILE] [--pin SWITCH.PIN=on|off|nochange]... [--setting NAME=ENTRY]...\n"
    "                              read the switches, change them in the order given, write\n"
    "                              them back; NAME is codePage, printSpeed, printDensity,\n"
    "                              emulation, doubleByteFont or singleByteFont, ENTRY the\n"
    "                              text of a list entry, such as \"260 mm/s\"\n"
    "  selftest                    print the status test page\n"
    "  print-status                print the status page\n"
    "  print-codepage              print the full code page table\n"
    "  send HEXTEXT | send --file FILE.bin\n"
    "                              send raw commands, such as \"1b 40 0a\"\n"
    "  download-font FILE          send a font stream to the printer\n"
    "  show FILE.sts               show a status file (no printer needed)\n"
    "  discover                    list the supported USB printers attached, as device URIs\n"
    "\n"
    "  --help, --version\n"
    "Exit status: 0 success, 1 the printer conversation failed, 2 bad usage or input.\n";

// Messages go to standard error as "Caption: text", with any detail on the next line.
class CliView final : public StatusView {
public:
    void ShowMessage(const Message& m) override {
        std::fprintf(stderr, "%s: %s\n", m.caption.c_str(), m.text.c_str());
        if (!m.detail.empty()) std::fprintf(stderr, "  %s\n", m.detail.c_str());
    }
    void ProgressSet(int position) override { Draw(position); }
    void ProgressStepped(int position) override { Draw(position); }

    bool showProgress = false;

private:
    void Draw(int position) {
        if (!showProgress) return;
        const int filled = position * 40 / 100;
        std::fprintf(stderr, "\r[%-40s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(), position);
        if (position == 0 || position == 100) std::fputc('\n', stderr);
        std::fflush(stderr);
    }
};

int UsageError(const std::string& why) {
    std::fprintf(stderr, "tarnwell-cli: %s\n(try tarnwell-cli --help)\n", why.c_str());
    return kBadUsage;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string EntryText(Selector s, int index) {
    const auto& entries = SelectorEntries(s);
    return index >= 0 && static_cast<size_t>(index) < entries.size() ? entries[static_cast<size_t>(index)] : "";
}

std::string PinWord(int32_t v) { return v == PinOn ? "on" : v == PinOff ? "off" : v == PinNoChange ? "no change" : "?"; }

void PrintSwitches(const MemorySwitchTable& table, std::initializer_list<int> slots) {
    for (int slot : slots) {
        std::printf("Memory switch %d:", MemorySwitchNumbers[static_cast<size_t>(slot - 1)]);
        for (int k = 1; k <= 8; ++k) std::printf(" %d=%s", k, PinWord(table.Slot(slot)[static_cast<size_t>(k)]).c_str());
        std::printf("\n");
    }
}

void PrintText(const StatusSession& session) {
    const PrinterSettings& s = session.settings();
    std::printf("Printer Model : %s\nFirmware Version : %s\nLanguage : %s\n", s.modelText.c_str(),
                s.firmwareText.c_str(), s.languageText.c_str());
    PrintSwitches(session.table(), {1, 2, 3, 4, 5, 6, 7, 8});
    for (Selector sel : AllSelectors)
        std::printf("%s: %s\n", std::string(SelectorCaption(sel)).c_str(), EntryText(sel, s.Selection(sel)).c_str());
}

void PrintJson(const StatusSession& session) {
    const PrinterSettings& s = session.settings();
    std::string out = "{\"identity\": {\"firmware\": " + JsonString(s.firmwareText) +
                      ", \"model\": " + JsonString(s.modelText) + ", \"language\": " + JsonString(s.languageText) +
                      "}, \"switches\": {";
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        out += (slot > 1 ? ", \"" : "\"") + std::to_string(MemorySwitchNumbers[static_cast<size_t>(slot - 1)]) + "\": [";
        for (int k = 1; k <= 8; ++k)
            out += (k > 1 ? ", " : "") + std::to_string(session.table().Slot(slot)[static_cast<size_t>(k)]);
        out += "]";
    }
    out += "}, \"settings\": {";
    bool first = true;
    for (Selector sel : AllSelectors) {
        const int index = s.Selection(sel);
        out += (first ? "\"" : ", \"") + std::string(SelectorKey(sel)) + "\": {\"index\": " + std::to_string(index) +
               ", \"text\": " + JsonString(EntryText(sel, index)) + "}";
        first = false;
    }
    out += "}}\n";
    std::fputs(out.c_str(), stdout);
}

struct Change {
    enum Kind { Pin, Setting, StatusFile } kind = Pin;
    int switchNumber = 0, pin = 0, value = 0;
    Selector selector = Selector::CodePage;
    std::string file;
};

std::optional<Change> ParsePinChange(const std::string& text, std::string& why) {
    const auto dot = text.find('.'), eq = text.find('=');
    if (dot == std::string::npos || eq == std::string::npos || eq < dot) {
        why = "--pin wants SWITCH.PIN=on|off|nochange, not '" + text + "'";
        return std::nullopt;
    }
    Change c;
    c.kind = Change::Pin;
    c.switchNumber = std::atoi(text.substr(0, dot).c_str());
    c.pin = std::atoi(text.substr(dot + 1, eq - dot - 1).c_str());
    const std::string v = text.substr(eq + 1);
    if (MemorySwitchTable::SlotOfSwitch(c.switchNumber) == 0) {
        why = "there is no memory switch " + text.substr(0, dot) + " (switches are 1 to 6, 11 and 12)";
        return std::nullopt;
    }
    if (c.pin < 1 || c.pin > 8) {
        why = "pins are numbered 1 to 8, not " + text.substr(dot + 1, eq - dot - 1);
        return std::nullopt;
    }
    if (v == "on") c.value = PinOn;
    else if (v == "off") c.value = PinOff;
    else if (v == "nochange") c.value = PinNoChange;
    else {
        why = "a pin is on, off or nochange, not '" + v + "'";
        return std::nullopt;
    }
    return c;
}

std::optional<Change> ParseSettingChange(const std::string& text, std::string& why) {
    const auto eq = text.find('=');
    const auto selector = eq == std::string::npos ? std::nullopt : SelectorFromKey(text.substr(0, eq));
    if (!selector) {
        why = "--setting wants NAME=ENTRY with NAME one of codePage, printSpeed, printDensity, emulation, "
              "doubleByteFont, singleByteFont; got '" + text + "'";
        return std::nullopt;
    }
    const std::string entry = text.substr(eq + 1);
    const auto& entries = SelectorEntries(*selector);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == entry) {
            Change c;
            c.kind = Change::Setting;
            c.selector = *selector;
            c.value = static_cast<int>(i);
            return c;
        }
    }
    why = "'" + entry + "' is not an entry of " + text.substr(0, eq) + "; its entries are:";
    for (const auto& e : entries) why += "\n  " + e;
    return std::nullopt;
}

int Show(const std::string& path) {
    if (!HasStatusFileName(path)) {
        CliView{}.ShowMessage(MessageFor(MessageId::WrongStatusFormat));
        return kBadUsage;
    }
    std::vector<uint8_t> bytes;
    if (const FileResult r = ReadFileBytes(path, bytes, kStatusFileSize); !r.ok) {
        CliView{}.ShowMessage(MessageFor(MessageId::FileReadFailed, r.reason));
        return kBadUsage;
    }
    MemorySwitchTable table;
    int32_t flag = 0;
    LoadStatusImage(bytes.data(), bytes.size(), table, flag);
    std::printf("Status file %s (switches 1, 2, 11 and 12; initialized flag %d)\n", path.c_str(), flag);
    PrintSwitches(table, {1, 2, 7, 8});
    for (Selector sel : {Selector::CodePage, Selector::PrintSpeed, Selector::PrintDensity})
        std::printf("%s: %s\n", std::string(SelectorCaption(sel)).c_str(),
                    EntryText(sel, ReadSelection(sel, table, 0)).c_str());
    return kOk;
}

} // namespace

int Run(int argc, char** argv, CupsPrinters& printers, PortTakeover& takeover);

int main(int argc, char** argv) {
    // Queues held off a port are given back even when the program is told to end.
    CupsPrinters printers;
    PortTakeover takeover(printers, PortTakeover::DefaultRecordDir());
    RestoreQueuesOnTerminationSignals(printers, takeover.recordPath());
    return Run(argc, argv, printers, takeover);
}

int Run(int argc, char** argv, CupsPrinters& printers, PortTakeover& takeover) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string deviceText;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kUsage, stdout);
            return kOk;
        }
        if (args[i] == "--version") {
            std::printf("tarnwell-cli %s\n", TARNWELL_VERSION);
            return kOk;
        }
        if (args[i] == "--device") {
            if (i + 1 >= args.size()) return UsageError("--device needs a URI");
            deviceText = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.empty()) return UsageError("no command given");
    const std::string command = rest.front();
    rest.erase(rest.begin());

    if (command == "discover") {
        if (!rest.empty()) return UsageError("discover takes no arguments");
        // The probe lines go to standard error so that standard output holds only the URIs.
        const auto found = DiscoverUsbPrinters(stderr);
        for (const auto& entry : found) std::printf("usb:%s\n", entry.c_str());
        if (found.empty()) {
            CliView{}.ShowMessage(MessageFor(MessageId::NoUsbPrinter));
            return kPrinterFailed;
        }
        return kOk;
    }
    if (command == "show") {
        if (rest.size() != 1) return UsageError("show wants one status file");
        return Show(rest.front());
    }

    // Options of the printer commands.
    bool json = false;
    std::string stsOut;
    std::vector<Change> changes;
    std::vector<std::string> positional;
    std::string sendFile;
    for (size_t i = 0; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= rest.size()) return std::nullopt;
            return rest[++i];
        };
        if (a == "--json" && command == "get") {
            json = true;
        } else if (a == "--sts" && (command == "get" || command == "set")) {
            const auto v = value();
            if (!v) return UsageError("--sts needs a file");
            if (command == "get") stsOut = *v;
            else {
                Change c;
                c.kind = Change::StatusFile;
                c.file = *v;
                changes.push_back(c);
            }
        } else if (a == "--pin" && command == "set") {
            const auto v = value();
            if (!v) return UsageError("--pin needs SWITCH.PIN=VALUE");
            std::string why;
            const auto c = ParsePinChange(*v, why);
            if (!c) return UsageError(why);
            changes.push_back(*c);
        } else if (a == "--setting" && command == "set") {
            const auto v = value();
            if (!v) return UsageError("--setting needs NAME=ENTRY");
            std::string why;
            const auto c = ParseSettingChange(*v, why);
            if (!c) return UsageError(why);
            changes.push_back(*c);
        } else if (a == "--file" && command == "send") {
            const auto v = value();
            if (!v) return UsageError("--file needs a command file");
            sendFile = *v;
        } else if (a.starts_with("--")) {
            return UsageError("unknown option '" + a + "' for " + command);
        } else {
            positional.push_back(a);
        }
    }

    static const std::vector<std::string> known{"check",         "get",  "set",          "selftest", "print-status",
                                                "print-codepage", "send", "download-font"};
    if (std::find(known.begin(), known.end(), command) == known.end())
        return UsageError("unknown command '" + command + "'");
    if (command == "send" && (positional.size() + (sendFile.empty() ? 0 : 1)) != 1)
        return UsageError("send wants one hexadecimal text or --file FILE.bin");
    if (command == "download-font" && positional.size() != 1) return UsageError("download-font wants one file");
    if (command != "send" && command != "download-font" && !positional.empty())
        return UsageError("unexpected '" + positional.front() + "'");

    // Read the inputs before the printer is touched, so bad input changes nothing.
    std::vector<uint8_t> payload;
    if (command == "send") {
        if (!sendFile.empty()) {
            if (const FileResult r = ReadFileBytes(sendFile, payload); !r.ok)
                return UsageError("cannot read the command file: " + r.reason);
        } else {
            payload = CommandTextToBytes(positional.front());
        }
    } else if (command == "download-font") {
        if (const FileResult r = ReadFileBytes(positional.front(), payload); !r.ok)
            return UsageError("cannot read the font stream: " + r.reason);
        if (!IsFontStream(payload)) {
            CliView{}.ShowMessage(MessageFor(MessageId::NotAFontStream, positional.front()));
            return kBadUsage;
        }
    }
    for (const Change& c : changes) {
        if (c.kind == Change::StatusFile && !HasStatusFileName(c.file)) {
            CliView{}.ShowMessage(MessageFor(MessageId::WrongStatusFormat));
            return kBadUsage;
        }
        if (c.kind == Change::StatusFile && access(c.file.c_str(), R_OK) != 0)
            return UsageError("cannot read the status file " + c.file + ": " + std::strerror(errno));
    }

    if (deviceText.empty()) return UsageError("--device URI is needed for " + command);
    std::string why;
    const auto uri = ParseDeviceUri(deviceText, &why);
    if (!uri) return UsageError(why);
    if (uri->kind == DeviceUri::Kind::Other) return UsageError("'" + deviceText + "' is not a printer device URI");
    if (uri->kind == DeviceUri::Kind::Usb && uri->path.empty())
        return UsageError("a USB device is usb:K510:NODE or usb:K512:NODE");

    LinkSettings settings;
    settings.portName = uri->path;
    settings.baudRate = uri->baudRate.value_or(9600);
    settings.dataBits = uri->dataBits.value_or(8);
    settings.parity = uri->parity.value_or(0);
    settings.stopBits = uri->stopBits.value_or(0);
    settings.flowControl = uri->flowControl.value_or(0);
    settings.timeouts = {10, 10, 10, 0, 0};
    settings.tcpPort = uri->kind == DeviceUri::Kind::Socket ? uri->tcpPort : 0;
    const InterfaceType type = InterfaceOf(*uri);

    if (const auto back = PortTakeover::RecoverLeftovers(printers, PortTakeover::DefaultRecordDir()); !back.empty()) {
        std::string names;
        for (const auto& q : back) names += (names.empty() ? "" : ", ") + q;
        std::fprintf(stderr, "Information: printer queues held by an earlier run were given back: %s.\n",
                     names.c_str());
    }
    // The spooler keeps away from a serial or parallel port while we use it.
    if (uri->kind == DeviceUri::Kind::Serial || uri->kind == DeviceUri::Kind::Parallel)
        takeover.TakeOver(settings.portName, DevicePathForPort(settings.portName));

    CliView view;
    Pauser& pauser = DefaultPauser();
    PrinterLink link(LinkContext{&pauser, &view});
    if (!CheckCommunication(link, settings, type, pauser, view)) return kPrinterFailed;

    int status = kOk;
    if (command == "check") {
        // Connected; the message said so.
    } else if (command == "selftest") {
        SelfTest(link, pauser);
    } else if (command == "send") {
        if (!payload.empty() && link.Write(payload.data(), static_cast<uint32_t>(payload.size())) != payload.size())
            status = kPrinterFailed;
    } else {
        StatusSession session(link, type, pauser, view);
        session.Open();
        if (!session.StartupHandshake()) {
            link.Close();
            return kPrinterFailed;
        }
        if (command == "print-codepage") {
            session.PrintFullCodepage();
        } else if (command == "print-status") {
            if (!session.PrintStatus()) status = kPrinterFailed;
        } else if (command == "get") {
            if (!session.GetStatus()) status = kPrinterFailed;
            if (json) PrintJson(session);
            else PrintText(session);
            if (!stsOut.empty() && !session.SaveStatus(stsOut)) status = kBadUsage;
        } else if (command == "set") {
            if (!session.GetStatus()) status = kPrinterFailed;
            for (const Change& c : changes) {
                if (c.kind == Change::Pin) {
                    session.table().Pin(c.switchNumber, c.pin) = c.value;
                } else if (c.kind == Change::Setting) {
                    session.ChangeSetting(c.selector, c.value);
                } else if (!session.LoadStatus(c.file)) {
                    link.Close();
                    return kBadUsage;
                }
            }
            if (status == kOk && !session.SetStatus()) status = kPrinterFailed;
        } else if (command == "download-font") {
            if (const std::string known = IdentifyFontStream(payload); !known.empty())
                std::fprintf(stderr, "Font stream %s (%zu bytes)\n", known.c_str(), payload.size());
            view.showProgress = isatty(STDERR_FILENO);
            auto timer = session.StartFontDownload(std::move(payload));
            while (timer != StatusSession::NoTimer) {
                std::this_thread::sleep_for(StatusSession::kFontRoundGap);
                timer = session.FontTimerFired(timer);
                if (timer == StatusSession::FailTimer) status = kPrinterFailed;
            }
        }
    }
    link.Close();
    return status;
}
