#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/JsonValue.h"

namespace vantor {

// Bytes the reader may read past the end of the text. A caller that keeps this much spare
// capacity behind its buffer saves the reader a copy of the whole text.
inline constexpr std::size_t kJsonReadPadding = 64;

// Why a text was not read.
struct JsonReadError {
    std::string message;
    // Memory ran out while reading (the parser's buffers, or the values being built): nothing
    // is known about the text, which may well be JSON.
    bool outOfMemory = false;
};

// Reads one JSON document strictly: the whole text is one object or one array with nothing but
// white space after it; numbers, strings and escapes follow the JSON grammar exactly; the text is
// valid UTF-8 without NUL bytes; nesting is at most 512 levels. Members keep their text order; a
// repeated key keeps its last value at the place of its first occurrence. Numbers keep their
// text. On failure returns nothing, logs one line and fills *error when given; never throws.
//
// This form copies the text into a padded buffer of the thread when it is large.
std::optional<JsonValue> parseJson(std::string_view text, std::string* error = nullptr);

// Same, but reads the string in place: when its spare capacity is below kJsonReadPadding it is
// reserved first (which may move the characters; the content is unchanged).
std::optional<JsonValue> parseJson(std::string& text, std::string* error = nullptr);
// Same, telling a text that is not JSON from one there was no memory to read.
std::optional<JsonValue> parseJson(std::string& text, JsonReadError& error);

// Same, for a buffer the caller guarantees to be followed by kJsonReadPadding readable bytes.
std::optional<JsonValue> parseJsonPadded(std::string_view text, std::string* error = nullptr);

// The same document with every array holding one element that stands for all of its elements
// (their fold, see JsonMerger in json/JsonMerge.h), or none when it was empty: the text is read
// and checked whole by the rules above, and folded while it is read, without building its
// values. For a sample whose arrays stand for the shape of their elements (Bean generation), at
// a fraction of the memory.
std::optional<JsonValue> parseJsonMergedElements(std::string& text, std::string* error = nullptr);
std::optional<JsonValue> parseJsonMergedElements(std::string& text, JsonReadError& error);

// Whether text is one JSON document by exactly the rules above, without building anything.
// `capacity` is the number of readable bytes at text.data(); with kJsonReadPadding bytes or more
// behind the text it is read in place, otherwise a padded copy is read. A failure is logged and
// described in *error like a failed parse.
bool isJsonDocument(std::string_view text, std::size_t capacity, std::string* error = nullptr);
// Same, telling a text that is not JSON from one there was no memory to check.
bool isJsonDocument(std::string_view text, std::size_t capacity, JsonReadError& error);
inline bool isJsonDocument(std::string_view text, std::string* error = nullptr)
{
    return isJsonDocument(text, text.size(), error);
}

// What the user is told when a text could not be read for lack of memory: "Not enough memory to
// read the response of N MB" (`what` is "response" or what else was read; N in MiB, at least 1).
std::string notEnoughMemoryText(std::uint64_t bytes, std::string_view what = "response");

// Whether text is exactly one JSON number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumberText(std::string_view text) noexcept;

}  // namespace vantor
