#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/JsonValue.h"

namespace vantor {

// Where streamed JSON text goes (a file, a zip entry). Receives the text in large pieces.
class JsonSink {
public:
    virtual ~JsonSink() = default;
    // Returns false when the text could not be taken; writing stops then.
    virtual bool write(const char* data, std::size_t size) = 0;
};

// Compact JSON text: no white space, members in order, numbers exactly as their kept text.
// Nothing when a string or key is not valid UTF-8 or a number's text is not a JSON number.
std::optional<std::string> toJsonText(const JsonValue& value);

// The same text streamed into sink in chunks of up to 64 KiB, without building it whole first.
// False when the sink fails or the value cannot be written (as for toJsonText).
bool writeJson(const JsonValue& value, JsonSink& sink);

// Indented text for people (2 spaces, one member or element per line). Invalid UTF-8 shows as
// U+FFFD and a number whose text is not a JSON number is shown as a string; empty only when
// memory runs out.
std::string toPrettyJson(const JsonValue& value);

// Whether text is valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text) noexcept;
// Length of the longest valid UTF-8 start of text (where the first bad sequence begins).
std::size_t validUtf8Length(std::string_view text) noexcept;

}  // namespace vantor
