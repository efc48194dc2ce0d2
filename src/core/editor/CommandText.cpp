#include "editor/CommandText.h"


namespace tarnwell {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\b'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::vector<uint8_t> CommandTextToBytes(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && IsSeparator(text[n - 1])) --n;
    std::vector<uint8_t> bytes;
    size_t p = 0;
    while (p < n) {
        while (p < n && IsSeparator(text[p])) ++p;
        if (p >= n) break;
        const int high = HexValue(text[p]);
        const int low = p + 1 < n ? HexValue(text[p + 1]) : -1;
        uint8_t value = 0;
        if (high >= 0) value = static_cast<uint8_t>(low >= 0 ? high * 16 + low : high);
        bytes.push_back(value);
        p += 2;
    }
    return bytes;
}

std::string BytesToCommandText(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0xF]);
        text.push_back(' ');
    }
    return text;
}

std::string_view EditorCommandText(EditorCommand command) {
    switch (command) {
    case EditorCommand::FontA: return "1b 21 00 ";
    case EditorCommand::FontB: return "1b 21 01 ";
    case EditorCommand::BoldOn: return "1b 45 01 ";
    case EditorCommand::BoldOff: return "1b 45 00 ";
    case EditorCommand::UnderlineOn: return "1b 2d 01 ";
    case EditorCommand::UnderlineOff: return "1b 2d 00 ";
    case EditorCommand::LeftAlignment: return "1b 61 00 ";
    case EditorCommand::CenterAlignment: return "1b 61 01 ";
    case EditorCommand::RightAlignment: return "1b 61 02 ";
    case EditorCommand::PaperCut: return "0a 1d 56 42 00 ";
    case EditorCommand::Feed: return "0a ";
    case EditorCommand::OpenDrawer1: return "1b 70 00 19 ff ";
    case EditorCommand::OpenDrawer2: return "1b 70 01 19 ff ";
    }
    return "";
}

std::string LineSpacingText(bool useDefault, int value) {
    if (useDefault) return "1b 32 ";
    return "1b 33 " + BytesToCommandText({static_cast<uint8_t>(value & 0xFF)});
}

std::string SelectCodepageText(int pickerIndex) {
    const auto& entries = CodepagePickerEntries();
    if (pickerIndex < 0 || static_cast<size_t>(pickerIndex) >= entries.size()) return {};
    return "1b 74 " + std::string(entries[static_cast<size_t>(pickerIndex)].code);
}

std::string PrintNvImageText(std::string_view address) { return "1c 70 " + std::string(address) + " 00 "; }

std::string_view TestPrintString() {
    static constexpr char kText[] = "Command Test String Line1\r\nCommand Test String Line2";
    return {kText, sizeof kText - 1};
}

const std::vector<CodepagePickerEntry>& CodepagePickerEntries() {
    static const std::vector<CodepagePickerEntry> entries{
        {"PC437 (USA: Standard Europe)", "00 "},
        {"Katakana", "01 "},
        {"PC850 (Multilingual)", "02 "},
        {"PC860 (Portugues)", "03 "},
        {"PC863 (Canadian-French)", "04 "},
        {"PC865 (Nordic)", "05 "},
        {"WPC1252 (Lantin 1)", "10 "},
        {"PC866 (Cyrillic #2)", "11 "},
        {"PC852 (Latin 2)", "12 "},
        {"PC858 (Euro)", "13 "},
        {"PC862 (Hebrew DOS code)", "15 "},
        {"PC864 (Arabic)", "16 "},
        {"Thai character code 42", "17 "},
        {"WPC1253 (Greek)", "18 "},
        {"WPC1254 (Turkish)", "19 "},
        {"WPC1257 (Baltic)", "1a "},
        {"Farsi", "1b "},
        {"WPC1251 (Cyrillic)", "1c "},
        {"PC737 (Greek)", "1d "},
        {"PC775 (Baltic)", "1e "},
        {"Thai character code 14", "1f "},
        {"Hebrew Old code", "20 "},
        {"WPC1255 (Hebrew)", "21 "},
        {"Thai character code 11", "22 "},
        {"Thai character code 18", "23 "},
        {"PC855 (Cyrillic)", "24 "},
        {"PC857 (Turkish)", "25 "},
        {"PC928 (Greek)", "26 "},
        {"Thai16", "27 "},
        {"WPC1256 (Arabic)", "28 "},
    };
    return entries;
}

const std::vector<std::string>& AddressPickerEntries() {
    static const std::vector<std::string> entries{"01", "02", "03", "04", "05"};
    return entries;
}

} // namespace tarnwell
