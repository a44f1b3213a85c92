#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/JsonValue.h"

// Reading the dictionary forms of the workspace. Files come from other people, so every key
// may be missing, null or of the wrong kind; these helpers turn whatever is there into the
// value the model wants and never fail.

namespace vantor {

// The text form of a value: a string itself, a number its decimal text, true/false "1"/"0",
// null "", an array or object its compact JSON text.
std::string textOf(const JsonValue& value);

// The text of dict[key] when present and not null, else "".
std::string dictText(const JsonValue& dict, std::string_view key);
// The same as a shared text: a string held shared in the dictionary is taken without a copy.
SharedText dictSharedText(const JsonValue& dict, std::string_view key);
// The text of dict[key] when present and not null, else nothing.
std::optional<std::string> dictOptText(const JsonValue& dict, std::string_view key);

// Integer value with the leniency of a text's integer reading: leading blanks, an optional
// sign, then digits up to the first other character ("12abc" is 12, "1.9" is 1, "x" is 0);
// numbers are truncated, true is 1, anything else 0. Out-of-range values saturate.
long long integerValueOf(const JsonValue& value);
long long integerValueOf(std::string_view text);
long long dictInteger(const JsonValue& dict, std::string_view key);

// The array under key, or null when the key holds anything else.
const JsonValue* dictArray(const JsonValue& dict, std::string_view key);
// The object under key, or null when the key holds anything else.
const JsonValue* dictObject(const JsonValue& dict, std::string_view key);

}  // namespace vantor
