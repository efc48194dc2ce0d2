// The commands of tarnwell-cli: what each takes, what it checks before the printer is touched, and
// what it does.

#include "CommandTable.h"
#include "Devices.h"
#include "Fleet.h"
#include "Output.h"
#include "Status.h"
#include "Terminal.h"

#include "editor/CommandText.h"
#include "link/PrinterLink.h"
#include "link/UsbDiscovery.h"
#include "protocol/Conversations.h"
#include "protocol/FontStream.h"
#include "settings/StatusFile.h"
#include "status/StatusSession.h"
#include "util/ExitCleanup.h"
#include "util/Messages.h"
#include "util/Pauser.h"
#include "util/VisibleText.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace tarnwell::cli {
namespace {

// A usage error longer than this quotes an argument that nobody would read whole.
constexpr size_t kUsageLimit = 4096;

} // namespace

// The pieces must stay in this order: kCommandHelp ends in the middle of a sentence ("its JSON
// Schema is"), which kSchemaPlace and the ".\n" after it finish. Moving or dropping one of them
// leaves a broken sentence in the help.
std::string UsageText() {
    // The first literal is wrapped in std::string because two character arrays cannot be joined
    // with +; from there on each + appends to a string. Literals that stand next to each other
    // without a + are joined by the compiler.
    return std::string("Usage: tarnwell-cli --device ") + kDeviceWord + " COMMAND [OPTIONS]\n" +
           "       tarnwell-cli show FILE.sts\n"
           "       tarnwell-cli discover\n"
           "       tarnwell-cli discover --network 192.168.1.0/24[:PORT] [--probe status|identity]\n"
           "       tarnwell-cli set --profile FILE --device URI [--device URI]... [--devices FILE]\n"
           "       tarnwell-cli diff A B\n"
           "       tarnwell-cli status [--json] [--watch | --check] --device URI... [--devices FILE]\n"
           "Configures KESTRAN QTX-K510 and QTX-K512 receipt printers.\n"
           "\n" +
           kDeviceHelp +
           "  socket://HOST:PORT   a network printer: an IPv4 address (four decimal numbers:\n"
           "                       10.0.0.051 is 10.0.0.51), [IPv6] or a host name\n"
           "                       (port 9100 when left out)\n" +
           kCommandHelp + kSchemaPlace + ".\n" + kNotesHelp + kSeeAlso;
}

