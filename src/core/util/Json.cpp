/*
 * Parses JSON strictly into a tree of JsonValue and writes texts back as quoted JSON strings.
 * ParseJson runs a Reader once over the text: Value looks at the first character and passes on to
 * Object, Array, String or Number, and the first two call Value again for what they hold. They
 * share one position, pos_, which moves forward as text is accepted, and one error_. The first
 * fault ends the parse, as each method returns false up to Document, which then hands out the
 * error with its line and column. JsonQuote shares the UTF-8 check with the Reader.
 */
#include "util/Json.h"

#include <charconv>
#include <cstdio>
#include <tuple>

namespace tarnwell {
namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t Utf8Length(std::string_view text, size_t at) {
    // `at` must lie inside the text. An ASCII byte also gives 0, so callers ask only about bytes
    // from 0x80 up.
    const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = b(at);
    size_t n = 0;
    uint32_t cp = 0, min = 0;
    // The first byte tells how many bytes follow (n), its share of the character's number (cp) and
    // the least number that needs this length (min). For C3 A9, n is 1 and cp starts as 3; the
    // loop makes it 3 * 64 + 0x29 = 0xE9, and the result is 2.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        n = 1, cp = b0 & 0x1F, min = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        n = 2, cp = b0 & 0x0F, min = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        n = 3, cp = b0 & 0x07, min = 0x10000;
    else
        return 0;
    // at + n is the index of the last byte needed, so a sequence cut off by the end of the text is
    // refused before it is read.
    if (at + n >= text.size()) return 0;
    for (size_t i = 1; i <= n; ++i) {
        if ((b(at + i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(at + i) & 0x3F);
    }
    // The first byte alone can't rule these out: E0 80 80 gives 0, below its min of 0x800; ED A0
    // 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n + 1;
}

// Reads one document and is then used up, since position and error are not reset. Unless noted, a
// method that succeeds leaves pos_ just behind what it read, and one that fails has filled error_.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document(JsonError* error) {
        // A byte order mark is skipped, and the line is taken to start behind it, so that the
        // first character is still column 1.
        if (text_.starts_with("\xEF\xBB\xBF")) pos_ = lineStart_ = 3;
        SkipSpace();
        JsonValue value;
        if (Value(value, 0)) {
            SkipSpace();
            if (pos_ == text_.size()) return value;
            Fail(pos_ < text_.size() && (text_[pos_] == ',' || text_[pos_] == '{' || text_[pos_] == '[')
                     ? "there is more after the end of the document (one value at the top)"
                     : "there is more after the end of the document");
        }
        // Written only on failure; after a success the caller's error stays as it was.
        if (error) *error = error_;
        return std::nullopt;
    }

  private:
    // Records the fault at the current pos_, so a caller that wants to point elsewhere moves pos_
    // first. Columns count bytes from 1, not characters. Returning false lets callers write
    // `return Fail(...)`.
    bool Fail(std::string what) {
        if (error_.what.empty()) error_ = {line_, pos_ - lineStart_ + 1, std::move(what)};
        return false;
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    // The end reads as '\0', so looking ahead needs no bounds check. A zero byte in the text looks
    // the same, which is why the messages about the end ask AtEnd.
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

    // White space is the only place where a line can end outside a string.
    void SkipSpace() {
        while (!AtEnd()) {
            const char c = text_[pos_];
            // Only '\n' starts a new line. The '\r' of a Windows line end is skipped as a blank,
            // so "\r\n" counts once.
            if (c == '\n') {
                ++line_;
                lineStart_ = pos_ + 1;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                return;
            }
            ++pos_;
        }
    }

    // Keeps messages printable: a letter appears as 'x', a line feed as byte 0x0A.
    std::string Shown(char c) const {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) return std::string("'") + c + "'";
        char buf[16];
        std::snprintf(buf, sizeof buf, "byte 0x%02X", u);
        return buf;
    }

    // Expects white space to be skipped already. `depth` is the number of objects and arrays
    // around this value; the place is noted first, so that later complaints about the value can
    // point to its start.
    bool Value(JsonValue& v, int depth) {
        v.line = line_;
        v.column = pos_ - lineStart_ + 1;
        if (AtEnd()) return Fail("the document ends where a value should be");
        const char c = Peek();
        if (c == '{' || c == '[') {
            // Bounds the recursion, so that a text of endless brackets can't exhaust the stack. If
            // the limit were 3, the brackets of [[[1]]] would be met at depths 0, 1 and 2 and
            // pass, and a fourth would be refused. Plain values are not limited.
            if (depth >= kJsonMaxDepth)
                return Fail("values are nested more than " + std::to_string(kJsonMaxDepth) + " deep");
            return c == '{' ? Object(v, depth + 1) : Array(v, depth + 1);
        }
        if (c == '"') {
            v.kind = JsonValue::Kind::String;
            return String(v.text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return Number(v);
        for (const auto& [word, kind, value] : {std::tuple{"true", JsonValue::Kind::Bool, true},
                                                std::tuple{"false", JsonValue::Kind::Bool, false},
                                                std::tuple{"null", JsonValue::Kind::Null, false}}) {
            // Only the start is compared: "truex" is read as true, and the caller then complains
            // about the 'x'.
            if (text_.substr(pos_).starts_with(word)) {
                v.kind = kind;
                v.boolean = value;
                pos_ += std::string_view(word).size();
                return true;
            }
        }
        if (c == '\'') return Fail("strings are written in double quotes (\"), not single ones");
        if (c == '/') return Fail("JSON has no comments");
        if (c == '}' || c == ']') return Fail("a value is missing before " + Shown(c));
        return Fail(Shown(c) + " cannot start a value (a text goes in double quotes)");
    }

    // Called with pos_ on the '{'. `depth` already includes this object and goes to its members
    // unchanged.
    bool Object(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::Object;
        ++pos_; // {
        SkipSpace();
        if (Peek() == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            if (Peek() != '"') {
                // The empty object has returned above, so a '}' here can only follow a comma.
                if (Peek() == '}') return Fail("a comma may not come after the last member");
                if (AtEnd()) return Fail("the document ends inside an object");
                return Fail("a member name in double quotes is expected, not " + Shown(Peek()));
            }
            // Kept because String moves pos_ past the name, and a duplicate is to be reported
            // where the name begins.
            const size_t nameLine = line_, nameColumn = pos_ - lineStart_ + 1;
            std::string name;
            if (!String(name)) return false;
            for (const auto& m : v.members)
                if (m.first == name) {
                    error_ = {nameLine, nameColumn, "the member \"" + name + "\" appears twice"};
                    return false;
                }
            SkipSpace();
            if (Peek() != ':') return Fail("a colon is expected after the member name \"" + name + "\"");
            ++pos_;
            SkipSpace();
            JsonValue member;
            if (!Value(member, depth)) return false;
            // Members keep the order of the document.
            v.members.push_back({std::move(name), std::move(member)});
            SkipSpace();
            if (Peek() == ',') {
                ++pos_;
                SkipSpace();
                continue;
            }
            if (Peek() == '}') {
                ++pos_;
                return true;
            }
            if (AtEnd()) return Fail("the document ends inside an object (a '}' is missing)");
            return Fail("a comma or '}' is expected after a member, not " + Shown(Peek()));
        }
    }

    bool Array(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::Array;
        ++pos_; // [
        SkipSpace();
        if (Peek() == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            // As in Object, a ']' here can only follow a comma. A text that ends after the comma
            // is reported by Value.
            if (Peek() == ']') return Fail("a comma may not come after the last item");
            JsonValue item;
            if (!Value(item, depth)) return false;
            v.items.push_back(std::move(item));
            SkipSpace();
            if (Peek() == ',') {
                ++pos_;
                SkipSpace();
                continue;
            }
            if (Peek() == ']') {
                ++pos_;
                return true;
            }
            if (AtEnd()) return Fail("the document ends inside an array (a ']' is missing)");
            return Fail("a comma or ']' is expected after an item, not " + Shown(Peek()));
        }
    }

    // Called on a '-' or a digit. The JSON grammar is checked by hand before the conversion,
    // because from_chars is laxer: it would take "01", "1." or "inf".
    bool Number(JsonValue& v) {
        const size_t start = pos_;
        auto digits = [&] {
            const size_t from = pos_;
            while (!AtEnd() && Peek() >= '0' && Peek() <= '9')
                ++pos_;
            return pos_ - from;
        };
        if (Peek() == '-') ++pos_;
        // A leading 0 stands alone: "0.5" and "-0" pass, "012" does not.
        if (Peek() == '0') {
            ++pos_;
            if (Peek() >= '0' && Peek() <= '9')
                return Fail("a number may not start with 0 followed by digits");
        } else if (digits() == 0) {
            return Fail("a digit is expected after '-'");
        }
        if (Peek() == '.') {
            ++pos_;
            if (digits() == 0) return Fail("a digit is expected after the decimal point");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-') ++pos_;
            if (digits() == 0) return Fail("a digit is expected in the exponent");
        }
        v.kind = JsonValue::Kind::Number;
        // The spelling is kept beside the converted number, so digits lost in the conversion can
        // still be had from the text.
        v.text = std::string(text_.substr(start, pos_ - start));
        const auto [end, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), v.number);
        if (ec == std::errc::result_out_of_range) {
            // Goes back so that the error points to the first character of a number such as
            // 1e99999, not behind it.
            pos_ = start;
            return Fail("the number " + v.text + " is out of range");
        }
        (void)end;
        return true;
    }

    // Appends cp as one to four bytes: the first holds the length mark and the top bits, the rest
    // six bits each. 0x20AC becomes E2 82 AC. Surrogates are not checked here; Escape has to sort
    // them out first.
    static void PutUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Reads exactly four digits, most significant first: "00e9" gives 14 * 16 + 9 = 233. On a bad
    // digit, or at the end of the text, pos_ stays there for the error.
    bool Hex4(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i, ++pos_) {
            const char c = Peek();
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0) return Fail("\\u needs four hexadecimal digits");
            value = value * 16 + static_cast<uint32_t>(d);
        }
        return true;
    }

