/*
 * Pins down how hexadecimal command text and printer bytes turn into each other.
 * CommandTextToBytes reads leniently and gives bytes even for odd tokens, while ParseHexStrict
 * returns an empty optional and a reason with a position when it refuses. BytesToCommandText
 * writes the text form, and the editor's ready-made texts are in a form the lenient reader takes.
 */
#include "editor/CommandText.h"
#include "protocol/Conversations.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(CommandText, ConvertsAsTheEditorDoes) {
    struct Case {
        const char* text;
        Bytes bytes;
    };
    // White space and the backspace separate tokens, and a token is cut into pairs from the left,
    // so "123" gives 12 03 and not 01 23. Within a pair, reading stops at the first character that
    // is no digit: "1g" gives 01 and "-1" gives 00.
    const std::vector<Case> cases{
        {"1d 61 ff 0a", {0x1D, 0x61, 0xFF, 0x0A}},
        {"1D61FF0A", {0x1D, 0x61, 0xFF, 0x0A}},
        {"1d\r\n61", {0x1D, 0x61}},
        {"1b 40 ", {0x1B, 0x40}},
        {"1 2 3", {0x01, 0x02, 0x03}},
        {"123", {0x12, 0x03}},
        {"1b4", {0x1B, 0x04}},
        {"1g", {0x01}},
        {" \t\r\n\b", {}},
        {"", {}},
        {"\b1b\t40", {0x1B, 0x40}},
        {"zz 41", {0x00, 0x41}}, // a token without a leading digit gives 00
        {"-1", {0x00}},
        {"1c 70 7 00 ", {0x1C, 0x70, 0x07, 0x00}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandTextToBytes(c.text), c.bytes) << '"' << c.text << '"';
}

// The command line's strict reading: pairs of digits, "0x" or "\x" before a byte of one or two
// digits, white space and commas between; anything else is refused with its position (from 1) and
// the character, shown as itself when printable and as its byte otherwise.
TEST(CommandText, HexadecimalTextIsReadStrictly) {
    struct Case {
        // A std::string, not a const char* as above, because one case holds a zero byte in its
        // middle and a C string would end there.
        std::string text;
        Bytes bytes;       // empty: refused
        const char* error; // what the refusal says
    };
    // Positions count the characters left after C++ has resolved the escapes: "\\x123" is five
    // characters, and its '3' is the fifth. A prefix with nothing after it is reported where the
    // prefix starts ("1b 0x" at 4), but one followed by a wrong character is reported at that
    // character ("0xg1" at 3).
    const std::vector<Case> cases{
        {"1b 40", {0x1B, 0x40}, ""},
        {"1b40", {0x1B, 0x40}, ""},
        {"1B400a", {0x1B, 0x40, 0x0A}, ""},
        {"0x1b,0x40", {0x1B, 0x40}, ""},
        {"0X1B , 0x4", {0x1B, 0x04}, ""},
        {"\\x1b\\x40", {0x1B, 0x40}, ""},
        {"\\x0", {0x00}, ""},
        {" \t\r\n1b,,\n40\n", {0x1B, 0x40}, ""},
        {"00 ff 7F", {0x00, 0xFF, 0x7F}, ""},
        {"0x1b40", {}, "position 5: '4' makes the number longer than one byte"},
        {"\\x123", {}, "position 5: '3' makes the number longer than one byte"},
        {"1b4", {}, "position 3: '4' is left over: the digits of a byte come in pairs"},
        {"1b 4 40", {}, "position 4: '4' is left over: the digits of a byte come in pairs"},
        {"zz", {}, "position 1: 'z' is not a hexadecimal digit"},
        {"1b 40 # x", {}, "position 7: '#' is not a hexadecimal digit"},
        {"1bg0", {}, "position 3: 'g' is not a hexadecimal digit"},
        {"0xg1", {}, "position 3: 'g' is not a hexadecimal digit"},
        {"1b 0x", {}, "position 4: '0' is not followed by a hexadecimal digit"},
        {"\\x", {}, "position 1: '\\' is not followed by a hexadecimal digit"},
        {"\\X1b", {}, "position 1: '\\' is not a hexadecimal digit"},
        {"-1b", {}, "position 1: '-' is not a hexadecimal digit"},
        {"1b\b40", {}, "position 3: byte 08 is not a hexadecimal digit"},
        {std::string{'1', 'b', '\0', '4', '0'}, {}, "position 3: byte 00 is not a hexadecimal digit"},
        {"1b \xc3\xa9", {}, "position 4: byte c3 is not a hexadecimal digit"},
        {"", {}, "there are no bytes in the text"},
        {" ,\n", {}, "there are no bytes in the text"},
    };
    for (const Case& c : cases) {
        // The marker shows whether the parser wrote to the string: a refusal must replace it, and
        // a success must leave it alone.
        std::string error = "unchanged";
        const auto bytes = ParseHexStrict(c.text, &error);
        if (c.bytes.empty()) {
            EXPECT_FALSE(bytes) << '"' << c.text << '"';
            EXPECT_EQ(error, c.error) << '"' << c.text << '"';
        } else {
            // ASSERT ends the test on failure, since the next check dereferences the optional.
            ASSERT_TRUE(bytes) << '"' << c.text << "\": " << error;
            EXPECT_EQ(*bytes, c.bytes) << '"' << c.text << '"';
            EXPECT_EQ(error, "unchanged") << '"' << c.text << '"';
        }
    }
    // Without a place for the error the answer is the same.
    EXPECT_FALSE(ParseHexStrict("1b4"));
    EXPECT_EQ(ParseHexStrict("1b 40"), std::optional<Bytes>(Bytes{0x1B, 0x40}));
}

