#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantor {

// Base64 of RFC 4648 with the standard alphabet and '=' padding.
std::string base64Encode(std::string_view bytes);

// Decodes strictly: the length must be a multiple of four, only alphabet characters may appear
// (no white space or line breaks), '=' only as the last one or two characters, and the unused
// bits before the padding must be zero, so every accepted text is the one base64Encode writes.
// Anything else gives nothing.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace vantor