    bool Escape(std::string& out) {
        ++pos_; // the backslash
        const char c = Peek();
        switch (c) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            ++pos_;
            // Remembered so that errors about a pair point to the digits of its first half, and
            // can quote them.
            const size_t at = pos_;
            uint32_t cp = 0;
            if (!Hex4(cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF) {
                pos_ = at;
                return Fail("\\u" + std::string(text_.substr(at, 4)) +
                            " is the second half of a pair without the first");
            }
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (!text_.substr(pos_).starts_with("\\u")) {
                    pos_ = at;
                    return Fail("\\u" + std::string(text_.substr(at, 4)) +
                                " must be followed by the second half of its pair");
                }
                pos_ += 2;
                uint32_t low = 0;
                if (!Hex4(low)) return false;
                if (low < 0xDC00 || low > 0xDFFF) {
                    pos_ = at;
                    return Fail("\\u" + std::string(text_.substr(at, 4)) +
                                " must be followed by the second half of its pair");
                }
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            PutUtf8(out, cp);
            return true;
        }
        default:
            // Peek gives '\0' at the end, which lands here, so a backslash as the very last byte
            // is told apart from an unknown escape.
            if (AtEnd()) return Fail("the document ends inside a string");
            return Fail("\\" + std::string(1, c) +
                        " is no escape of JSON (\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\uXXXX)");
        }
        ++pos_;
        return true;
    }

    // One UTF-8 sequence, checked: no overlong forms, no surrogates, nothing past U+10FFFF.
    bool Utf8(std::string& out) {
        const size_t n = Utf8Length(text_, pos_);
        if (n == 0) return Fail("the text is not UTF-8 (" + Shown(text_[pos_]) + ")");
        out.append(text_.substr(pos_, n));
        pos_ += n;
        return true;
    }

    // Called with pos_ on the opening quote. Appends to `out` without clearing it, so callers pass
    // an empty string; after a failure it may hold part of the text.
    bool String(std::string& out) {
        ++pos_; // the opening quote
        for (;;) {
            if (AtEnd()) return Fail("the document ends inside a string (a '\"' is missing)");
            const auto c = static_cast<unsigned char>(Peek());
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c == '\\') {
                if (!Escape(out)) return false;
            } else if (c < 0x20) {
                // A raw line feed most often means a forgotten quote, so it gets its own message.
                // Refusing it here also keeps line_ right, since only SkipSpace counts lines.
                return Fail(c == '\n' ? "a string may not run over the end of a line (is a '\"' missing?)"
                                      : "a control character (" + Shown(static_cast<char>(c)) +
                                            ") must be written as an escape in a string");
            } else if (c >= 0x80) {
                if (!Utf8(out)) return false;
            } else {
                out += static_cast<char>(c);
                ++pos_;
            }
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    size_t line_ = 1;
    // Offset of the current line's first byte; columns are worked out from it when needed.
    size_t lineStart_ = 0;
    // An empty `what` means that nothing has failed yet.
    JsonError error_;
};

} // namespace

