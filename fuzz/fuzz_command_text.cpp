// The command editor's hexadecimal text, and back.

#include "editor/CommandText.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto bytes = CommandTextToBytes(text);
    if (bytes.size() > (size + 1) / 2) std::abort(); // never more bytes than tokens
    if (CommandTextToBytes(BytesToCommandText(bytes)) != bytes) std::abort();
    // The command line's strict reading: what it accepts is never more than a byte a digit pair,
    // and the editor's own spelling of any bytes is accepted as exactly those bytes.
    std::string why;
    if (const auto strict = ParseHexStrict(text, &why)) {
        if (strict->size() > size / 2) std::abort();
    } else if (why.empty()) {
        std::abort();
    }
    if (!bytes.empty() && ParseHexStrict(BytesToCommandText(bytes)) != bytes) std::abort();
    return 0;
}
