#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// Converts the command editor's hexadecimal text (UTF-8) into bytes. Separators (space, tab, CR,
// LF, backspace) before a token are skipped; a token is the next two characters whatever they are; its
// value is the number formed by its leading hexadecimal digits. A token that does not begin with a
// hexadecimal digit gives 00. Every token yields exactly one byte.
std::vector<uint8_t> CommandTextToBytes(std::string_view text);

// The largest command file the editor loads and the command line sends.
inline constexpr uint64_t kCommandFileLimit = 16 * 1024 * 1024;

// Hexadecimal text as scripts and pasted code spell it, read strictly: pairs of hexadecimal
// digits, each optionally written "0x1b" or "\x1b", separated by white space or commas ("1b 40",
// "1b40", "0x1b,0x40", "\x1b\x40"). Anything else is refused: `error` then names the position
// (from 1) and the character that is wrong.
std::optional<std::vector<uint8_t>> ParseHexStrict(std::string_view text, std::string* error = nullptr);

// Two lowercase hexadecimal digits and a space per byte: {1B, 40} gives "1b 40 ".
std::string BytesToCommandText(const std::vector<uint8_t>& bytes);

// The texts the editor's one-click buttons append.
enum class EditorCommand {
    FontA,
    FontB,
    BoldOn,
    BoldOff,
    UnderlineOn,
    UnderlineOff,
    LeftAlignment,
    CenterAlignment,
    RightAlignment,
    PaperCut,
    Feed,
    OpenDrawer1,
    OpenDrawer2,
};
std::string_view EditorCommandText(EditorCommand command);

// "1b 32 " with the default line spacing, else "1b 33 " and the value as two digits and a space.
std::string LineSpacingText(bool useDefault, int value);
// "1b 74 " and the picker entry's code text.
std::string SelectCodepageText(int pickerIndex);
// "1c 70 ", the picker's text exactly as chosen or typed, and " 00 ".
std::string PrintNvImageText(std::string_view address);

// The code page picker of the command editor: 30 entries with the code text appended after
// "1b 74 ". Not the printer setting page's list, which numbers its code pages its own way.
struct CodepagePickerEntry {
    std::string_view name;
    std::string_view code;
};
const std::vector<CodepagePickerEntry>& CodepagePickerEntries();

// The entries of the NV image number picker.
const std::vector<std::string>& AddressPickerEntries();

} // namespace tarnwell
