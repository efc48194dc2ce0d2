#include "editor/CommandText.h"

#include <cstdio>

namespace tarnwell {
namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\b';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the character that starts at `p`: the window's text is UTF-8, and a letter such
// as "é" is one character of it, not two.
size_t CharLength(std::string_view text, size_t p) {
    const auto lead = static_cast<unsigned char>(text[p]);
    size_t n = 1;
    if (lead >= 0xC0 && lead <= 0xF7)
        while (n < 4 && p + n < text.size() && (static_cast<unsigned char>(text[p + n]) & 0xC0) == 0x80)
            ++n;
    return n;
}

} // namespace

std::vector<uint8_t> CommandTextToBytes(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && IsSeparator(text[n - 1]))
        --n;
    std::vector<uint8_t> bytes;
    size_t p = 0;
    while (p < n) {
        while (p < n && IsSeparator(text[p]))
            ++p;
        if (p >= n) break;
        const size_t second = p + CharLength(text, p);
        const int high = HexValue(text[p]);
        const int low = second < n ? HexValue(text[second]) : -1;
        uint8_t value = 0;
        if (high >= 0) value = static_cast<uint8_t>(low >= 0 ? high * 16 + low : high);
        bytes.push_back(value);
        p = second < n ? second + CharLength(text, second) : second;
    }
    return bytes;
}

std::optional<std::vector<uint8_t>> ParseHexStrict(std::string_view text, std::string* error) {
    auto fail = [&](size_t at, std::string why) -> std::optional<std::vector<uint8_t>> {
        if (error) {
            const unsigned char c = static_cast<unsigned char>(text[at]);
            char shown[16];
            if (c >= 0x21 && c < 0x7F)
                std::snprintf(shown, sizeof shown, "'%c'", c);
            else
                std::snprintf(shown, sizeof shown, "byte %02x", c);
            *error = "position " + std::to_string(at + 1) + ": " + shown + " " + why;
        }
        return std::nullopt;
    };
    std::vector<uint8_t> bytes;
    size_t p = 0;
    while (p < text.size()) {
        const char c = text[p];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
            ++p;
            continue;
        }
        // An optional 0x or \x before one byte of one or two digits.
        if ((c == '0' && p + 1 < text.size() && (text[p + 1] == 'x' || text[p + 1] == 'X')) ||
            (c == '\\' && p + 1 < text.size() && text[p + 1] == 'x')) {
            const size_t digits = p + 2;
            if (digits >= text.size() || HexValue(text[digits]) < 0)
                return digits < text.size() ? fail(digits, "is not a hexadecimal digit")
                                            : fail(p, "is not followed by a hexadecimal digit");
            int value = HexValue(text[digits]);
            size_t end = digits + 1;
            if (end < text.size() && HexValue(text[end]) >= 0) value = value * 16 + HexValue(text[end++]);
            if (end < text.size() && HexValue(text[end]) >= 0)
                return fail(end, "makes the number longer than one byte");
            bytes.push_back(static_cast<uint8_t>(value));
            p = end;
            continue;
        }
        if (HexValue(c) < 0) return fail(p, "is not a hexadecimal digit");
        // A run of digits is read as pairs: "1b40" is 1b 40.
        size_t end = p;
        while (end < text.size() && HexValue(text[end]) >= 0)
            ++end;
        if ((end - p) % 2 != 0) return fail(end - 1, "is left over: the digits of a byte come in pairs");
        for (size_t i = p; i < end; i += 2)
            bytes.push_back(static_cast<uint8_t>(HexValue(text[i]) * 16 + HexValue(text[i + 1])));
        p = end;
    }
    if (bytes.empty()) {
        if (error) *error = "there are no bytes in the text";
        return std::nullopt;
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
    case EditorCommand::FontA:
        return "1b 21 00 ";
    case EditorCommand::FontB:
        return "1b 21 01 ";
    case EditorCommand::BoldOn:
        return "1b 45 01 ";
    case EditorCommand::BoldOff:
        return "1b 45 00 ";
    case EditorCommand::UnderlineOn:
        return "1b 2d 01 ";
    case EditorCommand::UnderlineOff:
        return "1b 2d 00 ";
    case EditorCommand::LeftAlignment:
        return "1b 61 00 ";
    case EditorCommand::CenterAlignment:
        return "1b 61 01 ";
    case EditorCommand::RightAlignment:
        return "1b 61 02 ";
    case EditorCommand::PaperCut:
        return "0a 1d 56 42 00 ";
    case EditorCommand::Feed:
        return "0a ";
    case EditorCommand::OpenDrawer1:
        return "1b 70 00 19 ff ";
    case EditorCommand::OpenDrawer2:
        return "1b 70 01 19 ff ";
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

std::string PrintNvImageText(std::string_view address) {
    return "1c 70 " + std::string(address) + " 00 ";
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