// The limits, times and exit codes here are plain text, not built from the constants the code
// uses. Whoever changes kCommandFileLimit, kFontStreamLimit, an exit code or a row of Table() has
// to change the wording by hand. The last line has to go on ending in "is", because UsageText
// continues the sentence.
const char kCommandHelp[] =
    "\n"
    "Every printer command but status first checks the printer (\"Check Communication\").\n"
    "Commands:\n"
    "  check                       check that a supported printer answers\n"
    "  get [--json] [--sts FILE]   read the memory switches and printer settings;\n"
    "                              --json prints one JSON object (pins: 0 no change,\n"
    "                              1 on, 2 off), --sts also saves a status file\n"
    "  set [--sts FILE] [--pin SWITCH.PIN=on|off|nochange]... [--setting NAME=ENTRY]...\n"
    "      [--no-verify]           read the switches, change them in the order given, write\n"
    "                              them back; NAME is codePage, printSpeed, printDensity,\n"
    "                              emulation, doubleByteFont or singleByteFont, ENTRY the\n"
    "                              text of a list entry, such as \"260 mm/s\"; --sts FILE\n"
    "                              takes switches 1, 2, 11 and 12 from a status file.\n"
    "                              After the printer's restart the switches are read back\n"
    "                              (about 2 s on a network printer, 4 s on a serial line) and\n"
    "                              set succeeds only when every pin written holds; --no-verify\n"
    "                              skips the read-back. When the link breaks, a network or USB\n"
    "                              printer is connected again (for at most 15 s) and set once\n"
    "                              more; a printer that may be left in its setting mode, where\n"
    "                              it prints nothing, is said to be so\n"
    "  selftest                    print the status test page\n"
    "  print-status                print the status page\n"
    "  print-codepage              print the full code page table\n"
    "  send HEXTEXT                send raw commands written in hexadecimal: \"1b 40 0a\",\n"
    "                              \"1b400a\", \"0x1b,0x40\" or \"\\x1b\\x40\"\n"
    "  send --file FILE.bin        send the bytes of a command file as they are (at most\n"
    "                              16 MiB): hexadecimal text in it goes out as ASCII\n"
    "                              characters, not as the bytes it spells; --file - reads\n"
    "                              them from standard input\n"
    "  download-font FILE          send a font stream to the printer (at most 4 MiB)\n"
    "  show FILE.sts               show a status file (no printer needed)\n"
    "  discover                    list the supported USB printers attached, as device URIs;\n"
    "                              exits 1 when there is none\n"
    "  discover --network A.B.C.D/N[:PORT] [--probe status|identity] [--force] [--json|--uris]\n"
    "                              search an IPv4 network for printers (port 9100 when left out):\n"
    "                              every address is tried, many at once, with a connection that\n"
    "                              sends nothing; lists the printers as device URIs with model\n"
    "                              and firmware; ranges wider than a /22 need --force (a /16 at\n"
    "                              most); IPv6 ranges are not searched\n"
    "                              --probe status (the default): an address that accepts is sent\n"
    "                              only the status query 10 04 01 (DLE EOT 1, nothing printable);\n"
    "                              only one that answers as a receipt printer (one status byte)\n"
    "                              is sent the identity commands 1b 40 1b 3d 01 1d 61 00 1d 49 03\n"
    "                              and asked its maker, model and firmware\n"
    "                              --probe identity: every address that accepts is sent the\n"
    "                              identity commands at once, for a printer whose interface does\n"
    "                              not answer the status query (another printer on the port may\n"
    "                              print them)\n"
    "                              --uris: only the device URIs, one a line, as set --profile\n"
    "                              --devices reads them\n"
    "  get --profile FILE          also write the printer's settings as a profile (JSON)\n"
    "  set --profile FILE [--dry-run] [--json] [--no-verify] --device URI [--device URI]... [--devices "
    "FILE]\n"
    "                              apply a profile to every printer named, all at once (--devices:\n"
    "                              a file with one device URI a line); only what the profile\n"
    "                              names changes; a printer that is as the profile says is not\n"
    "                              written to; --dry-run shows what would change; each\n"
    "                              printer is read back as set does (--no-verify skips it) and\n"
    "                              is \"changed\" only when it holds what was written; ends with\n"
    "                              a table of each printer's result; exits 0 only when every\n"
    "                              printer succeeded. The printers are set all at once, as many\n"
    "                              as the open-file limit allows (three descriptors and a\n"
    "                              thread each, at most 1024); `ulimit -n` raises it\n"
    "  status [--json]             is the printer ready, and if not, why: on line, cover, paper\n"
    "                              (adequate, near its end, out), the cash drawer's sensor, errors\n"
    "                              (recoverable, cutter, unrecoverable, auto-recoverable), and on a\n"
    "                              parallel port its status lines; sends only the real-time status\n"
    "                              queries 10 04 01 to 10 04 04 (DLE EOT 1-4: nothing printable,\n"
    "                              no setting mode, nothing written; no Check Communication), and\n"
    "                              the model query 1d 49 43 only to a printer that answered them\n"
    "                              on line; a query not answered within 1 s is said so; --json\n"
    "                              prints one object with the status bytes; exits 0 when the\n"
    "                              printer is ready, 1 when it is not or does not answer\n"
    "  status --device URI... [--devices FILE]\n"
    "                              every printer at once (as many as the open-file limit allows,\n"
    "                              as for set --profile), as one table (printer, model, ready,\n"
    "                              why); exits 0 only when every printer is ready\n"
    "  status --watch              one printer, a line with the time at each change; by the\n"
    "                              printer's automatic status back (1d 61 0f, turned off with\n"
    "                              1d 61 00 at the end), or by asking every 1 s where none comes;\n"
    "                              Ctrl+C ends it\n"
    "  status --check [--near-end warning|critical]\n"
    "                              for a monitoring system (as its plugins do): one line such as\n"
    "                              \"PRINTER CRITICAL - cover open, off line (URI) | time=0.012s;;;0\",\n"
    "                              exit 0 ready, 1 warning (paper near its end), 2 critical (off\n"
    "                              line, cover open, paper out, an error), 3 unknown (no answer, not\n"
    "                              reached, bad usage); --near-end critical makes paper near its\n"
    "                              end critical (default: warning); for several printers the worst\n"
    "  diff A B                    compare two of: a printer (device URI), a profile, a status\n"
    "                              file; lists the settings and pins that differ by name; exits\n"
    "                              0 when they agree, 1 when they differ or name no pin in common\n"
    "                              (nothing compared), 2 when one cannot be read\n"
    "\n"
    "A profile is JSON: {\"settings\": {\"printSpeed\": \"220 mm/s\"}, \"switches\": {\"5\": {\"1\": "
    "\"on\"}}}\n"
    "with settings by the text of their entry and pins \"on\" or \"off\"; its JSON Schema is\n";

