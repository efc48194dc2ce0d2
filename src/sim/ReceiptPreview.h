#pragma once

// A plain-text preview of one print job, as the printer would print it: a first line naming the
// settings in force, then the printable text in UTF-8, decoded in the code page, international
// character set, double-byte font or UTF-8 in force, a mark for each cut and a note for each image,
// barcode or two-dimensional code. The print state starts from the memory switches at power-on and
// after a restart, and goes back to them at ESC @. A byte with no character shows as '?'; the
// receipt ends with a note of how many. Lines go to the sink as they are done, so a job of any size
// needs no more than one line of memory.

#include "CharacterSets.h"
#include "SwitchSettings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qtxsim {

class ReceiptPreview {
  public:
    using Sink = std::function<void(std::string_view)>;

    // A line longer than this is broken; nothing prints that wide.
    static constexpr size_t kLineLimit = 1024;
    // ESC d feeds at most this many empty lines into the preview.
    static constexpr int kFeedLinesLimit = 8;
    // The characters of text a command took as its parameter that a note quotes.
    static constexpr size_t kTakenQuoted = 16;

    explicit ReceiptPreview(Sink sink) : sink_(std::move(sink)) {}

    // The printer started with these switches (power-on, a restart): the print state is theirs.
    void PowerOn(const SwitchSettings& settings);
    void Initialize(); // ESC @: back to what the switches set

    void Text(std::string_view bytes);
    void Control(uint8_t byte);       // HT, LF, FF, CR
    void CodePage(uint8_t n);         // ESC t n
    void InternationalSet(uint8_t n); // ESC R n
    void Font(int font);              // ESC M, ESC !: 0 font A, 1 font B, 2 font C
    void DoubleByte(bool on);         // FS &, FS .
    void Utf8(bool on);               // FS ( C
    // A command took a printable character of the text as its parameter (ESC 4 sent without its
    // n): the receipt ends with a note of it.
    void TextTakenAsParameter(const char* command, uint8_t byte);

    void PrintAndFeed(int lines); // ESC d, ESC J (0 lines: print the line only)
    // The cutter cuts fully only where the command asks for it and the switches allow it.
    void Cut(bool partial);
    void Note(const std::string& text); // "[...]" on a line of its own
    // One band of a column-format image (ESC *); bands one after the other make one image.
    void ImageBand(int widthDots, int heightDots);
    // Ends the job: what is left of the last line goes out, and a note of the characters shown as
    // '?' for want of a mapping, if any. Paper fed and nothing printed makes no receipt.
    void End();

    // Whether the job put anything on paper since the last End.
    bool printed() const { return printed_; }
    // Characters shown as '?' since the last End.
    size_t unmapped() const { return unmapped_; }

  private:
    // The first line of each receipt: the settings in force as its printing began.
    std::string Header() const;
    // Something other than paper feed goes on the receipt: the settings in force are noted.
    void Begin();
    void Put(std::string_view text);
    void Append(char32_t c);
    void FlushDecoder();
    void FlushLine();
    void FlushImage();

    Sink sink_;
    SwitchSettings settings_;
    TextDecoder decoder_;
    int font_ = 0;
    std::string line_;
    std::string header_;    // taken when the receipt's printing began
    size_t blankLines_ = 0; // paper fed before that
    std::string taken_;     // text taken as a parameter
    size_t takenCount_ = 0;
    const char* takenBy_ = "";
    int bandWidth_ = 0;
    int bandHeight_ = 0;
    bool started_ = false; // the header is out
    bool printed_ = false;
    size_t unmapped_ = 0;
};

// A printable, bounded rendering of data inside a note: non-ASCII bytes as \xNN.
std::string QuoteData(const uint8_t* bytes, size_t count, size_t limit = 120);

} // namespace qtxsim
