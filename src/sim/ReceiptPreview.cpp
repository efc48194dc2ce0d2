/*
 * Turns a job's text, controls, cuts and images into preview lines. Text bytes go through decoder_
 * to Append, which collects UTF-8 in line_; FlushLine hands the line to Put, and Put passes it to
 * the sink, sending the header first. Up to three things can be pending: a character held in the
 * decoder, the line, and the size of an image still growing. A pending line and an open image
 * never coexist, because each operation closes the one before it starts the other. PowerOn comes
 * first, as it supplies the settings that Initialize and Header read, and End closes a job.
 */
#include "ReceiptPreview.h"

#include <algorithm>

namespace qtxsim {
namespace {

// Picks the sequence length by the size of the code point and puts six bits in each continuation
// byte: U+20AC becomes E2 82 AC.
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

// What a header says of a switch code that names nothing: the printer uses its first entry.
std::string Unnamed(int code) {
    return " (switch code " + std::to_string(code) + " names none)";
}

} // namespace

// The limit counts input bytes, not output characters: an escaped byte such as 0x1B takes four.
// Quotes and backslashes are escaped too, so the closing quote stays unambiguous.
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

void ReceiptPreview::PowerOn(const SwitchSettings& settings) {
    settings_ = settings;
    Initialize();
}

void ReceiptPreview::Initialize() {
    // A character still held was sent under the old encoding, so it has to come out before that is
    // replaced. The pending line stays.
    FlushDecoder();
    Encoding& e = decoder_.encoding;
    e = Encoding{};
    e.page = &settings_.codePage();
    e.font = settings_.font;
    // A double-byte country prints its double-byte characters from the start.
    e.doubleByte = settings_.font.has_value();
    // Keeps font_ within 0 to 2; Header tells from the switch code that the fallback was used.
    font_ = settings_.singleByteFont < 3 ? settings_.singleByteFont : 0;
}

std::string ReceiptPreview::Header() const {
    const Encoding& e = decoder_.encoding;
    std::string text = "[code page: ";
    if (!e.page)
        text += "ESC t " + std::to_string(e.unknownPage) + ", which selects none";
    else
        text += e.page->name;
    // The fallback is mentioned only while the default page is in force, not after ESC t has
    // chosen another.
    if (e.page == &DefaultCodePage() && !CodePageForSwitchCode(settings_.codePageCode))
        text += Unnamed(settings_.codePageCode);
    if (e.utf8) text += ", text: UTF-8";
    if (e.internationalSet != 0)
        text += std::string(", international set: ") + InternationalSetName(e.internationalSet);
    text += std::string(", font: ") + SingleByteFontName(font_);
    if (font_ == 0 && settings_.singleByteFont >= 3) text += Unnamed(settings_.singleByteFont);
    text += std::string(", double-byte font: ") + (e.font ? DoubleByteFontName(*e.font) : "none");
    if (e.font && settings_.doubleByteCode >= kDoubleByteFonts) text += Unnamed(settings_.doubleByteCode);
    // Codes 0 to 4 show as Emulation 1 to 5; a higher code shows as 1 with the note below.
    text += ", emulation: Emulation " + std::to_string(settings_.emulation < 5 ? settings_.emulation + 1 : 1);
    if (settings_.emulation >= 5) text += Unnamed(settings_.emulation);
    text += settings_.partialCut ? ", cutter: Partial Cutting]\n" : ", cutter: Full Cutting]\n";
    return text;
}

// Keeps the first header taken: if a code page change comes between a line's text and its line
// feed, the header still names the page in force when the text began.
void ReceiptPreview::Begin() {
    if (header_.empty()) header_ = Header();
}

void ReceiptPreview::Put(std::string_view text) {
    // Set before the blank check, so printed() is true after paper feed alone, even though no
    // receipt starts.
    printed_ = true;
    if (!started_) {
        // Paper fed before anything printed waits: a receipt of nothing but that is none.
        if (text.find_first_not_of('\n') == std::string_view::npos) {
            // The text here is nothing but line feeds, so its size is the number of lines.
            blankLines_ += text.size();
            return;
        }
        Begin();
        started_ = true;
        sink_(header_);
        if (blankLines_ > 0) sink_(std::string(blankLines_, '\n'));
        blankLines_ = 0;
    }
    sink_(text);
}

void ReceiptPreview::Append(char32_t c) {
    if (c == 0) ++unmapped_;
    AppendUtf8(line_, c ? c : U'?');
    // The limit is in bytes and checked after a whole character, so none is split: three-byte
    // characters break the line at the 342nd, with 1026 bytes.
    if (line_.size() >= kLineLimit) FlushLine();
}

void ReceiptPreview::FlushDecoder() {
    if (char32_t c = 0; decoder_.Flush(c)) Append(c);
}

// Ends the line even when it is empty, which gives a blank one; callers that don't want that test
// line_ first.
void ReceiptPreview::FlushLine() {
    line_ += '\n';
    Put(line_);
    line_.clear();
}

// A height of 0 means no image is open. Three bands of 384 x 24 give one note, 384 x 72.
void ReceiptPreview::FlushImage() {
    if (bandHeight_ == 0) return;
    const std::string note =
        "[image " + std::to_string(bandWidth_) + " x " + std::to_string(bandHeight_) + " dots]\n";
    bandWidth_ = bandHeight_ = 0;
    Put(note);
}

void ReceiptPreview::Text(std::string_view bytes) {
    Begin();
    FlushImage();
    char32_t out[2];
    for (const char c : bytes) {
        // One byte may complete no character, as with the first of a pair, or fill up to the two
        // places in out.
        const int n = decoder_.Take(static_cast<uint8_t>(c), out);
        for (int i = 0; i < n; ++i)
            Append(out[i]);
    }
}

void ReceiptPreview::Control(uint8_t byte) {
    FlushDecoder();
    switch (byte) {
    case '\t':
        FlushImage();
        line_ += '\t';
        break;
    case '\r':
        // Without automatic line feed CR does nothing; with it, CR LF ends the line twice and
        // leaves a blank one.
        if (!settings_.autoLineFeed) break;
        [[fallthrough]];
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

void ReceiptPreview::CodePage(uint8_t n) {
    FlushDecoder();
    Encoding& e = decoder_.encoding;
    // Null when n selects no page; Header then shows the number kept in unknownPage.
    e.page = CodePageForEscT(n);
    e.unknownPage = n;
}

void ReceiptPreview::InternationalSet(uint8_t n) {
    if (InternationalSetName(n)) decoder_.encoding.internationalSet = n;
}

void ReceiptPreview::Font(int font) {
    if (font >= 0 && font < 3) font_ = font;
}

void ReceiptPreview::DoubleByte(bool on) {
    FlushDecoder();
    // Without a double-byte font, as set by the switches, the mode stays off whatever the command
    // asks.
    decoder_.encoding.doubleByte = on && decoder_.encoding.font.has_value();
}

void ReceiptPreview::Utf8(bool on) {
    FlushDecoder();
    decoder_.encoding.utf8 = on;
}

// Only the pointer is kept, so command must stay valid until End. The count runs on past the
// quoted bytes: with 20 taken, the note says 20, quotes 16 and adds "...".
void ReceiptPreview::TextTakenAsParameter(const char* command, uint8_t byte) {
    takenBy_ = command;
    if (takenCount_++ < kTakenQuoted) taken_ += static_cast<char>(byte);
}

void ReceiptPreview::PrintAndFeed(int lines) {
    FlushDecoder();
    if (bandHeight_ > 0 && line_.empty()) return;
    FlushImage();
    if (line_.empty() && lines == 0) return;
    FlushLine();
    // Starts at 1 because FlushLine already fed one line: "abc" with 5 lines gives "abc" and four
    // blank ones.
    for (int i = 1; i < std::min(lines, kFeedLinesLimit); ++i)
        Put("\n");
}

void ReceiptPreview::Cut(bool partial) {
    Begin();
    FlushDecoder();
    FlushImage();
    if (!line_.empty()) FlushLine();
    Put(partial || settings_.partialCut ? "-------- partial cut --------\n" : "-------- cut --------\n");
}

void ReceiptPreview::Note(const std::string& text) {
    Begin();
    FlushDecoder();
    FlushImage();
    if (!line_.empty()) FlushLine();
    Put(text + "\n");
}

void ReceiptPreview::ImageBand(int widthDots, int heightDots) {
    Begin();
    FlushDecoder();
    if (!line_.empty()) FlushLine();
    // Only bands of equal width add up; another width closes the image and starts a new one.
    if (bandHeight_ > 0 && widthDots != bandWidth_) FlushImage();
    bandWidth_ = widthDots;
    bandHeight_ += heightDots;
}

void ReceiptPreview::End() {
    // Must precede the notes, since the held character may itself be unmapped and raise the count.
    FlushDecoder();
    FlushImage();
    if (!line_.empty()) FlushLine();
    // Appended piece by piece: GCC 12 warns wrongly of a string put before a temporary one.
    if (takenCount_ > 0) {
        std::string note(1, '[');
        note.append(takenBy_).append(" took ").append(std::to_string(takenCount_));
        note.append(takenCount_ == 1 ? " character" : " characters")
            .append(" of the text as its parameter: ");
        note.append(QuoteData(reinterpret_cast<const uint8_t*>(taken_.data()), taken_.size()));
        note.append(takenCount_ > taken_.size() ? "...]\n" : "]\n");
        Put(note);
    }
    if (unmapped_ > 0) {
        std::string note(1, '[');
        note.append(std::to_string(unmapped_));
        note.append(unmapped_ == 1 ? " character has" : " characters have");
        note.append(" no mapping in the code page and show")
            .append(unmapped_ == 1 ? "s" : "")
            .append(" as ?]\n");
        Put(note);
    }
    // Only the job's own state is cleared. The encoding, font and switch settings carry over to
    // the next job until Initialize or PowerOn resets them.
    unmapped_ = 0;
    taken_.clear();
    takenCount_ = 0;
    header_.clear();
    blankLines_ = 0;
    started_ = false;
    printed_ = false;
}

} // namespace qtxsim
