#include "settings/PrinterSettings.h"

namespace tarnwell {
namespace {

using Pins3 = std::array<int32_t, 3>;
using Pins2 = std::array<int32_t, 2>;

constexpr std::array<Pins3, 5> kSpeedPins{{{0, 0, 0}, {2, 2, 2}, {1, 2, 2}, {2, 1, 2}, {1, 1, 2}}};
constexpr std::array<Pins2, 5> kDensityPins{{{0, 0}, {2, 1}, {1, 2}, {2, 2}, {1, 1}}};
constexpr std::array<Pins3, 6> kEmulationPins{
    {{0, 0, 0}, {2, 2, 2}, {1, 2, 2}, {2, 1, 2}, {1, 1, 2}, {2, 2, 1}}};
// The last row, the single byte entry, leaves the font pins at no change; switch 2 pin 1 carries
// that choice instead.
constexpr std::array<Pins3, 7> kDoubleBytePins{
    {{0, 0, 0}, {2, 2, 2}, {1, 2, 2}, {2, 1, 2}, {1, 1, 2}, {2, 2, 1}, {0, 0, 0}}};
constexpr std::array<Pins2, 4> kSingleBytePins{{{0, 0}, {2, 2}, {1, 2}, {2, 1}}};

// Switch 2 pins carrying the code page bits 0..5.
constexpr std::array<int, 6> kCodePageBitPins{4, 5, 6, 7, 8, 3};
// The code page entries without "No Change". The highest code is 36, which fits the six bits.
constexpr int kCodePageCount = 37;

// PinNoChange does not count as off, so one pin of unknown state makes this false.
bool AllOff(const MemorySwitchTable& t, int sw, std::initializer_list<int> pins) {
    for (int p : pins)
        if (t.Pin(sw, p) != PinOff) return false;
    return true;
}

// The first pin listed is bit 0, so the order of the list matters. A no-change pin adds nothing,
// just like an off one; a result of 0 therefore does not prove that the pins are off, and callers
// ask AllOff first.
int OnBits(const MemorySwitchTable& t, int sw, std::initializer_list<int> pins) {
    int code = 0, bit = 1;
    for (int p : pins) {
        if (t.Pin(sw, p) == PinOn) code |= bit;
        bit <<= 1;
    }
    return code;
}

template <size_t N>
void Put(MemorySwitchTable& t, int sw, const std::array<int, N>& pins, const std::array<int32_t, N>& values) {
    for (size_t i = 0; i < N; ++i)
        t.Pin(sw, pins[i]) = values[i];
}

template <typename Table> bool InTable(const Table& table, int index) {
    return index >= 0 && static_cast<size_t>(index) < table.size();
}

} // namespace

const std::vector<std::string>& SelectorEntries(Selector selector) {
    static const std::vector<std::string> codePage{"No Change",
                                                   "PC437 (USA: Standard Europe)",
                                                   "Katakana",
                                                   "PC850 (Multilingual)",
                                                   "PC860 (Portugues)",
                                                   "PC863 (Canadian-French)",
                                                   "PC865 (Nordic)",
                                                   "WPC1252 (Lantin 1)",
                                                   "PC866 (Cyrillic #2)",
                                                   "PC852 (Latin 2)",
                                                   "PC858 (Euro)",
                                                   "PC862 (Hebrew DOS code)",
                                                   "PC864 (Arabic)",
                                                   "Thai character code 42",
                                                   "WPC1253 (Greek)",
                                                   "WPC1254 (Turkish)",
                                                   "WPC1257 (Baltic)",
                                                   "Farsi",
                                                   "WPC1251 (Cyrillic)",
                                                   "PC737 (Greek)",
                                                   "PC775 (Baltic)",
                                                   "Thai character code 14",
                                                   "Hebrew Old code",
                                                   "WPC1255 (Hebrew)",
                                                   "Thai character code 11",
                                                   "Thai character code 18",
                                                   "PC855 (Cyrillic)",
                                                   "PC857 (Turkish)",
                                                   "PC928 (Greek)",
                                                   "Thai character code 16",
                                                   "WPC1256 (ARB)",
                                                   "WPC1258 (Vietnam)",
                                                   "Khmer (Cambodia)",
                                                   "PC852 (MSAN)",
                                                   "PC864 (CASIO)",
                                                   "PC865/PC1252 (ADC)",
                                                   "PC866 (DTK)",
                                                   "WPC1250 (Czech)"};
    static const std::vector<std::string> speed{"No Change", "300 mm/s [Default]", "260 mm/s", "220 mm/s",
                                                "180 mm/s"};
    static const std::vector<std::string> density{"No Change", "Density Level 4", "Density Level 3",
                                                  "Density Level 2", "Density Level 1"};
    static const std::vector<std::string> emulation{"No Change",   "Emulation 1 [Default]", "Emulation 2",
                                                    "Emulation 3", "Emulation 4",           "Emulation 5"};
    static const std::vector<std::string> doubleByte{"No Change", "KS5601",  "SHIFT-JIS",         "BIG5",
                                                     "GB2312",    "GB18030", "[Single Byte Font]"};
    static const std::vector<std::string> singleByte{"No Chnage", "Font A (12x24)", "Font B (9x17)",
                                                     "Font C (9x24)"};
    switch (selector) {
    case Selector::CodePage:
        return codePage;
    case Selector::PrintSpeed:
        return speed;
    case Selector::PrintDensity:
        return density;
    case Selector::Emulation:
        return emulation;
    case Selector::DoubleByteFont:
        return doubleByte;
    case Selector::SingleByteFont:
        return singleByte;
    }
    return codePage;
}

std::string_view SelectorKey(Selector selector) {
    switch (selector) {
    case Selector::CodePage:
        return "codePage";
    case Selector::PrintSpeed:
        return "printSpeed";
    case Selector::PrintDensity:
        return "printDensity";
    case Selector::Emulation:
        return "emulation";
    case Selector::DoubleByteFont:
        return "doubleByteFont";
    case Selector::SingleByteFont:
        return "singleByteFont";
    }
    return "";
}

std::optional<Selector> SelectorFromKey(std::string_view key) {
    // Searches through SelectorKey, so both directions share one set of names. The match is exact,
    // including upper and lower case.
    for (Selector s : AllSelectors)
        if (SelectorKey(s) == key) return s;
    return std::nullopt;
}

std::string_view SelectorCaption(Selector selector) {
    switch (selector) {
    case Selector::CodePage:
        return "Default Code Page";
    case Selector::PrintSpeed:
        return "Print Speed";
    case Selector::PrintDensity:
        return "Print Density";
    case Selector::Emulation:
        return "Emulation";
    case Selector::DoubleByteFont:
        return "Double byte Font selection";
    case Selector::SingleByteFont:
        return "Single Byte Font Selection";
    }
    return "";
}

// Turns pin states back into a list index. Where the pins decide nothing, most selectors return
// previous, so that a partly known table does not wipe out what was selected.
int ReadSelection(Selector selector, const MemorySwitchTable& t, int previous) {
    switch (selector) {
    case Selector::PrintSpeed: {
        if (AllOff(t, 1, {1, 2, 3})) return 1;
        const int code = OnBits(t, 1, {1, 2, 3});
        // Pins on, on, off give code 3 and index 4. With off, no change, off the code is 0 without
        // all pins being off, so previous stays.
        return code != 0 ? code + 1 : previous;
    }
    case Selector::DoubleByteFont: {
        // Tested first, because with this pin off the font pins of switch 4 have no say.
        if (t.Pin(2, 1) == PinOff) return 6;
        if (AllOff(t, 4, {5, 6, 7})) return 1;
        const int code = OnBits(t, 4, {5, 6, 7});
        return code != 0 ? code + 1 : previous;
    }
    case Selector::PrintDensity: {
        const int32_t p6 = t.Pin(1, 6), p7 = t.Pin(1, 7);
        if (p6 == PinOff && p7 == PinOn) return 1;
        if (p6 == PinOn && p7 == PinOff) return 2;
        if (p6 == PinOff && p7 == PinOff) return 3;
        if (p6 == PinOn && p7 == PinOn) return 4;
        return previous;
    }
    case Selector::SingleByteFont: {
        const int32_t p3 = t.Pin(4, 3), p4 = t.Pin(4, 4);
        if (p3 == PinOff && p4 == PinOff) return 1;
        if (p3 == PinOn && p4 == PinOff) return 2;
        if (p3 == PinOff && p4 == PinOn) return 3;
        // Both pins on, or an unknown pin, gives "No Change" here and not the previous selection.
        return 0;
    }
    case Selector::CodePage: {
        if (AllOff(t, 2, {3, 4, 5, 6, 7, 8})) return 1;
        // Pin 3 comes last because it carries the highest bit. With only pins 6 and 3 on, n is 4 +
        // 32 = 36 and the index 37.
        const int n = OnBits(t, 2, {4, 5, 6, 7, 8, 3});
        return n != 0 ? n + 1 : previous;
    }
    case Selector::Emulation: {
        if (AllOff(t, 3, {1, 2, 3})) return 1;
        // The pins are tested in order and pin 3 counts only when neither pin 1 nor pin 2 is on.
        // Pins that are not all known fall through to 1, so previous plays no part.
        if (t.Pin(3, 1) == PinOn) return t.Pin(3, 2) == PinOn ? 4 : 2;
        if (t.Pin(3, 2) == PinOn) return 3;
        if (t.Pin(3, 3) == PinOn) return 5;
        return 1;
    }
    }
    return previous;
}

void WriteSelection(Selector selector, MemorySwitchTable& t, int index) {
    switch (selector) {
    case Selector::PrintSpeed:
        Put(t, 1, std::array{1, 2, 3}, InTable(kSpeedPins, index) ? kSpeedPins[index] : Pins3{});
        return;
    case Selector::PrintDensity:
        // "No Change" and an empty list leave the density pins as they are.
        if (index >= 1 && InTable(kDensityPins, index)) Put(t, 1, std::array{6, 7}, kDensityPins[index]);
        return;
    case Selector::Emulation:
        Put(t, 3, std::array{1, 2, 3}, InTable(kEmulationPins, index) ? kEmulationPins[index] : Pins3{});
        return;
    case Selector::DoubleByteFont:
        Put(t, 4, std::array{5, 6, 7}, InTable(kDoubleBytePins, index) ? kDoubleBytePins[index] : Pins3{});
        if (index >= 1 && index <= 5)
            t.Pin(2, 1) = PinOn;
        else if (index == 6)
            t.Pin(2, 1) = PinOff;
        return;
    case Selector::SingleByteFont:
        Put(t, 4, std::array{3, 4}, InTable(kSingleBytePins, index) ? kSingleBytePins[index] : Pins2{});
        return;
    case Selector::CodePage:
        if (index == 0) {
            for (int p : kCodePageBitPins)
                t.Pin(2, p) = PinNoChange;
            return;
        }
        for (int p : kCodePageBitPins)
            t.Pin(2, p) = PinOff;
        if (index >= 1 && index <= kCodePageCount) {
            const int code = index - 1;
            for (size_t bit = 0; bit < kCodePageBitPins.size(); ++bit)
                if (code & (1 << bit)) t.Pin(2, kCodePageBitPins[bit]) = PinOn;
        }
        return;
    }
}

bool PrinterSettings::Refresh(bool enable, const MemorySwitchTable& table) {
    if (!hasData) return false;
    if (!enable) {
        firmwareText.clear();
        modelText.clear();
        languageText.clear();
        for (Selector s :
             {Selector::CodePage, Selector::PrintSpeed, Selector::PrintDensity, Selector::Emulation})
            Selection(s) = -1;
        return true;
    }
    for (Selector s : {Selector::PrintSpeed, Selector::DoubleByteFont, Selector::PrintDensity,
                       Selector::SingleByteFont, Selector::CodePage, Selector::Emulation})
        Selection(s) = ReadSelection(s, table, Selection(s));
    return true;
}

} // namespace tarnwell
