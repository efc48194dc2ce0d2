/*
 * Keeps the folder of the last dialog choice in memory and offers it as the next start folder,
 * checking each time that it still exists.
 */
#include "util/DialogFolder.h"

#include <filesystem>
#include <system_error>

namespace tarnwell {
namespace {

// The dialogs run on the window's thread only.
std::string& LastFolder() {
    static std::string folder;
    return folder;
}

bool IsFolder(const std::string& path) {
    // With an error code, a folder that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

} // namespace

std::string DialogStartFolder() {
    if (IsFolder(LastFolder())) return LastFolder();
    return DocumentsFolder();
}

void RememberDialogChoice(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty()) LastFolder() = folder;
}

} // namespace tarnwell
