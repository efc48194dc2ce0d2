#pragma once

// What the memory switches set for printing, read as the printer reads them when it starts (at
// power-on and after each restart) and again at ESC @. The program's settings pages write the same
// pins; this is the printer's own reading of them.

#include "CharacterSets.h"

#include <map>
#include <optional>
#include <string>

namespace qtxsim {

struct SwitchSettings {
    int codePageCode = 0;               // switch 2 pins 3-8: 0-36 name pages, others none
    std::optional<DoubleByteFont> font; // switch 4 pins 5-7, in a double-byte country (switch 2 pin 1)
    int doubleByteCode = 0;             // switch 4 pins 5-7: 0-4 name fonts, 5-7 none
    int singleByteFont = 0;             // switch 4 pins 3, 4: 0 font A, 1 font B, 2 font C, 3 none
    int emulation = 0;                  // switch 3 pins 1-3: 0-4 are emulations 1 to 5, 5-7 none
    bool partialCut = false;            // switch 5 pin 1 off: every cut leaves a point uncut
    bool autoLineFeed = false;          // switch 5 pin 4: CR prints the line as LF does

    // The default code page; PC437 for a code that names none.
    const CodePage& codePage() const;
};

// From the switches as the printer sends them ("c8...c1" each, pin 8 first).
SwitchSettings ReadSwitchSettings(const std::map<int, std::string>& switches);

// "Font A (12x24)", "Font B (9x17)", "Font C (9x24)".
const char* SingleByteFontName(int font);

} // namespace qtxsim
