// The strict JSON reader: what it takes, what it refuses and where it says the fault is.

#include "util/Json.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

TEST(Json, ReadsEveryKindOfValue) {
    // Begins with a UTF-8 byte order mark and a space, both of which the reader must pass over,
    // and breaks the line before "b" so that positions on a second line can be checked.
    const auto v = ParseJson("\xEF\xBB\xBF {\"a\": [1, -2.5e3, 0, true, false, null],\n \"b\": {\"c\": "
                             "\"x\\u00e9\\ud83d\\ude00\\n\\\"\"}, "
                             "\"\": \"\\/\"}");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->kind, JsonValue::Kind::Object);
    ASSERT_EQ(v->members.size(), 3u);
    const JsonValue* a = v->Find("a");
    ASSERT_TRUE(a);
    ASSERT_EQ(a->items.size(), 6u);
    EXPECT_EQ(a->items[0].number, 1);
    EXPECT_EQ(a->items[1].number, -2500);
    // A number keeps its spelling beside its value: -2.5e3 is -2500 as a number and still "-2.5e3"
    // as text.
    EXPECT_EQ(a->items[1].text, "-2.5e3");
    EXPECT_TRUE(a->items[3].boolean);
    EXPECT_EQ(a->items[4].kind, JsonValue::Kind::Bool);
    EXPECT_FALSE(a->items[4].boolean);
    EXPECT_EQ(a->items[5].kind, JsonValue::Kind::Null);
    EXPECT_EQ(v->Find("b")->Find("c")->text, "x\xC3\xA9\xF0\x9F\x98\x80\n\"");
    // An empty member name is valid and can be looked up like another; the escape \/ stands for a
    // plain slash.
    EXPECT_EQ(v->Find("")->text, "/");
    // Where each value starts, for messages.
    EXPECT_EQ(v->Find("b")->line, 2u);
    EXPECT_EQ(v->Find("b")->column, 7u);
    // The space is column 1, the brace 2, the name with its quotes 3 to 5, the colon 6, the
    // bracket 8 and the 1 is 9, which puts the minus sign at 12.
    EXPECT_EQ(a->items[1].column, 12u); // counted after the byte order mark
}

