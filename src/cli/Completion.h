#pragma once

#include <string>
#include <vector>

namespace tarnwell::cli {

// The words the shell's completion offers, read from the program's own tables so that they are
// always the ones it takes; the completion script runs `tarnwell-cli --completion WHAT [NAME]`:
//   commands        the commands
//   command NAME    the options of NAME (of none: those that go with every command), a line
//                   "OPTION KIND" each, then "words KIND" for its other words; KIND is flag, text,
//                   file, sts, setting, device or file-or-device
//   settings        the setting names of --setting
//   entries NAME    the entries of that setting, as --setting NAME=ENTRY takes them
//   devices         the beginnings of device URIs, then the attached printers, as discover lists them
// Not in --help: it is for the completion script, not for people. kOk, or kBadUsage for an unknown WHAT.
int PrintCompletionWords(const std::vector<std::string>& what);

} // namespace tarnwell::cli
