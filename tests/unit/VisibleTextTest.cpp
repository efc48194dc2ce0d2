/*
 * Checks that text from outside, such as a file name or an address range, is made printable before
 * a message shows it. VisibleText escapes control characters and broken UTF-8 byte by byte, and
 * cuts a long text at a byte limit, adding its full length. VisibleLines escapes too but lets line
 * feeds through. The last test follows such text through MessageFor and MessageWith.
 */
#include "util/VisibleText.h"
#include "util/Messages.h"

#include <gtest/gtest.h>

namespace {

using tarnwell::VisibleLines;
using tarnwell::VisibleText;

TEST(VisibleText, ControlCharactersAndBrokenCharactersAreEscaped) {
    struct Case {
        std::string in, shown;
    };
    // The length 8 keeps the text after the embedded NUL, and the literals split before "31m" stop
    // the compiler from reading those digits as part of the hex escape.
    const Case cases[] = {
        {"QTX-K512", "QTX-K512"},
        {"a\nb\r\tc", "a\\nb\\r\\tc"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"del\x7f", "del\\x7f"},
        {"C:\\path\\COM3", "C:\\path\\COM3"},                     // a backslash stays
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"}, // UTF-8 stays
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"}, // the C1 control CSI, as UTF-8
        {"\x9b"
         "31m",
         "\\x9b31m"},                        // and as a lone byte
        {"\xc0\xaf", "\\xc0\\xaf"},          // an overlong form
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"}, // a surrogate
        {"cut \xe2\x82", "cut \\xe2\\x82"},  // a sequence cut short
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisibleText(c.in), c.shown) << c.in;
}

TEST(VisibleText, ALongTextIsCutAtAWholeCharacterAndSaysHowLongItWas) {
    EXPECT_EQ(VisibleText(std::string(300, 'x'), 10), "xxxxxxxxxx... (300 bytes)");
    // The two bytes of the accented letter are the 10th and 11th, so a limit of 10 drops the
    // letter whole and leaves nine; the length given is that of the input, 9 + 2 + 1 = 12.
    EXPECT_EQ(VisibleText("abcdefghi\xc3\xa9z", 10), "abcdefghi... (12 bytes)");
    // 256 bytes is the default limit, and a text of exactly that length is not cut.
    EXPECT_EQ(VisibleText(std::string(256, 'y')), std::string(256, 'y'));
    EXPECT_EQ(VisibleText(std::string(100000, 'y')).size(), 256 + std::string("... (100000 bytes)").size());
}

TEST(VisibleText, LinesKeepTheirBreaksAndNothingElse) {
    EXPECT_EQ(VisibleLines("one\ntwo\x1b[2J\r\n"), "one\ntwo\\x1b[2J\\r\n");
}

TEST(VisibleText, MessagesShowTheirOutsidePartsEscaped) {
    using tarnwell::MessageId;
    const auto m = tarnwell::MessageFor(MessageId::FileReadFailed, "a\x1b[31m.sts: No such file");
    EXPECT_EQ(m.detail, "a\\x1b[31m.sts: No such file");
    const auto w = tarnwell::MessageWith(MessageId::NoNetworkPrinter, "10.0.0.0/24\n");
    EXPECT_EQ(w.text, "No supported printer answered on 10.0.0.0/24\\n.");
    // The bound covers the whole detail, including the note about the cut.
    EXPECT_LT(tarnwell::MessageFor(MessageId::FileReadFailed, std::string(100000, 'p')).detail.size(), 1100u);
}

} // namespace