// Gives null when there is no such member. The pointer leads into this value's own list, so it
// holds only while the value lives and its members are not changed.
const JsonValue* JsonValue::Find(std::string_view name) const {
    for (const auto& m : members)
        if (m.first == name) return &m.second;
    return nullptr;
}

std::string JsonError::Text() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
}

// The text needs to live only during the call, as the values hold copies of their strings. `error`
// may be null.
std::optional<JsonValue> ParseJson(std::string_view text, JsonError* error) {
    return Reader(text).Document(error);
}

// Valid UTF-8 comes back unchanged when the result is parsed with ParseJson.
std::string JsonQuote(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            // Bytes that are not UTF-8 (a printer's own texts may hold any) are kept as the
            // characters of the same number, so that the document stays readable JSON.
            if (const size_t n = Utf8Length(text, i); n > 0) {
                out.append(text.substr(i, n));
                // One less than the length, because the loop adds the last step itself.
                i += n - 1;
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

// Words for use inside a sentence. The return after the switch answers for a number that is none
// of the named kinds.
const char* JsonKindText(JsonValue::Kind kind) {
    switch (kind) {
    case JsonValue::Kind::Null:
        return "null";
    case JsonValue::Kind::Bool:
        return "true or false";
    case JsonValue::Kind::Number:
        return "a number";
    case JsonValue::Kind::String:
        return "a text";
    case JsonValue::Kind::Array:
        return "a list";
    case JsonValue::Kind::Object:
        return "an object";
    }
    return "a value";
}

} // namespace tarnwell