// The exit codes named at the end are those of kOk, kPrinterFailed and kBadUsage, and the four
// switches are the ones RunShow prints; both are written out by hand.
const char kNotesHelp[] =
    "\n"
    "Files are read only when they are regular files: a folder, a pipe or a device is refused\n"
    "unread. send --file, set --profile and --devices read standard input for \"-\" (one of\n"
    "them at a time). A symbolic link in a folder that everybody may write to (such as /tmp),\n"
    "on the way to a file read or written, is followed only if it is yours or the folder owner's.\n"
    "\n"
    "A status file holds memory switches 1, 2, 11 and 12 (with them the code page, print\n"
    "speed and density), not switches 3 to 6. show and set --sts refuse a file that this\n"
    "program did not write; --accept-partial takes what can be read, as the window does.\n"
    "\n"
    "  --help, --version\n"
    "Text that came from a printer, a file or the command line is shown with its control\n"
    "characters escaped (\\x1b, \\n) and, when very long, cut; --json output has JSON's escapes.\n"
    "\n"
    "Exit status: 0 success, 1 the printer conversation failed, 2 bad usage or input\n"
    "(status --check: 0 to 3 as above).\n";

// Compares the whole name, dashes included, so callers ask for "--json" and not "json". This is
// the way to test a flag: a flag is stored with an empty value, which Value cannot tell from an
// option that was not given.
bool Invocation::Has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

// Searches from the back so that the last one given wins: after "--sts a.sts --sts b.sts" the
// value is "b.sts". Options that count each time they are given, as in PrepareSet, are read from
// `options` directly instead.
std::string Invocation::Value(std::string_view name) const {
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == name) return it->second;
    // Empty both for an option that was not given and for one given with an empty value; callers
    // that must know the difference ask Has first.
    return {};
}

namespace {

// One flag for the whole program. ReportBadUsageAsCheck sets it and nothing here clears it, so
// each later UsageError and BadInput sees it.
bool badUsageIsCheck = false;

// A usage error as a monitoring check's result: one line, "PRINTER UNKNOWN - why".
int AsCheck(const std::string& why) {
    // Outside a monitoring check nothing goes to standard output, so a script that reads a
    // command's output never finds an error text in it.
    if (!badUsageIsCheck) return kBadUsage;
    // The reason may quote typed text or a file's content with line breaks in it. They are escaped
    // here, unlike in the standard error message, because the monitoring system expects a single
    // line.
    std::printf("%s\n", CheckLine(Readiness::Unknown, VisibleText(why, kVisibleTextLimit * 4), "").c_str());
    // Standard output is usually buffered when it is a pipe, as it is under a monitoring system;
    // the flush hands the line over now instead of leaving it to the program's end.
    std::fflush(stdout);
    return kCheckUnknown;
}

} // namespace

// Has to be called before the input is checked: an error reported earlier has already returned
// kBadUsage without the line on standard output.
void ReportBadUsageAsCheck() {
    badUsageIsCheck = true;
}

// A reason of up to kUsageLimit bytes keeps its own line breaks. A longer one goes through
// VisibleText first, which cuts it. Returns the exit code, so that callers can write "return
// UsageError(...)"; AsCheck gets the uncut reason and applies its own limit.
int UsageError(const std::string& why) {
    // The reason quotes what was typed or read; its own line breaks stay, nothing else gets through.
    const std::string shown = VisibleLines(why.size() > kUsageLimit ? VisibleText(why, kUsageLimit) : why);
    std::fprintf(stderr, "tarnwell-cli: %s\n(try tarnwell-cli --help)\n", shown.c_str());
    return AsCheck(why);
}

// Differs from UsageError in leaving out the pointer to --help and the cut at kUsageLimit.
int BadInput(const std::string& why) {
    std::fprintf(stderr, "tarnwell-cli: %s\n", VisibleLines(why).c_str());
    return AsCheck(why);
}

