#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/JsonValue.h"

namespace vantor {

// Why a YAML text was not read: what is wrong and its line (1-based, 0 when unknown).
struct YamlReadError {
    std::string message;
    std::size_t line = 0;
};

// How much a YAML text may make. Aliases copy what their anchor holds, so a small text can ask
// for billions of values; reading stops with an error once the values made pass `maxNodes`, or
// the nesting passes `maxDepth`, aliases counted as what they expand to.
struct YamlLimits {
    std::size_t maxNodes = std::size_t{4} << 20;
    std::size_t maxDepth = 512;
};

// Reads the one YAML document of a text into a JSON value. Plain scalars are typed by the YAML
// 1.2 core schema (null, true/false, integers in decimal, 0o octal and 0x hex, floats); quoted
// and block scalars, and scalars tagged !!str, stay strings; numbers are kept as JSON number text
// (".inf" and ".nan", which JSON has no number for, stay strings). Mapping keys are the text of
// their scalar; a repeated key keeps its last value at the place of its first; "<<" merges the
// members of the mapping (or mappings) it names. Anchors and aliases are expanded within the
// limits. A text with no document, more than one document or a key that is not a scalar is
// refused.
std::optional<JsonValue> parseYaml(std::string_view text, YamlReadError& error, const YamlLimits& limits = {});

// A text as JSON when it starts (after white space) with "{" or "[", else as YAML. A large JSON
// text is streamed through the YAML reader first (the same value, in a fraction of the memory),
// falling back on the JSON reader; a JSON error's offset is turned into its line.
std::optional<JsonValue> parseJsonOrYaml(std::string_view text, YamlReadError& error, const YamlLimits& limits = {});

}  // namespace vantor
