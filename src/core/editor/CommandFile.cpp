#include "editor/CommandFile.h"

#include "editor/CommandText.h"
#include "util/FileIo.h"
#include "util/Messages.h"

namespace tarnwell {
namespace {

std::vector<FileFilter> CommandFileFilters() {
    return {{"Binary files(*.bin)", "*.bin"}, {"All files(*.*)", "*.*"}};
}

} // namespace

FileRequest SaveCommandRequest() {
    FileRequest r;
    r.mode = FileRequest::Save;
    r.initialName = "command.bin";
    r.filters = CommandFileFilters();
    r.defaultSuffix = "bin";
    return r;
}

FileRequest LoadCommandRequest() {
    FileRequest r;
    r.mode = FileRequest::Open;
    r.initialName = "*.bin";
    r.filters = CommandFileFilters();
    r.defaultSuffix = "bin";
    return r;
}

bool SaveCommandFile(const std::string& path, const std::string& commandText, MessageSink& messages) {
    const FileResult result = WriteFileWhole(path, CommandTextToBytes(commandText));
    if (!result.ok) messages.ShowMessage(MessageFor(MessageId::FileWriteFailed, result.reason));
    return result.ok;
}

std::optional<std::string> LoadCommandFile(const std::string& path, MessageSink& messages) {
    // One byte past the limit tells a file that is too large without reading all of it.
    std::vector<uint8_t> bytes;
    if (const FileResult result = ReadFileBytes(path, bytes, kCommandFileLimit + 1); !result.ok) {
        messages.ShowMessage(MessageFor(MessageId::FileReadFailed, result.reason));
        return std::nullopt;
    }
    if (bytes.size() > kCommandFileLimit) {
        messages.ShowMessage(MessageWith(MessageId::CommandFileTooLarge, SizeText(kCommandFileLimit), path));
        return std::nullopt;
    }
    return BytesToCommandText(bytes);
}

} // namespace tarnwell
