#pragma once

#include "settings/PrinterSettings.h"

#include <optional>
#include <string>

namespace tarnwell::cli {

// One change that `set` makes to the table read from the printer, in the order given.
struct Change {
    enum Kind { Pin, Setting, StatusFile } kind = Pin;
    int switchNumber = 0, pin = 0, value = 0;
    Selector selector = Selector::CodePage;
    std::string file;
};

// "--pin 5.1=off": SWITCH.PIN=on|off|nochange. Nothing, with `why`, when the text is not one.
std::optional<Change> ParsePinChange(const std::string& text, std::string& why);
// "--setting printSpeed=260 mm/s": NAME=ENTRY with the entry's text as the list shows it.
std::optional<Change> ParseSettingChange(const std::string& text, std::string& why);

} // namespace tarnwell::cli
