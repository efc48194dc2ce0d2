#pragma once

#include "Changes.h"
#include "link/LinkSettings.h"
#include "settings/Profile.h"
#include "util/FileIo.h"

#include <memory>
#include <optional>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwell {
class SystemPrinters;
class PrinterLink;
class Pauser;
class PortTakeover;
} // namespace tarnwell

namespace tarnwell::cli {

class CliView;

inline constexpr int kOk = 0;
inline constexpr int kPrinterFailed = 1;
inline constexpr int kBadUsage = 2;
// diff: the two differ, or nothing could be compared.
inline constexpr int kDiffer = 1;

// What the user typed after the command: its options in the order given (a flag with an empty
// value) and the other words.
struct Invocation {
    std::string command;
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> positional;
    // Read or opened before the printer is touched, so that bad input changes nothing.
    std::vector<uint8_t> payload;
    std::unique_ptr<FileStream> file;
    std::vector<Change> changes;
    // Every --device given, in order, and the lines of a --devices file after them.
    std::vector<std::string> devices;
    // The link each of `devices` names, in the same order: read once, when a command that takes
    // several printers checks its input.
    std::vector<LinkSettings> deviceLinks;
    // diff: the link each of the two sides names, for a side that is a printer.
    std::vector<std::optional<LinkSettings>> sideLinks;
    std::optional<Profile> profile;
    // The print queues, for commands that open printers themselves (diff, fleet apply).
    SystemPrinters* printers = nullptr;
    PortTakeover* takeover = nullptr;

    bool Has(std::string_view name) const;
    std::string Value(std::string_view name) const; // the last one given, or ""
};

// The printer a command talks to, once Check Communication has succeeded.
struct Printer {
    PrinterLink& link;
    Pauser& pauser;
    CliView& view;
};

// What an option's value or a command's words are, as the shell's completion offers them.
enum class ValueKind { Text, File, StatusFile, Setting, Device, FileOrDevice };

struct OptionSpec {
    std::string_view name;
    bool takesValue;
    ValueKind value = ValueKind::Text;
};

// The options that go with every command (read before the command is looked up).
std::span<const OptionSpec> CommonOptions();

// One row of the command table.
struct CommandEntry {
    std::string_view name;
    std::vector<OptionSpec> options;
    size_t minWords, maxWords; // words besides the options
    bool needsPrinter;
    // Checks and reads the command's inputs before any printer is touched; kOk to go on.
    int (*prepare)(Invocation&);
    // Does the work: with the checked printer when it needs one, else on its own.
    int (*run)(Invocation&, Printer*);
    ValueKind words = ValueKind::Text;
};

std::span<const CommandEntry> Commands();
const CommandEntry* FindCommand(std::string_view name);

// The help text: the usage lines, how the platform's devices are named (kDeviceWord and
// kDeviceHelp, one per platform), a network printer, the commands, where the profile schema is
// (kSchemaPlace), notes, and where the platform's user reads on (kSeeAlso).
extern const char kDeviceWord[];
extern const char kDeviceHelp[];
extern const char kCommandHelp[];
extern const char kSchemaPlace[];
extern const char kNotesHelp[];
extern const char kSeeAlso[];
std::string UsageText();
// The beginnings of the device names --device takes here ("serial:", "socket://", ...), one per
// platform beside kDeviceHelp.
std::span<const std::string_view> DeviceForms();

// Prints the reason for a usage error and returns kBadUsage.
int UsageError(const std::string& why);
// Prints the reason for bad input that --help would not explain, and returns kBadUsage.
int BadInput(const std::string& why);

// A monitoring check (status --check) is read by a monitoring system: from when this is called,
// a usage error or bad input is also its one line on standard output ("PRINTER UNKNOWN - ...")
// and ends the program with kCheckUnknown.
inline constexpr int kCheckUnknown = 3;
void ReportBadUsageAsCheck();

// The name an option takes for standard input: "send --file -", "set --profile -", "--devices -".
inline constexpr char kStandardInputName[] = "-";
// How a message names what an option read: its path, or "standard input".
std::string InputName(const std::string& path);
// Reads the file an option names whole (at most `limit` bytes), or standard input for "-".
FileResult ReadInputFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit);

// A status file as `show` and `set --sts` take it: named .sts, readable, and (unless the user
// accepts a partial one) exactly what this program writes. kOk, or kBadUsage after a message.
int ReadStatusFile(const std::string& path, bool acceptPartial, std::vector<uint8_t>& bytes);

} // namespace tarnwell::cli
