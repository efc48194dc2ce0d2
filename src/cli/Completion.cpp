#include "Completion.h"

#include "CommandTable.h"
#include "Devices.h"

#include "settings/PrinterSettings.h"

#include <cstdio>

namespace tarnwell::cli {
namespace {

std::string_view KindName(ValueKind kind) {
    switch (kind) {
    case ValueKind::Text:
        return "text";
    case ValueKind::File:
        return "file";
    case ValueKind::StatusFile:
        return "sts";
    case ValueKind::Setting:
        return "setting";
    case ValueKind::Device:
        return "device";
    case ValueKind::FileOrDevice:
        return "file-or-device";
    }
    return "text";
}

void PrintLine(std::string_view text) {
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
}

void PrintOption(const OptionSpec& option) {
    PrintLine(std::string(option.name) + " " +
              std::string(option.takesValue ? KindName(option.value) : "flag"));
}

void PrintCommand(std::string_view name) {
    for (const OptionSpec& option : CommonOptions())
        PrintOption(option);
    const CommandEntry* entry = FindCommand(name);
    if (!entry) return;
    for (const OptionSpec& option : entry->options)
        PrintOption(option);
    PrintLine("words " + std::string(entry->maxWords == 0 ? "none" : KindName(entry->words)));
}

} // namespace

int PrintCompletionWords(const std::vector<std::string>& what) {
    const std::string kind = what.empty() ? std::string() : what.front();
    const std::string name = what.size() > 1 ? what[1] : std::string();
    if (kind == "commands") {
        for (const CommandEntry& entry : Commands())
            PrintLine(entry.name);
    } else if (kind == "command") {
        PrintCommand(name);
    } else if (kind == "settings") {
        for (Selector selector : AllSelectors)
            PrintLine(SelectorKey(selector));
    } else if (kind == "entries") {
        if (const auto selector = SelectorFromKey(name))
            for (const std::string& entry : SelectorEntries(*selector))
                PrintLine(entry);
    } else if (kind == "devices") {
        for (std::string_view form : DeviceForms())
            PrintLine(form);
        // Nothing is said about the search: the shell is in the middle of a command line.
        for (const std::string& uri : AttachedPrinterUris(nullptr))
            PrintLine(uri);
    } else {
        return UsageError("--completion wants commands, command NAME, settings, entries NAME or devices");
    }
    return kOk;
}

} // namespace tarnwell::cli
