#pragma once

// The characters the printer prints for the bytes of its text: its code pages, known by the number
// ESC t selects and by the code the memory switches give the default page; its international
// character sets (ESC R); its double-byte fonts (FS &, FS .); and UTF-8 (FS ( C). The decoder turns
// a text's bytes into characters under them, one byte at a time, so that a character may come in
// pieces.

#include <cstdint>
#include <optional>

namespace qtxsim {

struct CodePage {
    const char* name;         // as the printer's settings list names it
    int escT;                 // the ESC t number; -1 for a page that only the switches choose
    const char* iconvName;    // the system's converter for the upper half; null: a table of the
    unsigned windowsCodePage; // simulator's own, or no characters known there
    uint8_t changedByte = 0;  // a byte where the page differs from the converter's,
    char16_t changedChar = 0; // and its character there
};

// The default page of the switches' code (0-36); the page of ESC t n. Null for none.
const CodePage* CodePageForSwitchCode(int code);
const CodePage* CodePageForEscT(int n);
const CodePage& DefaultCodePage(); // PC437

// The international character set ESC R n selects (0 USA to 16 Vietnam); null for none.
const char* InternationalSetName(int n);

enum class DoubleByteFont : uint8_t { Ks5601, ShiftJis, Big5, Gb2312, Gb18030 };
inline constexpr int kDoubleByteFonts = 5;
// As the printer's settings list names them: "KS5601", "SHIFT-JIS", "BIG5", "GB2312", "GB18030".
const char* DoubleByteFontName(DoubleByteFont font);

// What the bytes of a text stand for at a moment of the job.
struct Encoding {
    const CodePage* page = &DefaultCodePage(); // null: an ESC t number with no page (upper half unknown)
    int unknownPage = 0;                       // that number
    int internationalSet = 0;
    std::optional<DoubleByteFont> font; // a double-byte country's font; none in a single-byte one
    bool doubleByte = false;            // FS & on, FS . off; only with a font
    bool utf8 = false;                  // FS ( C: the text is UTF-8
};

class TextDecoder {
  public:
    Encoding encoding;

    // The characters one byte completes: none in the middle of a sequence, one, or two when it
    // broke a sequence off (the sequence, then the byte itself). 0 stands for bytes with no
    // character. Returns how many it wrote to `out`.
    int Take(uint8_t byte, char32_t out[2]);
    // Ends a sequence begun (at a line end or a change of encoding): true with 0 when there was one.
    bool Flush(char32_t& out);

  private:
    char32_t Single(uint8_t byte) const;
    bool Starts(uint8_t byte) const;
    // Whether `byte` goes on the sequence begun; sets `complete` when it ends it.
    bool Continues(uint8_t byte, bool& complete) const;
    char32_t Complete() const;

    uint8_t pending_[4] = {};
    uint8_t pendingCount_ = 0;
};

} // namespace qtxsim
