#pragma once

#include <string>
#include <string_view>

namespace vantor {

// The charset parameter of a Content-Type value ("text/html; charset=\"ISO-8859-1\"" gives
// "iso-8859-1"): unquoted and lower-cased; empty when there is none.
std::string charsetOfContentType(std::string_view contentType);

// The charset a body is read in: the one the Content-Type names; otherwise UTF-8 for JSON media
// types (application/json, anything +json), which are UTF-8 by definition, and ISO-8859-1 for
// everything else.
std::string bodyCharsetOfContentType(std::string_view contentType);

// Whether a charset name (any case) is one of UTF-8's.
bool isUtf8Charset(std::string_view charset);

// Decodes a body in the named charset into UTF-8. Handled directly: UTF-8, ISO-8859-1 (also
// when the name is empty or unknown), US-ASCII, windows-1252 and UTF-16 (LE, BE, or by byte
// order mark, big-endian without one); other names go through iconv. Bytes that are not valid
// in the charset become U+FFFD, so the result is always valid UTF-8.
std::string decodeTextToUtf8(std::string bytes, std::string_view charset);

// Replaces each maximal invalid subsequence by U+FFFD; a valid text comes back unchanged.
std::string repairUtf8(std::string text);

}  // namespace vantor