namespace {

// Uses a CliView of its own because a prepare function gets no Printer, and so no view. The detail
// is moved into the message, and the result is the exit code to return.
int Refuse(MessageId id, std::string detail = {}) {
    CliView{}.ShowMessage(MessageFor(id, std::move(detail)));
    return kBadUsage;
}

} // namespace

// For messages only: the result for "-" is a description and cannot be opened as a path.
std::string InputName(const std::string& path) {
    return path == kStandardInputName ? std::string(kStandardInputText) : path;
}

// Only the exact name "-" means standard input; a file that is really called "-" can still be
// named as "./-". Both ways keep to the same limit.
FileResult ReadInputFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit) {
    if (path == kStandardInputName) return ReadWholeStandardInput(out, limit);
    return ReadWholeFile(path, out, limit);
}

int ReadStatusFile(const std::string& path, bool acceptPartial, std::vector<uint8_t>& bytes) {
    // A folder, a pipe or a device is said to be what it is, whatever its name.
    FileStream file;
    // The strict limit is one byte above the size of a status file, which leaves room for a file
    // one byte too long to be read and described by StatusImageProblem below. With acceptPartial
    // that check is skipped, so the limit is the exact size.
    const FileResult opened = file.Open(path, acceptPartial ? kStatusFileSize : kStatusFileSize + 1);
    if (!opened.ok && opened.problem == FileResult::Problem::NotAFile)
        return Refuse(MessageId::FileReadFailed, opened.reason);
    // Comes before the other open errors are looked at: a missing "notes.txt" is refused for its
    // name, while a missing "a.sts" is reported with the reason it could not be opened.
    if (!HasStatusFileName(path)) return Refuse(MessageId::WrongStatusFormat);
    // Carries an open error on to the common handling below; the rest of the file is read only
    // when the open succeeded.
    FileResult r = opened;
    if (r.ok) r = file.ReadRest(bytes);
    if (!r.ok) {
        // In strict mode a file that is too large is simply not a status file, so it is refused as
        // a wrong format. With acceptPartial the same problem falls through and is reported as a
        // failed read.
        if (!acceptPartial && r.problem == FileResult::Problem::TooLarge)
            return Refuse(MessageId::WrongStatusFormat, path + ": it is larger than a status file.");
        return Refuse(MessageId::FileReadFailed, r.reason);
    }
    // A partial file is wanted here, so the strict check must not run: it would refuse just the
    // files that --accept-partial is for. The bytes go back to the caller unchecked.
    if (acceptPartial) return kOk;
    if (const std::string problem = StatusImageProblem(bytes.data(), bytes.size()); !problem.empty())
        return Refuse(MessageId::WrongStatusFormat,
                      path + ": " + problem + " (--accept-partial takes it anyway)");
    return kOk;
}

