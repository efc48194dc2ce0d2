#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwell {

struct JsonMember;

// One value of a JSON document. Objects keep their members in the order written.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text; // a string's value; a number as it was written
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;
    size_t line = 1, column = 1; // where the value starts, for messages

    // The member called `name`, or null.
    const JsonValue* Find(std::string_view name) const;
};

struct JsonMember {
    std::string first; // the name
    JsonValue second;
};

struct JsonError {
    size_t line = 0, column = 0;
    std::string what;
    // "line 3, column 14: a comma is missing between two members"
    std::string Text() const;
};

// Documents nested deeper than this are refused rather than read with an ever deeper stack.
inline constexpr int kJsonMaxDepth = 64;

// Reads one JSON document strictly: no comments, no trailing commas, no single quotes, no
// duplicate member names, no control characters or bad escapes or broken UTF-8 in strings,
// nothing but white space after the value. A UTF-8 byte order mark at the start is skipped.
// Nothing on failure, with where and why in `error`.
std::optional<JsonValue> ParseJson(std::string_view text, JsonError* error = nullptr);

// A JSON string literal for `text`, quotes included.
std::string JsonQuote(std::string_view text);

// "an object", "a string", ...: what a value is, as a message says it.
const char* JsonKindText(JsonValue::Kind kind);

} // namespace tarnwell