TEST(Json, RefusesWhatIsNotStrictJson) {
    struct Case {
        const char* text;
        // Both count from 1. A document that ends too early is reported just past its last
        // character, so "abc without its closing quote gives column 5.
        size_t line, column;
        const char* says;
    };
    const std::vector<Case> cases{
        {"", 1, 1, "the document ends where a value should be"},
        {"  \n ", 2, 2, "the document ends where a value should be"},
        {"{\"a\": 1,}", 1, 9, "a comma may not come after the last member"},
        {"[1, 2,]", 1, 7, "a comma may not come after the last item"},
        {"{'a': 1}", 1, 2, "a member name in double quotes is expected, not '''"},
        {"{\"a\": 'x'}", 1, 7, "strings are written in double quotes"},
        {"{\"a\": 1 // note\n}", 1, 9, "a comma or '}' is expected after a member, not '/'"},
        {"// note\n{}", 1, 1, "JSON has no comments"},
        {"{\"a\" 1}", 1, 6, "a colon is expected after the member name \"a\""},
        {"{\"a\": 1, \"a\": 2}", 1, 10, "the member \"a\" appears twice"},
        {"{\"a\": 1} {}", 1, 10, "there is more after the end of the document"},
        {"{\"a\": 1", 1, 8, "the document ends inside an object"},
        {"[1 2]", 1, 4, "a comma or ']' is expected after an item, not '2'"},
        {"{\"a\": \"x\ny\"}", 1, 9, "a string may not run over the end of a line"},
        {"\"a\tb\"", 1, 3, "a control character (byte 0x09) must be written as an escape"},
        {"\"\\x41\"", 1, 3, "\\x is no escape of JSON"},
        {"\"\\u12G4\"", 1, 6, "\\u needs four hexadecimal digits"},
        {"\"\\ud83d\"", 1, 4, "must be followed by the second half of its pair"},
        {"\"\\ude00\"", 1, 4, "is the second half of a pair without the first"},
        {"\"\xC3\"", 1, 2, "the text is not UTF-8"},
        {"\"\xC0\xAF\"", 1, 2, "the text is not UTF-8"},         // an overlong "/"
        {"\"\xED\xA0\x80\"", 1, 2, "the text is not UTF-8"},     // an encoded surrogate
        {"\"\xF4\x90\x80\x80\"", 1, 2, "the text is not UTF-8"}, // past U+10FFFF
        {"\"abc", 1, 5, "the document ends inside a string"},
        {"01", 1, 2, "a number may not start with 0 followed by digits"},
        {"-", 1, 2, "a digit is expected after '-'"},
        {"1.", 1, 3, "a digit is expected after the decimal point"},
        {"1e+", 1, 4, "a digit is expected in the exponent"},
        {"1e999", 1, 1, "the number 1e999 is out of range"},
        {"+1", 1, 1, "'+' cannot start a value"},
        {"tru", 1, 1, "'t' cannot start a value"},
        {"True", 1, 1, "'T' cannot start a value"},
        {"NaN", 1, 1, "'N' cannot start a value"},
        {"{\"a\": }", 1, 7, "a value is missing before '}'"},
        {"\x01", 1, 1, "byte 0x01 cannot start a value"},
    };
    for (const Case& c : cases) {
        JsonError error;
        EXPECT_FALSE(ParseJson(c.text, &error)) << c.text;
        // Looked for as a part of the message, because some cases give only its tail, such as the
        // two on halves of a surrogate pair.
        EXPECT_NE(error.what.find(c.says), std::string::npos) << c.text << ": " << error.what;
        EXPECT_EQ(error.line, c.line) << c.text << ": " << error.Text();
        EXPECT_EQ(error.column, c.column) << c.text << ": " << error.Text();
    }
}

// A document nested without end is refused at a fixed depth instead of overflowing the stack.
TEST(Json, DeepNestingIsRefusedNotFollowed) {
    JsonError error;
    // No bracket is ever closed, so the depth must be noticed on the way in, before the reader
    // gets to the missing end.
    EXPECT_FALSE(ParseJson(std::string(100000, '['), &error));
    EXPECT_NE(error.what.find("nested more than 64 deep"), std::string::npos) << error.what;
    // Checks both sides of the limit: kJsonMaxDepth nested arrays are accepted, and one more pair
    // around them is refused.
    const std::string deepest = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
    EXPECT_TRUE(ParseJson(deepest));
    const std::string tooDeep = "[" + deepest + "]";
    EXPECT_FALSE(ParseJson(tooDeep));
}

// What JsonQuote writes, the reader reads back as it was; bytes that are not UTF-8 become the
// characters of the same number.
TEST(Json, QuotedTextReadsBack) {
    // The text with the zero byte is built with its length of 5; from a plain literal the string
    // would end after "nul".
    const std::vector<std::string> texts{"",
                                         "plain",
                                         "a \"quote\" and a \\",
                                         "tab\tnew\nline\rcr",
                                         std::string("nul\0x", 5),
                                         "\x7F",
                                         "caf\xC3\xA9 \xF0\x9F\x98\x80"};
    for (const std::string& t : texts) {
        const auto v = ParseJson(JsonQuote(t));
        ASSERT_TRUE(v) << JsonQuote(t);
        EXPECT_EQ(v->text, t);
    }
    // A lone E9 is not UTF-8, so it is taken as character U+00E9 and comes back as C3 A9. The
    // valid C3 A9 in the list above must stay as it is and not be converted a second time.
    const auto latin = ParseJson(JsonQuote("V1.0\xE9"));
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->text, "V1.0\xC3\xA9");
}

} // namespace
} // namespace tarnwell
