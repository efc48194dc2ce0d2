#pragma once

#include <string>

namespace tarnwell {

// Where the program's file dialogs open: in the folder of the file last chosen in one of them in
// this run, while that folder is there, else in the user's documents folder. Never in the working
// folder: started from the desktop's menu, the program works in its installation folder, where a
// user keeps no files (and on Windows may not write). Nothing of it is kept after the program ends.
std::string DialogStartFolder();

// A file dialog gave `path`: the next one opens in its folder. A name without a folder changes
// nothing.
void RememberDialogChoice(const std::string& path);

// The user's documents folder: Documents on Windows, the home folder elsewhere; empty when the
// system names none.
std::string DocumentsFolder();

} // namespace tarnwell
