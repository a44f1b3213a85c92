#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantor {

// Where a text that should be one JSON document goes wrong: line and column counted from 1, the
// column in characters, and the reader's message.
struct JsonTextError {
    std::size_t line = 1;
    std::size_t column = 1;
    std::string message;
};

// Checks a text (a request body the user typed) by the rules of the core's JSON reader; nothing
// when it is one JSON document, else where and why it is not.
std::optional<JsonTextError> checkJsonText(std::string_view text);

// The text laid out for reading (two spaces per level, one member or element per line) with
// every string and number exactly as written; nothing when it is not one JSON document.
std::optional<std::string> prettyPrintJsonText(std::string_view text);

// Line and column (from 1; the column in characters) of a byte offset in a UTF-8 text.
JsonTextError textPosition(std::string_view text, std::size_t offset);

}  // namespace vantor
