#include "CharacterSets.h"

#include "SimFiles.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <mutex>

namespace qtxsim {
namespace {

// The upper halves the simulator keeps itself (PC437, WPC1252 and Katakana); the other pages come
// from the system's converter.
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

// 0x80-0xFF of the Katakana page: block elements and line drawing, half-width katakana, then
// symbols and a few ideographs. 0 marks a position without a character.
constexpr std::array<char16_t, 128> kKatakanaHigh{
    0x2581, 0x2582, 0x2583, 0x2584, 0x2585, 0x2586, 0x2587, 0x2588, 0x258F, 0x258E, 0x258D, 0x258C, 0x258B,
    0x258A, 0x2589, 0x253C, 0x2534, 0x252C, 0x2524, 0x251C, 0x2594, 0x2500, 0x2502, 0x2595, 0x250C, 0x2510,
    0x2514, 0x2518, 0x256D, 0x256E, 0x2570, 0x256F, 0,      0xFF61, 0xFF62, 0xFF63, 0xFF64, 0xFF65, 0xFF66,
    0xFF67, 0xFF68, 0xFF69, 0xFF6A, 0xFF6B, 0xFF6C, 0xFF6D, 0xFF6E, 0xFF6F, 0xFF70, 0xFF71, 0xFF72, 0xFF73,
    0xFF74, 0xFF75, 0xFF76, 0xFF77, 0xFF78, 0xFF79, 0xFF7A, 0xFF7B, 0xFF7C, 0xFF7D, 0xFF7E, 0xFF7F, 0xFF80,
    0xFF81, 0xFF82, 0xFF83, 0xFF84, 0xFF85, 0xFF86, 0xFF87, 0xFF88, 0xFF89, 0xFF8A, 0xFF8B, 0xFF8C, 0xFF8D,
    0xFF8E, 0xFF8F, 0xFF90, 0xFF91, 0xFF92, 0xFF93, 0xFF94, 0xFF95, 0xFF96, 0xFF97, 0xFF98, 0xFF99, 0xFF9A,
    0xFF9B, 0xFF9C, 0xFF9D, 0xFF9E, 0xFF9F, 0x2550, 0x255E, 0x256A, 0x2561, 0x25E2, 0x25E3, 0x25E5, 0x25E4,
    0x2660, 0x2665, 0x2666, 0x2663, 0x25CF, 0x25CB, 0x2571, 0x2572, 0x2573, 0x5186, 0x5E74, 0x6708, 0x65E5,
    0x6642, 0x5206, 0x79D2, 0x3012, 0x5E02, 0x533A, 0x753A, 0x6751, 0x4EBA, 0,      0};

// The pages in the order of the switches' code (0-36), with their ESC t numbers. The Thai pages
// are read as Windows-874 (TIS-620 and its additions); the pages of a maker's own (MSAN, CASIO,
// ADC, DTK) as the page they are made from. Farsi, the old Hebrew code, PC928 and Khmer have no
// converter: their upper halves show as '?'. PC858 is read as PC850 and its euro sign, which every
// system knows.
constexpr CodePage kPages[] = {
    {"PC437 (USA: Standard Europe)", 0, nullptr, 0},
    {"Katakana", 1, nullptr, 0},
    {"PC850 (Multilingual)", 2, "CP850", 850},
    {"PC860 (Portugues)", 3, "CP860", 860},
    {"PC863 (Canadian-French)", 4, "CP863", 863},
    {"PC865 (Nordic)", 5, "CP865", 865},
    {"WPC1252 (Lantin 1)", 16, nullptr, 0},
    {"PC866 (Cyrillic #2)", 17, "CP866", 866},
    {"PC852 (Latin 2)", 18, "CP852", 852},
    {"PC858 (Euro)", 19, "CP850", 850, 0xD5, 0x20AC}, // PC850 with the euro sign for the dotless i
    {"PC862 (Hebrew DOS code)", 21, "CP862", 862},
    {"PC864 (Arabic)", 22, "CP864", 864},
    {"Thai character code 42", 23, "CP874", 874},
    {"WPC1253 (Greek)", 24, "CP1253", 1253},
    {"WPC1254 (Turkish)", 25, "CP1254", 1254},
    {"WPC1257 (Baltic)", 26, "CP1257", 1257},
    {"Farsi", 27, nullptr, 0},
    {"WPC1251 (Cyrillic)", 28, "CP1251", 1251},
    {"PC737 (Greek)", 29, "CP737", 737},
    {"PC775 (Baltic)", 30, "CP775", 775},
    {"Thai character code 14", 31, "CP874", 874},
    {"Hebrew Old code", 32, nullptr, 0},
    {"WPC1255 (Hebrew)", 33, "CP1255", 1255},
    {"Thai character code 11", 34, "CP874", 874},
    {"Thai character code 18", 35, "CP874", 874},
    {"PC855 (Cyrillic)", 36, "CP855", 855},
    {"PC857 (Turkish)", 37, "CP857", 857},
    {"PC928 (Greek)", 38, nullptr, 0},
    {"Thai character code 16", 39, "CP874", 874},
    {"WPC1256 (ARB)", 40, "CP1256", 1256},
    {"WPC1258 (Vietnam)", -1, "CP1258", 1258},
    {"Khmer (Cambodia)", -1, nullptr, 0},
    {"PC852 (MSAN)", -1, "CP852", 852},
    {"PC864 (CASIO)", -1, "CP864", 864},
    {"PC865/PC1252 (ADC)", -1, "CP865", 865},
    {"PC866 (DTK)", -1, "CP866", 866},
    {"WPC1250 (Czech)", -1, "CP1250", 1250},
};
constexpr const CodePage* kPc437 = &kPages[0];
constexpr const CodePage* kKatakana = &kPages[1];
constexpr const CodePage* kWpc1252 = &kPages[6];

// The characters of 0x23 0x24 0x40 0x5B 0x5C 0x5D 0x5E 0x60 0x7B 0x7C 0x7D 0x7E in each set.
constexpr uint8_t kNationalPositions[12] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D,
                                            0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
struct InternationalSet {
    const char* name;
    char16_t chars[13];
};
constexpr InternationalSet kSets[] = {
    {"USA", u"#$@[\\]^`{|}~"},
    {"France", u"#$\u00e0\u00b0\u00e7\u00a7^`\u00e9\u00f9\u00e8\u00a8"},
    {"Germany", u"#$\u00a7\u00c4\u00d6\u00dc^`\u00e4\u00f6\u00fc\u00df"},
    {"UK", u"\u00a3$@[\\]^`{|}~"},
    {"Denmark I", u"#$@\u00c6\u00d8\u00c5^`\u00e6\u00f8\u00e5~"},
    {"Sweden", u"#\u00a4\u00c9\u00c4\u00d6\u00c5\u00dc\u00e9\u00e4\u00f6\u00e5\u00fc"},
    {"Italy", u"#$@\u00b0\\\u00e9^\u00f9\u00e0\u00f2\u00e8\u00ec"},
    {"Spain I", u"\u20a7$@\u00a1\u00d1\u00bf^`\u00a8\u00f1}~"},
    {"Japan", u"#$@[\u00a5]^`{|}~"},
    {"Norway", u"#\u00a4\u00c9\u00c6\u00d8\u00c5\u00dc\u00e9\u00e6\u00f8\u00e5\u00fc"},
    {"Denmark II", u"#$\u00c9\u00c6\u00d8\u00c5\u00dc\u00e9\u00e6\u00f8\u00e5\u00fc"},
    {"Spain II", u"#$\u00e1\u00a1\u00d1\u00bf\u00e9`\u00ed\u00f1\u00f3\u00fa"},
    {"Latin America", u"#$\u00e1\u00a1\u00d1\u00bf\u00e9\u00fc\u00ed\u00f1\u00f3\u00fa"},
    {"Korea", u"#$@[\u20a9]^`{|}~"},
    {"Slovenia/Croatia", u"#$\u017d\u0160\u0110\u0106\u010c\u017e\u0161\u0111\u0107\u010d"},
    {"China", u"#\u00a5@[\\]^`{|}~"},
    {"Vietnam", u"#\u20ab@[\\]^`{|}~"},
};

struct FontCodec {
    const char* name;
    const char* iconvName;
    unsigned windowsCodePage;
};
constexpr FontCodec kFonts[kDoubleByteFonts] = {
    {"KS5601", "EUC-KR", 949}, {"SHIFT-JIS", "SHIFT_JIS", 932}, {"BIG5", "BIG5", 950},
    {"GB2312", "GB2312", 936}, {"GB18030", "GB18030", 54936},
};

using HighHalf = std::array<char32_t, 128>; // 0: no character

// A character a preview can show: no control characters, no surrogates, nothing private.
bool Showable(char32_t c) {
    return c >= 0xA0 && !(c >= 0xD800 && c <= 0xDFFF) && !(c >= 0xE000 && c <= 0xF8FF) && c <= 0x10FFFF;
}

// The upper half of a page the system converts, asked once per page; null for a page it has none of.
const HighHalf* SystemHighHalf(const CodePage& page) {
    if (!page.iconvName) return nullptr;
    static std::mutex lock;
    static std::map<const CodePage*, HighHalf> pages;
    std::lock_guard<std::mutex> hold(lock);
    auto [it, added] = pages.try_emplace(&page);
    if (added)
        for (int b = 0x80; b <= 0xFF; ++b) {
            const uint8_t byte = static_cast<uint8_t>(b);
            const char32_t c = SystemCodePageChar(page.iconvName, page.windowsCodePage, &byte, 1);
            it->second[static_cast<size_t>(b - 0x80)] = Showable(c) ? c : 0;
        }
    if (added && page.changedByte >= 0x80) it->second[page.changedByte - 0x80u] = page.changedChar;
    return &it->second;
}

bool In(uint8_t b, uint8_t low, uint8_t high) {
    return b >= low && b <= high;
}

// How many bytes a UTF-8 sequence has that starts with `b`; 0 for a byte that starts none.
int Utf8Length(uint8_t b) {
    return In(b, 0xC2, 0xDF) ? 2 : In(b, 0xE0, 0xEF) ? 3 : In(b, 0xF0, 0xF4) ? 4 : 0;
}

} // namespace

const CodePage* CodePageForSwitchCode(int code) {
    return code >= 0 && code < static_cast<int>(std::size(kPages)) ? &kPages[code] : nullptr;
}

const CodePage* CodePageForEscT(int n) {
    const auto it =
        std::find_if(std::begin(kPages), std::end(kPages), [n](const CodePage& p) { return p.escT == n; });
    return n >= 0 && it != std::end(kPages) ? &*it : nullptr;
}

const CodePage& DefaultCodePage() {
    return *kPc437;
}

const char* InternationalSetName(int n) {
    return n >= 0 && n < static_cast<int>(std::size(kSets)) ? kSets[n].name : nullptr;
}

const char* DoubleByteFontName(DoubleByteFont font) {
    return kFonts[static_cast<size_t>(font)].name;
}

char32_t TextDecoder::Single(uint8_t b) const {
    const Encoding& e = encoding;
    if (b < 0x80) {
        if (e.utf8 || e.internationalSet == 0) return b;
        const auto* at = std::find(std::begin(kNationalPositions), std::end(kNationalPositions), b);
        return at == std::end(kNationalPositions)
                   ? b
                   : kSets[e.internationalSet].chars[at - std::begin(kNationalPositions)];
    }
    if (e.utf8) return 0;
    // Shift-JIS has the half-width katakana among its single bytes.
    if (e.doubleByte && e.font == DoubleByteFont::ShiftJis && In(b, 0xA1, 0xDF)) return 0xFF61 + (b - 0xA1);
    if (!e.page) return 0;
    if (e.page == kPc437) return kPc437High[b - 0x80];
    if (e.page == kKatakana) return kKatakanaHigh[b - 0x80];
    if (e.page == kWpc1252) return b < 0xA0 ? kWpc1252Low[b - 0x80] : b;
    const HighHalf* half = SystemHighHalf(*e.page);
    return half ? (*half)[b - 0x80] : 0;
}

bool TextDecoder::Starts(uint8_t b) const {
    const Encoding& e = encoding;
    if (e.utf8) return Utf8Length(b) > 0;
    if (!e.doubleByte || !e.font) return false;
    switch (*e.font) {
    case DoubleByteFont::Ks5601:
        return In(b, 0xA1, 0xFE);
    case DoubleByteFont::Gb2312:
        return In(b, 0xA1, 0xF7);
    case DoubleByteFont::ShiftJis:
        return In(b, 0x81, 0x9F) || In(b, 0xE0, 0xFC);
    case DoubleByteFont::Big5:
    case DoubleByteFont::Gb18030:
        return In(b, 0x81, 0xFE);
    }
    return false;
}

bool TextDecoder::Continues(uint8_t b, bool& complete) const {
    const Encoding& e = encoding;
    const uint8_t first = pending_[0];
    const int at = pendingCount_; // the position `b` would take
    if (e.utf8) {
        // The second byte also rules out overlong forms, surrogates and what lies beyond U+10FFFF.
        const bool fits = at > 1          ? In(b, 0x80, 0xBF)
                          : first == 0xE0 ? In(b, 0xA0, 0xBF)
                          : first == 0xED ? In(b, 0x80, 0x9F)
                          : first == 0xF0 ? In(b, 0x90, 0xBF)
                          : first == 0xF4 ? In(b, 0x80, 0x8F)
                                          : In(b, 0x80, 0xBF);
        complete = fits && at + 1 == Utf8Length(first);
        return fits;
    }
    bool fits = false;
    switch (*e.font) {
    case DoubleByteFont::Ks5601:
    case DoubleByteFont::Gb2312:
        fits = In(b, 0xA1, 0xFE);
        break;
    case DoubleByteFont::Big5:
        fits = In(b, 0x40, 0x7E) || In(b, 0xA1, 0xFE);
        break;
    case DoubleByteFont::ShiftJis:
        fits = In(b, 0x40, 0x7E) || In(b, 0x80, 0xFC);
        break;
    case DoubleByteFont::Gb18030:
        // Two bytes, or four when the second is a digit: digit, upper byte, digit.
        if (at == 1) {
            fits = In(b, 0x30, 0x39) || In(b, 0x40, 0x7E) || In(b, 0x80, 0xFE);
            complete = fits && !In(b, 0x30, 0x39);
            return fits;
        }
        fits = at == 2 ? In(b, 0x81, 0xFE) : In(b, 0x30, 0x39);
        complete = fits && at == 3;
        return fits;
    }
    complete = fits;
    return fits;
}

char32_t TextDecoder::Complete() const {
    if (encoding.utf8) {
        const int n = pendingCount_;
        char32_t c = pending_[0] & (0x7F >> n);
        for (int i = 1; i < n; ++i)
            c = c << 6 | (pending_[i] & 0x3F);
        return Showable(c) ? c : 0;
    }
    const FontCodec& codec = kFonts[static_cast<size_t>(*encoding.font)];
    const char32_t c = SystemCodePageChar(codec.iconvName, codec.windowsCodePage, pending_, pendingCount_);
    return Showable(c) ? c : 0;
}

int TextDecoder::Take(uint8_t b, char32_t out[2]) {
    int n = 0;
    if (pendingCount_ > 0) {
        bool complete = false;
        if (Continues(b, complete)) {
            pending_[pendingCount_++] = b;
            if (!complete) return 0;
            out[0] = Complete();
            pendingCount_ = 0;
            return 1;
        }
        // Broken off: the bytes so far have no character, and `b` is read afresh.
        out[n++] = 0;
        pendingCount_ = 0;
    }
    if (Starts(b)) {
        pending_[pendingCount_++] = b;
        return n;
    }
    out[n++] = Single(b);
    return n;
}

bool TextDecoder::Flush(char32_t& out) {
    if (pendingCount_ == 0) return false;
    pendingCount_ = 0;
    out = 0;
    return true;
}

} // namespace qtxsim
