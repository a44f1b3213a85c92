#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantor {

// UTF-16 text with a byte order mark (either order) to UTF-8; nothing without a mark, for an
// odd length or for unpaired surrogates.
std::optional<std::string> utf16WithBomToUtf8(std::string_view bytes);

// UTF-8 to UTF-16LE with a byte order mark; nothing for invalid UTF-8.
std::optional<std::string> utf8ToUtf16WithBom(std::string_view text);

}  // namespace vantor