TEST(CommandText, BytesBecomeTwoLowercaseDigitsAndASpaceEach) {
    // The last byte has its space as well, so texts can be joined without two bytes running
    // together.
    EXPECT_EQ(BytesToCommandText({0x1B, 0x40, 0x0A}), "1b 40 0a ");
    EXPECT_EQ(BytesToCommandText({}), "");
    EXPECT_EQ(CommandTextToBytes(BytesToCommandText({0x00, 0xFF, 0x7F})), (Bytes{0x00, 0xFF, 0x7F}));
}

TEST(CommandText, OneClickTextsAndPickers) {
    EXPECT_EQ(EditorCommandText(EditorCommand::FontA), "1b 21 00 ");
    EXPECT_EQ(EditorCommandText(EditorCommand::FontB), "1b 21 01 ");
    EXPECT_EQ(EditorCommandText(EditorCommand::BoldOn), "1b 45 01 ");
    EXPECT_EQ(EditorCommandText(EditorCommand::BoldOff), "1b 45 00 ");
    EXPECT_EQ(EditorCommandText(EditorCommand::UnderlineOn), "1b 2d 01 ");
    EXPECT_EQ(EditorCommandText(EditorCommand::UnderlineOff), "1b 2d 00 ");
    EXPECT_EQ(EditorCommandText(EditorCommand::LeftAlignment), "1b 61 00 ");
    EXPECT_EQ(EditorCommandText(EditorCommand::CenterAlignment), "1b 61 01 ");
    EXPECT_EQ(EditorCommandText(EditorCommand::RightAlignment), "1b 61 02 ");
    // Starts with the same 0a that Feed sends by itself.
    EXPECT_EQ(EditorCommandText(EditorCommand::PaperCut), "0a 1d 56 42 00 ");
    EXPECT_EQ(EditorCommandText(EditorCommand::Feed), "0a ");
    EXPECT_EQ(EditorCommandText(EditorCommand::OpenDrawer1), "1b 70 00 19 ff ");
    EXPECT_EQ(EditorCommandText(EditorCommand::OpenDrawer2), "1b 70 01 19 ff ");

    EXPECT_EQ(LineSpacingText(false, 0), "1b 33 00 ");
    // 15 and 16 lie on either side of the step from a padded digit to two digits: 0f, then 10.
    EXPECT_EQ(LineSpacingText(false, 15), "1b 33 0f ");
    EXPECT_EQ(LineSpacingText(false, 16), "1b 33 10 ");
    EXPECT_EQ(LineSpacingText(false, 255), "1b 33 ff ");
    // With the first argument true the number has no place in the command, so 40 leaves no trace.
    EXPECT_EQ(LineSpacingText(true, 40), "1b 32 ");
    EXPECT_EQ(PrintNvImageText("01"), "1c 70 01 00 ");
    // The number's text goes in as given, without padding; the lenient reader takes the lone 7 as
    // the byte 07.
    EXPECT_EQ(PrintNvImageText("7"), "1c 70 7 00 ");
    EXPECT_EQ(TestPrintString().size(), 52u);
}

// An entry's index is not its code. Entries 0 to 5 have the hexadecimal codes 00 to 05, entries 6
// to 9 have 10 to 13, and entries 10 to 29 have 15 to 28, so entry 15 gets 15 + 5 = 1a.
TEST(CodepagePicker, ThirtyEntriesWithTheirCodes) {
    const auto& e = CodepagePickerEntries();
    ASSERT_EQ(e.size(), 30u);
    EXPECT_EQ(SelectCodepageText(0), "1b 74 00 ");
    EXPECT_EQ(e[6].name, "WPC1252 (Lantin 1)");
    EXPECT_EQ(SelectCodepageText(6), "1b 74 10 ");
    EXPECT_EQ(SelectCodepageText(15), "1b 74 1a ");
    EXPECT_EQ(e[28].name, "Thai16");
    EXPECT_EQ(SelectCodepageText(29), "1b 74 28 ");
    // One past the last entry gives an empty text, not a command without its code.
    EXPECT_EQ(SelectCodepageText(30), "");
    // The codes run 00..05, 10..13 and 15..28: no entry has the code 14.
    for (const auto& entry : e)
        EXPECT_NE(entry.code, "14 ");
}

} // namespace
} // namespace tarnwell
