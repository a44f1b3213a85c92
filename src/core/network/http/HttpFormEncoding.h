#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor {

// The Content-Type of a form body made of values only.
inline constexpr std::string_view kFormUrlEncodedContentType = "application/x-www-form-urlencoded; charset=utf-8";
// The Content-Type of a form body with file parts; curl adds the boundary.
inline constexpr std::string_view kMultipartContentType = "multipart/form-data; charset=utf-8";

// Percent-encodes a form key or value as UTF-8 bytes: everything but ASCII letters, digits,
// "-", "_" and "." becomes "%XX" (upper-case hex), so a space is "%20", never "+".
std::string percentEncodeFormComponent(std::string_view text);

// key=value pairs joined by "&" in the given order, each side percent-encoded.
std::string formUrlEncodedBody(const std::vector<std::pair<std::string, std::string>>& values);

// The content type of a file part, guessed from the file name's extension (case-insensitive);
// "application/octet-stream" when the extension is unknown or missing.
std::string_view guessContentType(std::string_view fileName);

}  // namespace vantor
