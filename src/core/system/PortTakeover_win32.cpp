/*
 * Supplies the process checks and file operations behind the takeover records on Windows, using
 * the ANSI calls. Failures to delete a file or create a folder are not reported.
 */
#include "system/RecordFiles.h"

#include <cstdlib>
#include <windows.h>
// after windows.h, which it needs
#include <shlobj.h>

namespace tarnwell::records {

long ThisProcess() {
    return static_cast<long>(GetCurrentProcessId());
}

bool ProcessRuns(long pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // Being denied access shows that the process exists, so its record must be left alone.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so its exit
    // code has to be checked too.
    const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

std::vector<std::string> FilesIn(const std::string& dir, std::string_view prefix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    const std::string pattern = dir + "\\" + std::string(prefix) + "*";
    const HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        // The search pattern ignores letter case and can match short names, so the prefix is
        // compared again exactly.
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.starts_with(prefix))
            names.push_back(name);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return names;
}

void RemoveFile(const std::string& path) {
    DeleteFileA(path.c_str());
}

// The folders inherit their access rights from the user's own application data folder.
void MakeFolders(const std::string& path) {
    // Parents come first, since CreateDirectory makes one level at a time. Tries on a drive such
    // as "C:" or on an existing folder fail without effect.
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/' || path[i] == '\\')
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
}

std::string DefaultDir() {
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local)
        return std::string(local) + "\\Tarnwell";
    char folder[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK)
        return std::string(folder) + "\\Tarnwell";
    const DWORD n = GetTempPathA(sizeof folder, folder);
    // A result as large as the buffer or larger means the path did not fit, and 0 means failure;
    // both fall back to the current folder. The temporary path already ends in a backslash.
    return (n > 0 && n < sizeof folder ? std::string(folder, n) : std::string(".\\")) + "Tarnwell";
}

} // namespace tarnwell::records
