/*
 * Turns the text of the memory switches into the values that govern printing: ReadSwitchSettings
 * gathers pins into codes through Code and On, and the two lookups answer with a default for a
 * code that names nothing.
 */
#include "SwitchSettings.h"

#include <initializer_list>

namespace qtxsim {
namespace {

constexpr const char* kSingleByteFonts[] = {"Font A (12x24)", "Font B (9x17)", "Font C (9x24)"};

// The text starts with pin 8, so pin 1 is at index 7. A switch that is absent or not eight
// characters long reads as all off.
bool On(const std::map<int, std::string>& switches, int sw, int pin) {
    const auto it = switches.find(sw);
    return it != switches.end() && it->second.size() == 8 && it->second[static_cast<size_t>(8 - pin)] == '1';
}

// The pins' bits, the first pin the lowest.
int Code(const std::map<int, std::string>& switches, int sw, std::initializer_list<int> pins) {
    int code = 0, bit = 1;
    for (int pin : pins) {
        if (On(switches, sw, pin)) code |= bit;
        bit <<= 1;
    }
    return code;
}

} // namespace

const CodePage& SwitchSettings::codePage() const {
    const CodePage* page = CodePageForSwitchCode(codePageCode);
    return page ? *page : DefaultCodePage();
}

SwitchSettings ReadSwitchSettings(const std::map<int, std::string>& switches) {
    SwitchSettings s;
    // Pin 3 comes last and so is the highest bit, worth 32: pins 3 and 6 alone give 32 + 4 = 36.
    s.codePageCode = Code(switches, 2, {4, 5, 6, 7, 8, 3});
    s.doubleByteCode = Code(switches, 4, {5, 6, 7});
    // A code that names no font leaves the first one, as the printer's own default.
    if (On(switches, 2, 1))
        s.font = static_cast<DoubleByteFont>(s.doubleByteCode < kDoubleByteFonts ? s.doubleByteCode : 0);
    s.singleByteFont = Code(switches, 4, {3, 4});
    s.emulation = Code(switches, 3, {1, 2, 3});
    // The pin counts inverted, so an absent switch 5 also means a partial cut.
    s.partialCut = !On(switches, 5, 1);
    s.autoLineFeed = On(switches, 5, 4);
    return s;
}

const char* SingleByteFontName(int font) {
    return font >= 0 && font < 3 ? kSingleByteFonts[font] : kSingleByteFonts[0];
}

} // namespace qtxsim
