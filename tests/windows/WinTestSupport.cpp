/*
 * Gives the tests a clean folder on disk and a file's whole content as a string.
 */
#include "WinTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarnwell::testing {

std::string FreshFolder(const std::string& name) {
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(sizeof temp, temp);
    const std::filesystem::path folder = std::filesystem::path(std::string(temp, n)) /
                                         ("tarnwell-test-" + std::to_string(GetCurrentProcessId())) / name;
    // Clears what an earlier call with this name left; the process id in the path keeps test
    // programs running at once apart.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace tarnwell::testing
