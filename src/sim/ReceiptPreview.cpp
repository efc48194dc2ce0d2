#include "ReceiptPreview.h"

#include "SimFiles.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

namespace qtxsim {
namespace {

constexpr uint8_t kPc437 = 0, kWpc1252 = 16;

// The upper halves of PC437 and WPC1252 are kept here; the other pages come from the system's
// converter (see CodePages).
constexpr std::array<char16_t, 128> kPc437High{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// 0x80-0x9F of WPC1252; 0xA0 and up are the same as Latin-1. 0 marks an unused position.
constexpr std::array<char16_t, 32> kWpc1252Low{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code pages of the printer's list (ESC t n) beyond PC437 and WPC1252, with the names the
// system's converters know them by. Farsi (27), the old Hebrew code (32) and PC928 (38) have no
// converter: their upper halves show as '?'. The Thai pages are read as Windows-874 (TIS-620 and
// its additions), the Katakana page as the one-byte half-width katakana of Shift_JIS.
struct SystemPage {
    uint8_t table;
    const char* iconvName;
    unsigned windowsCodePage;
};
constexpr SystemPage kSystemPages[] = {
    {1, "SHIFT_JIS", 932}, // Katakana
    {2, "CP850", 850},     {3, "CP860", 860},    {4, "CP863", 863},    {5, "CP865", 865},
    {17, "CP866", 866},    {18, "CP852", 852},   {19, "CP858", 858},   {21, "CP862", 862},
    {22, "CP864", 864},    {23, "CP874", 874}, // Thai character code 42
    {24, "CP1253", 1253},  {25, "CP1254", 1254}, {26, "CP1257", 1257}, {28, "CP1251", 1251},
    {29, "CP737", 737},    {30, "CP775", 775},   {31, "CP874", 874}, // Thai character code 14
    {33, "CP1255", 1255},  {34, "CP874", 874},                       // Thai character code 11
    {35, "CP874", 874},                                              // Thai character code 18
    {36, "CP855", 855},    {37, "CP857", 857},   {39, "CP874", 874}, // Thai character code 16
    {40, "CP1256", 1256},
};

using HighHalf = std::array<char32_t, 128>; // 0: no character

// A character a preview can show: no control characters, no surrogates, nothing private.
bool Showable(char32_t c) {
    return c >= 0xA0 && !(c >= 0xD800 && c <= 0xDFFF) && !(c >= 0xE000 && c <= 0xF8FF) && c <= 0x10FFFF;
}

// The upper half of a code page the system converts, asked once per page; null for other pages.
const HighHalf* SystemHighHalf(uint8_t table) {
    static std::mutex lock;
    static std::map<uint8_t, HighHalf> pages;
    const auto page = std::find_if(std::begin(kSystemPages), std::end(kSystemPages),
                                   [table](const SystemPage& p) { return p.table == table; });
    if (page == std::end(kSystemPages)) return nullptr;
    std::lock_guard<std::mutex> hold(lock);
    auto [it, added] = pages.try_emplace(table);
    if (added)
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char32_t c =
                SystemCodePageChar(page->iconvName, page->windowsCodePage, static_cast<uint8_t>(b));
            it->second[static_cast<size_t>(b - 0x80)] = Showable(c) ? c : 0;
        }
    return &it->second;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character of byte `b` in the code page; 0 when the page has none there.
char32_t Decode(uint8_t table, uint8_t b) {
    if (b < 0x80) return b;
    if (table == kPc437) return kPc437High[b - 0x80];
    if (table == kWpc1252) return b < 0xA0 ? kWpc1252Low[b - 0x80] : b;
    const HighHalf* half = SystemHighHalf(table);
    return half ? (*half)[b - 0x80] : 0;
}

} // namespace

std::string QuoteData(const uint8_t* bytes, size_t count, size_t limit) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < count && i < limit; ++i) {
        const uint8_t b = bytes[i];
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out += static_cast<char>(b);
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    out += count > limit ? "\"..." : "\"";
    return out;
}

void ReceiptPreview::Put(std::string_view text) {
    printed_ = true;
    sink_(text);
}

void ReceiptPreview::FlushLine() {
    line_ += '\n';
    Put(line_);
    line_.clear();
}

void ReceiptPreview::FlushImage() {
    if (bandHeight_ == 0) return;
    const std::string note =
        "[image " + std::to_string(bandWidth_) + " x " + std::to_string(bandHeight_) + " dots]\n";
    bandWidth_ = bandHeight_ = 0;
    Put(note);
}

void ReceiptPreview::Text(std::string_view bytes) {
    FlushImage();
    for (const char c : bytes) {
        const char32_t decoded = Decode(codePage_, static_cast<uint8_t>(c));
        if (decoded == 0) ++unmapped_;
        AppendUtf8(line_, decoded ? decoded : U'?');
        if (line_.size() >= kLineLimit) FlushLine();
    }
}

void ReceiptPreview::Control(uint8_t byte) {
    switch (byte) {
    case '\t':
        FlushImage();
        line_ += '\t';
        break;
    case '\n':
    case '\f':
        // The line feeds between the bands of an image belong to the image.
        if (bandHeight_ > 0 && line_.empty()) break;
        FlushImage();
        FlushLine();
        break;
    default:
        break;
    }
}

void ReceiptPreview::Initialize() {
    codePage_ = kPc437;
}

void ReceiptPreview::CodePage(uint8_t table) {
    codePage_ = table;
}

void ReceiptPreview::PrintAndFeed(int lines) {
    if (bandHeight_ > 0 && line_.empty()) return;
    FlushImage();
    if (line_.empty() && lines == 0) return;
    FlushLine();
    for (int i = 1; i < std::min(lines, kFeedLinesLimit); ++i)
        Put("\n");
}

void ReceiptPreview::Cut(bool partial) {
    FlushImage();
    if (!line_.empty()) FlushLine();
    Put(partial ? "-------- partial cut --------\n" : "-------- cut --------\n");
}

void ReceiptPreview::Note(const std::string& text) {
    FlushImage();
    if (!line_.empty()) FlushLine();
    Put(text + "\n");
}

void ReceiptPreview::ImageBand(int widthDots, int heightDots) {
    if (!line_.empty()) FlushLine();
    if (bandHeight_ > 0 && widthDots != bandWidth_) FlushImage();
    bandWidth_ = widthDots;
    bandHeight_ += heightDots;
}

void ReceiptPreview::End() {
    FlushImage();
    if (!line_.empty()) FlushLine();
    if (unmapped_ > 0)
        Put("[" + std::to_string(unmapped_) + (unmapped_ == 1 ? " character has" : " characters have") +
            " no mapping in the code page and show" + (unmapped_ == 1 ? "s" : "") + " as ?]\n");
    unmapped_ = 0;
    printed_ = false;
}

} // namespace qtxsim
