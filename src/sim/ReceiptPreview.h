#pragma once

// A plain-text preview of one print job: the printable text in UTF-8, decoded in the code page
// ESC t chose, a mark for each cut and a note for each image, barcode or two-dimensional code. A
// byte with no character in its code page shows as '?'; the receipt ends with a note of how many.
// Lines go to the sink as they are done, so a job of any size needs no more than one line of memory.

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

    explicit ReceiptPreview(Sink sink) : sink_(std::move(sink)) {}

    void Text(std::string_view bytes);
    void Control(uint8_t byte); // HT, LF, FF, CR
    void Initialize();          // ESC @: back to the first code page
    void CodePage(uint8_t table);
    void PrintAndFeed(int lines); // ESC d, ESC J (0 lines: print the line only)
    void Cut(bool partial);
    void Note(const std::string& text); // "[...]" on a line of its own
    // One band of a column-format image (ESC *); bands one after the other make one image.
    void ImageBand(int widthDots, int heightDots);
    // Ends the job: what is left of the last line goes out, and a note of the characters shown as
    // '?' for want of a mapping, if any.
    void End();

    // Whether the job put anything on paper since the last End.
    bool printed() const { return printed_; }
    // Characters shown as '?' since the last End.
    size_t unmapped() const { return unmapped_; }

  private:
    void Put(std::string_view text);
    void FlushLine();
    void FlushImage();

    Sink sink_;
    std::string line_;
    uint8_t codePage_ = 0;
    int bandWidth_ = 0;
    int bandHeight_ = 0;
    bool printed_ = false;
    size_t unmapped_ = 0;
};

// A printable, bounded rendering of data inside a note: non-ASCII bytes as \xNN.
std::string QuoteData(const uint8_t* bytes, size_t count, size_t limit = 120);

} // namespace qtxsim
