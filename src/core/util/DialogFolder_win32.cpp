/*
 * Asks the shell for the user's documents folder; a failure gives an empty string.
 */
#include "util/DialogFolder.h"

#include <windows.h>

#include <shlobj.h>

namespace tarnwell {

std::string DocumentsFolder() {
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return path;
}

} // namespace tarnwell
