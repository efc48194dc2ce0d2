#pragma once

#include <string>
#include <vector>

namespace tarnwell {

// One entry of a file dialog's filter, as the program spells it: a description and a pattern
// ("Binary files(*.bin)", "*.bin"; several patterns are separated by ';' or ' ').
struct FileFilter {
    std::string description;
    std::string pattern;
    bool operator==(const FileFilter&) const = default;
};

// What a file dialog of the program asks for; both front ends show it with their own dialogs.
struct FileRequest {
    enum Mode { Open, Save } mode = Open;
    std::string title; // empty: the dialog's own ("Open", "Save As")
    std::string initialName;
    std::vector<FileFilter> filters;
    std::string defaultSuffix;    // added to a name typed without one, unless a file of that name exists
    bool confirmOverwrite = true; // Save: ask before replacing a file
    bool confirmCreate = false;   // Save: ask before creating a file
    bool operator==(const FileRequest&) const = default;
};

} // namespace tarnwell