namespace {

// Fills the prepare column of Table() for commands that have nothing to check, or that check in
// their run function, as RunDiscover and RunShow do; those two need no printer, so checking late
// changes nothing.
int NoPreparation(Invocation&) {
    return kOk;
}

// A session that has done the status window's first handshake; false when the printer refused.
bool OpenSession(StatusSession& session) {
    session.Open();
    return session.StartupHandshake();
}

int RunCheck(Invocation&, Printer*) {
    return kOk;
} // connected; the message said so

// Works on the link directly, without a StatusSession and its handshake, so there is no handshake
// that could fail here.
int RunSelfTest(Invocation&, Printer* p) {
    SelfTest(p->link, p->pauser);
    return kOk;
}

// A refused handshake is the one failure this command reports; once the page has been requested,
// the result is kOk.
int RunPrintCodepage(Invocation&, Printer* p) {
    StatusSession session(p->link, p->pauser, p->view);
    if (!OpenSession(session)) return kPrinterFailed;
    session.PrintFullCodepage();
    return kOk;
}

int RunPrintStatus(Invocation&, Printer* p) {
    StatusSession session(p->link, p->pauser, p->view);
    if (!OpenSession(session)) return kPrinterFailed;
    // Unlike the code page table, this print reports whether it worked, and the exit code follows
    // it.
    return session.PrintStatus() ? kOk : kPrinterFailed;
}

// Tries out both output paths before the printer is touched, so that a path that cannot be written
// is refused at once and not after the whole conversation. Only the verdict of SaveTarget counts;
// the target it finds is dropped, and RunGet saves by the path as given.
int PrepareGet(Invocation& in) {
    for (const char* option : {"--sts", "--profile"}) {
        if (!in.Has(option)) continue;
        const std::string path = in.Value(option);
        std::string target;
        if (FileResult r = SaveTarget(path, target); !r.ok)
            return Refuse(MessageId::FileWriteFailed, r.reason);
    }
    return kOk;
}

// Reads first, then prints, then saves the files. Printing comes before saving so that the user
// sees the settings even when a file cannot be written.
int RunGet(Invocation& in, Printer* p) {
    StatusSession session(p->link, p->pauser, p->view);
    if (!OpenSession(session)) return kPrinterFailed;
    // A failed read does not end the command: what the session holds is still printed, and the
    // exit code tells that the read failed.
    int status = session.GetStatus() ? kOk : kPrinterFailed;
    if (in.Has("--json"))
        PrintJson(session);
    else
        PrintText(session);
    // The && keeps SaveStatus from being called when no file was asked for. A file that cannot be
    // saved counts as bad input, not as a failed printer conversation.
    if (in.Has("--sts") && !session.SaveStatus(in.Value("--sts"))) status = kBadUsage;
    if (in.Has("--profile")) {
        // A profile of a table with gaps would say less than the printer holds, without saying so.
        if (status == kPrinterFailed) {
            std::fprintf(stderr, "Warning: the profile was not written: not every memory switch answered.\n");
            return status;
        }
        const PrinterSettings& s = session.settings();
        // The profile also records where it came from: the model, firmware and language texts of
        // the session, and the last --device given. back() needs at least one entry in `devices`.
        const int r = WriteProfileFile(in.Value("--profile"), session.table(),
                                       {s.modelText, s.firmwareText, s.languageText, in.devices.back()});
        // Only a failure is taken over, so a profile that was written does not hide an earlier
        // failure to save the status file.
        if (r != kOk) status = r;
    }
    return status;
}

// The command has two forms. With --profile everything is left to PrepareProfileSet; without it,
// the options are turned into `changes`, which RunSet applies in the same order. Any bad option
// ends the command before the printer is touched.
int PrepareSet(Invocation& in) {
    if (in.Has("--profile")) return PrepareProfileSet(in);
    // These three only mean something when a profile is applied; refusing them is better than
    // ignoring them, since a user who typed --dry-run without a profile would otherwise have the
    // printer written to.
    for (const char* option : {"--devices", "--dry-run", "--json"})
        if (in.Has(option)) return UsageError(std::string(option) + " goes with set --profile");
    // Looked up before the loop so that its place does not matter: "--sts a.sts --accept-partial"
    // works like "--accept-partial --sts a.sts".
    const bool acceptPartial = in.Has("--accept-partial");
    // Goes through every option, repeated ones too, in the order typed, because a later change may
    // override an earlier one: "--pin 5.1=on --pin 5.1=off" leaves the pin off. Options that
    // change nothing, such as --no-verify, are passed over.
    for (const auto& [name, value] : in.options) {
        std::string why;
        std::optional<Change> c;
        if (name == "--pin")
            c = ParsePinChange(value, why);
        else if (name == "--setting")
            c = ParseSettingChange(value, why);
        else if (name == "--sts") {
            // The bytes serve this check only. The change keeps the path, and RunSet has the
            // session load the file by it.
            std::vector<uint8_t> bytes;
            if (const int r = ReadStatusFile(value, acceptPartial, bytes); r != kOk) return r;
            // The values follow the order of the fields in Change. Only the kind and the file name
            // count for a status file; the zeros and the selector are fillers.
            c = Change{Change::StatusFile, 0, 0, 0, Selector::CodePage, value};
        } else
            continue;
        // Only the two parsers can leave `c` empty, and they give the reason in `why`; the --sts
        // branch has returned by itself if it failed.
        if (!c) return UsageError(why);
        in.changes.push_back(*c);
    }
    return kOk;
}

// What a program told to end in the middle of a set says of the printer (the setting mode, once
// begun, has been ended or tried to end by then).
const char* InterruptedSetText(SwitchConversation::ModeState state) {
    // Each text completes the line "interrupted: ... ." that RunSet prints, so it starts in lower
    // case and has no full stop at its end.
    switch (state) {
    case SwitchConversation::ModeState::NotEntered:
        return "nothing was written; the printer is as it was";
    case SwitchConversation::ModeState::Ended:
        return "the printer was set before the program ended (every switch and the end of its setting mode "
               "had gone out); it was not read back";
    case SwitchConversation::ModeState::Out:
        return "the printer was set before the program ended and answered after its restart; it was not read "
               "back";
    case SwitchConversation::ModeState::Inside:
        // Told to end twice, or the printer never let the setting mode end.
        return "the program ended while the printer was in its setting mode: it may still be in it, where it "
               "prints nothing; switch it off and on to end it";
    // Leaves the switch for the text below it, which also answers for a value that is none of the
    // enumerators. Having no default lets the compiler warn when a state is added and not handled
    // here.
    case SwitchConversation::ModeState::Unknown:
        break;
    }
    return "the link broke while the printer was being set: it may still be in its setting mode, where it "
           "prints nothing; switch it off and on to end it";
}

int RunSet(Invocation& in, Printer* p) {
    StatusSession session(p->link, p->pauser, p->view);
    // --no-verify turns off the first of the two checks, the read-back; the second stays on. Set
    // before the session is opened.
    session.UseChecks({!in.Has("--no-verify"), true});
    if (!OpenSession(session)) return kPrinterFailed;
    // A table that was not read whole is never written back: its gaps would go to the printer.
    if (!session.GetStatus()) {
        p->view.ShowMessage(MessageWith(MessageId::SetStatusFailed,
                                        "its switches could not all be read first, so nothing was written"));
        return kPrinterFailed;
    }
    // The changes are made on the table just read, so pins that no change names keep the printer's
    // own values. Nothing is written back before SetStatus below, so a status file that fails to
    // load ends the command ahead of the write.
    for (const Change& c : in.changes) {
        if (c.kind == Change::Pin)
            session.table().Pin(c.switchNumber, c.pin) = c.value;
        else if (c.kind == Change::Setting)
            session.ChangeSetting(c.selector, c.value);
        else if (!session.LoadStatus(c.file))
            return kBadUsage;
    }
    // Told to end from here on, the program says what the printer was left with.
    const ExitCleanup::Id report = ExitCleanup::Add([&session] {
        // Starts with a line break because the cursor may stand in the middle of a line when the
        // program is told to end. The state is asked for at that moment, not when the callback is
        // registered, so the text fits how far the set has come.
        std::fprintf(stderr, "\ntarnwell-cli: interrupted: %s.\n", InterruptedSetText(session.settingMode()));
        std::fflush(stderr);
    });
    const bool held = session.SetStatus();
    // The callback refers to the local session, so it has to be finished before this function
    // returns and the session is gone. A return added between Add and Finish would break that.
    ExitCleanup::Finish(report);
    return held ? kOk : kPrinterFailed;
}

int PrepareSend(Invocation& in) {
    const bool fromFile = in.Has("--file");
    // True when both or neither were given: with --file and a text it compares true with true,
    // with neither false with false. Past this line exactly one source is there, which makes
    // positional.front() below valid.
    if (fromFile == !in.positional.empty())
        return UsageError("send wants one hexadecimal text or --file FILE.bin");
    if (fromFile) {
        const std::string path = in.Value("--file");
        // The open stream is kept in the Invocation, so RunSend reads the very file that was
        // checked here and does not open the path a second time.
        in.file = std::make_unique<FileStream>();
        const FileResult opened = path == kStandardInputName ? in.file->OpenStandardInput(kCommandFileLimit)
                                                             : in.file->Open(path, kCommandFileLimit);
        if (!opened.ok) return UsageError("cannot send the command file: " + opened.reason);
        if (in.file->size() > 0) return kOk; // a file of known size is sent as it is read
        // Standard input from a pipe tells its size only at its end: it is read whole before
        // anything goes out, so that a part of it never goes alone.
        const FileResult r = in.file->ReadRest(in.payload);
        // Without a stream RunSend takes its other way and sends `payload`. The reset comes before
        // the error test, which needs only `r`.
        in.file.reset();
        if (!r.ok) return UsageError("cannot send the command file: " + r.reason);
        // A regular file of no bytes ends up here too: its size is 0, so it was read like a pipe,
        // and it is refused before the printer is touched.
        if (in.payload.empty())
            return UsageError("the command file " + VisibleText(InputName(path)) + " is empty");
        return kOk;
    }
    std::string why;
    auto bytes = ParseHexStrict(in.positional.front(), &why);
    if (!bytes) return UsageError("cannot send \"" + VisibleText(in.positional.front()) + "\": " + why);
    in.payload = std::move(*bytes);
    return kOk;
}

// PrepareSend has chosen the way: hexadecimal text and piped input wait whole in `payload`, while
// a file of known size is read during sending, so its content never has to fit in memory at once.
int RunSend(Invocation& in, Printer* p) {
    if (!in.file) {
        const auto count = static_cast<uint32_t>(in.payload.size());
        // Write returns how many bytes went out; anything short of the whole counts as a failure.
        return p->link.Write(in.payload.data(), count) == count ? kOk : kPrinterFailed;
    }
    // The file goes out in parts as it is read; each part but the last is followed by more, so
    // the link paces the whole as one write.
    constexpr size_t kPart = 16 * 4096;
    // Two buffers, because the loop reads one part ahead to know whether the part in hand is the
    // last. When reads fill the buffer, a file of 100000 bytes goes out as 65536 bytes with
    // WritePart and then, as the next read gives 0, as 34464 bytes with Write.
    std::vector<uint8_t> part(kPart), next(kPart);
    size_t got = 0, nextGot = 0;
    if (FileResult r = in.file->Read(part.data(), kPart, got); !r.ok) {
        CliView{}.ShowMessage(MessageFor(MessageId::FileReadFailed, r.reason));
        // Nothing has been sent at this point, so this is still bad input and not a failed
        // conversation.
        return kBadUsage;
    }
    while (got > 0) {
        if (FileResult r = in.file->Read(next.data(), kPart, nextGot); !r.ok) {
            CliView{}.ShowMessage(MessageFor(MessageId::FileReadFailed, r.reason));
            return kPrinterFailed; // part of the file went out already
        }
        const auto count = static_cast<uint32_t>(got);
        const uint32_t sent =
            nextGot > 0 ? p->link.WritePart(part.data(), count) : p->link.Write(part.data(), count);
        if (sent != count) return kPrinterFailed;
        // Swapping two vectors exchanges their storage without copying the bytes. `got` has to
        // move along with it, since it says how much of the buffer is filled; at 0 the loop ends.
        std::swap(part, next);
        got = nextGot;
    }
    return kOk;
}

// Reads the path as it is, without ReadInputFile, so "-" does not mean standard input here. The
// table asks for exactly one word, so front() exists.
int PrepareFont(Invocation& in) {
    const std::string& path = in.positional.front();
    if (FileResult r = ReadWholeFile(path, in.payload, kFontStreamLimit); !r.ok)
        return UsageError("cannot read the font stream: " + r.reason);
    if (!IsFontStream(in.payload)) return Refuse(MessageId::NotAFontStream, path);
    return kOk;
}

int RunFont(Invocation& in, Printer* p) {
    StatusSession session(p->link, p->pauser, p->view);
    if (!OpenSession(session)) return kPrinterFailed;
    // Has to come before the payload is moved into the session below: afterwards neither its size
    // nor its bytes can be relied on. A stream that is not recognised is sent all the same, just
    // without this line.
    if (const std::string known = IdentifyFontStream(in.payload.size(), in.payload); !known.empty())
        std::fprintf(stderr, "Font stream %s (%zu bytes)\n", known.c_str(), in.payload.size());
    // Progress is shown only when standard error is a terminal, so that a log file does not fill
    // up with it.
    p->view.showProgress = ErrorIsTerminal();
    int status = kOk;
    auto timer = session.StartFontDownload(std::move(in.payload));
    // The session works by timers, and this loop stands in for an event loop: it waits one round
    // gap, fires the timer it was given and gets the next one, until there is none.
    while (timer != StatusSession::NoTimer) {
        std::this_thread::sleep_for(StatusSession::kFontRoundGap);
        timer = session.FontTimerFired(timer);
        // Only notes the failure. The loop goes on, so that the session gets its FailTimer fired
        // as well and ends by itself with NoTimer; a later round does not turn the status back to
        // kOk.
        if (timer == StatusSession::FailTimer) status = kPrinterFailed;
    }
    return status;
}

int RunShow(Invocation& in, Printer*) {
    const std::string& path = in.positional.front();
    std::vector<uint8_t> bytes;
    if (const int r = ReadStatusFile(path, in.Has("--accept-partial"), bytes); r != kOk) return r;
    MemorySwitchTable table;
    int32_t flag = 0;
    LoadStatusImage(bytes.data(), bytes.size(), table, flag);
    std::printf("Status file %s (switches 1, 2, 11 and 12; initialized flag %d)\n", VisibleText(path).c_str(),
                flag);
    // These are slot numbers of the table, not switch numbers: slots 7 and 8 hold what the line
    // above calls switches 11 and 12.
    PrintSwitches(table, {1, 2, 7, 8});
    // Only these three settings come from the switches a status file holds; showing the others
    // would present values that the file does not contain.
    for (Selector sel : {Selector::CodePage, Selector::PrintSpeed, Selector::PrintDensity})
        std::printf("%s: %s\n", std::string(SelectorCaption(sel)).c_str(),
                    EntryText(sel, ReadSelection(sel, table, 0)).c_str());
    return kOk;
}

int RunDiscover(Invocation& in, Printer*) {
    if (in.Has("--network")) return RunNetworkDiscover(in);
    // These options belong to the network search. --uris is let through, because the USB list
    // consists of nothing but URIs anyway.
    for (const char* option : {"--probe", "--force", "--json"})
        if (in.Has(option)) return UsageError(std::string(option) + " goes with discover --network");
    // The probe lines go to standard error so that standard output holds only the URIs.
    const auto found = AttachedPrinterUris(stderr);
    for (const auto& uri : found)
        std::printf("%s\n", uri.c_str());
    // An empty list is a failure, so that a script can tell it by the exit code; the reason is
    // shown as a message and not mixed into the list.
    if (found.empty()) {
        CliView{}.ShowMessage(MessageFor(MessageId::NoUsbPrinter, UsbUnavailableReason()));
        return kPrinterFailed;
    }
    return kOk;
}

// Built at the first call and kept until the program ends, so the spans and pointers that Commands
// and FindCommand give out stay valid. Each row follows the field order of CommandEntry: name,
// options, fewest and most words, whether a printer is needed, prepare, run. Rows with `true` have
// run functions that may use the Printer without a null test; diff and status say `false` because
// they open their printers themselves.
const std::vector<CommandEntry>& Table() {
    static const std::vector<CommandEntry> table{
        {"check", {}, 0, 0, true, NoPreparation, RunCheck},
        {"get",
         {{"--json", false}, {"--sts", true, ValueKind::StatusFile}, {"--profile", true, ValueKind::File}},
         0,
         0,
         true,
         PrepareGet,
         RunGet},
        {"set",
         {{"--sts", true, ValueKind::StatusFile},
          {"--pin", true},
          {"--setting", true, ValueKind::Setting},
          {"--accept-partial", false},
          {"--profile", true, ValueKind::File},
          {"--devices", true, ValueKind::File},
          {"--dry-run", false},
          {"--json", false},
          {"--no-verify", false}},
         0,
         0,
         true,
         PrepareSet,
         RunSet},
        {"selftest", {}, 0, 0, true, NoPreparation, RunSelfTest},
        {"print-status", {}, 0, 0, true, NoPreparation, RunPrintStatus},
        {"print-codepage", {}, 0, 0, true, NoPreparation, RunPrintCodepage},
        {"send", {{"--file", true, ValueKind::File}}, 0, 1, true, PrepareSend, RunSend},
        {"download-font", {}, 1, 1, true, PrepareFont, RunFont, ValueKind::File},
        {"show", {{"--accept-partial", false}}, 1, 1, false, NoPreparation, RunShow, ValueKind::StatusFile},
        {"discover",
         {{"--network", true}, {"--probe", true}, {"--force", false}, {"--json", false}, {"--uris", false}},
         0,
         0,
         false,
         NoPreparation,
         RunDiscover},
        {"diff", {{"--accept-partial", false}}, 2, 2, false, PrepareDiff, RunDiff, ValueKind::FileOrDevice},
        {"status",
         {{"--json", false},
          {"--watch", false},
          {"--check", false},
          {"--near-end", true},
          {"--devices", true, ValueKind::File}},
         0,
         0,
         false,
         PrepareStatus,
         RunStatus},
    };
    return table;
}

} // namespace

std::span<const OptionSpec> CommonOptions() {
    // Static because the span only points at the array; a local one would be gone when the caller
    // reads it.
    static const OptionSpec options[]{
        {"--device", true, ValueKind::Device}, {"--help", false}, {"--version", false}};
    return options;
}

std::span<const CommandEntry> Commands() {
    return Table();
}

// Takes the full name only, with no abbreviations: "print" finds neither print-status nor
// print-codepage. Callers must be ready for null, the answer to an unknown command.
const CommandEntry* FindCommand(std::string_view name) {
    for (const CommandEntry& c : Table())
        if (c.name == name) return &c;
    return nullptr;
}

} // namespace tarnwell::cli
