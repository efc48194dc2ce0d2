#pragma once

#include "util/FileRequest.h"

#include <optional>
#include <string>

namespace tarnwell {

class MessageSink;

// The editor's file dialogs: "command.bin" to save, "*.bin" to load, with the filter
// "Binary files(*.bin)" and "All files(*.*)" and the default extension "bin".
FileRequest SaveCommandRequest();
FileRequest LoadCommandRequest();

// Save: the command text converted into bytes, written whole. A failure is reported.
bool SaveCommandFile(const std::string& path, const std::string& commandText, MessageSink& messages);

// Load: the file's bytes as command text ("1b 40 "); nothing when it cannot be read or is larger
// than kCommandFileLimit, which is reported.
std::optional<std::string> LoadCommandFile(const std::string& path, MessageSink& messages);

} // namespace tarnwell
