#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the port takeover needs of the platform to keep its records: process ids, folders, files.
namespace tarnwell::records {

long ThisProcess();
// Whether a process with this id runs now (one that cannot be asked counts as running).
bool ProcessRuns(long pid);
// The names of the files in `dir` that begin with `prefix`.
std::vector<std::string> FilesIn(const std::string& dir, std::string_view prefix);
void RemoveFile(const std::string& path);
// Makes the folder and those above it that are missing, for this user only where that can be said.
void MakeFolders(const std::string& path);
// Where this user's records are kept.
std::string DefaultDir();

} // namespace tarnwell::records
