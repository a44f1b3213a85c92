/*
 * Turns key/value pairs into a URL-encoded form body and picks a media type from a file name's
 * extension. The body builder passes each key and value through the percent-encoder, so the only
 * raw '=' and '&' in its output are the separators it adds itself. The type lookup is independent
 * of that path: it isolates and lowercases the extension, then binary-searches a table fixed at
 * compile time. Nothing here keeps mutable state, so calls need no particular order.
 */
#include "network/http/HttpFormEncoding.h"

#include <algorithm>
#include <array>

namespace vantor {

namespace {

// Spelled out as ASCII ranges rather than isalnum, so the answer doesn't vary with the locale and
// bytes of 0x80 and above are always escaped.
bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

struct TypeByExtension {
    std::string_view extension;
    std::string_view type;
};

// Sorted by extension for the binary search below.
constexpr std::array kTypes{
    TypeByExtension{"7z", "application/x-7z-compressed"},
    TypeByExtension{"aac", "audio/aac"},
    TypeByExtension{"avi", "video/x-msvideo"},
    TypeByExtension{"bmp", "image/bmp"},
    TypeByExtension{"bz2", "application/x-bzip2"},
    TypeByExtension{"css", "text/css"},
    TypeByExtension{"csv", "text/csv"},
    TypeByExtension{"doc", "application/msword"},
    TypeByExtension{"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    TypeByExtension{"flac", "audio/flac"},
    TypeByExtension{"gif", "image/gif"},
    TypeByExtension{"gz", "application/gzip"},
    TypeByExtension{"heic", "image/heic"},
    TypeByExtension{"htm", "text/html"},
    TypeByExtension{"html", "text/html"},
    TypeByExtension{"ico", "image/vnd.microsoft.icon"},
    TypeByExtension{"jpeg", "image/jpeg"},
    TypeByExtension{"jpg", "image/jpeg"},
    TypeByExtension{"js", "text/javascript"},
    TypeByExtension{"json", "application/json"},
    TypeByExtension{"m4a", "audio/mp4"},
    TypeByExtension{"md", "text/markdown"},
    TypeByExtension{"mov", "video/quicktime"},
    TypeByExtension{"mp3", "audio/mpeg"},
    TypeByExtension{"mp4", "video/mp4"},
    TypeByExtension{"mpeg", "video/mpeg"},
    TypeByExtension{"ogg", "audio/ogg"},
    TypeByExtension{"pdf", "application/pdf"},
    TypeByExtension{"plist", "application/x-plist"},
    TypeByExtension{"png", "image/png"},
    TypeByExtension{"ppt", "application/vnd.ms-powerpoint"},
    TypeByExtension{"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    TypeByExtension{"rtf", "application/rtf"},
    TypeByExtension{"svg", "image/svg+xml"},
    TypeByExtension{"tar", "application/x-tar"},
    TypeByExtension{"tif", "image/tiff"},
    TypeByExtension{"tiff", "image/tiff"},
    TypeByExtension{"txt", "text/plain"},
    TypeByExtension{"wav", "audio/wav"},
    TypeByExtension{"webm", "video/webm"},
    TypeByExtension{"webp", "image/webp"},
    TypeByExtension{"xls", "application/vnd.ms-excel"},
    TypeByExtension{"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    TypeByExtension{"xml", "application/xml"},
    TypeByExtension{"yaml", "application/yaml"},
    TypeByExtension{"yml", "application/yaml"},
    TypeByExtension{"zip", "application/zip"},
};

// An entry added out of order stops the build here; otherwise the binary search could silently
// miss extensions that are in the table.
static_assert(std::is_sorted(kTypes.begin(), kTypes.end(),
                             [](const auto& a, const auto& b) { return a.extension < b.extension; }));

}  // namespace

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes: "é" (C3 A9) gives
// "%C3%A9". A space becomes "%20", not '+'.
std::string percentEncodeFormComponent(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Plain char may be signed; without the cast a byte such as 0xC3 could be negative and c
        // >> 4 would index before kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// Pairs keep their order and repeated keys are all written. {"a b", "1&2"}, {"c", ""} gives
// "a%20b=1%262&c="; an empty list gives an empty string.
std::string formUrlEncodedBody(const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string body;
    bool first = true;
    for (const auto& [key, value] : values) {
        if (!first)
            body += '&';
        first = false;
        body += percentEncodeFormComponent(key);
        body += '=';
        body += percentEncodeFormComponent(value);
    }
    return body;
}

// Only the last extension counts: "a.tar.gz" is looked up as "gz". The returned view refers to a
// string literal, so it stays valid after fileName is gone.
std::string_view guessContentType(std::string_view fileName)
{
    constexpr std::string_view kUnknown = "application/octet-stream";
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == fileName.size())
        return kUnknown;
    // A dot before the last separator belongs to a directory: in "conf.d/readme" the slash at 6
    // lies past the dot at 4, so there is no extension.
    const auto slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos && slash > dot)
        return kUnknown;
    std::string extension(fileName.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const auto it = std::lower_bound(kTypes.begin(), kTypes.end(), extension,
                                     [](const TypeByExtension& t, const std::string& e) { return t.extension < e; });
    // lower_bound yields the first entry not less than the key, so "jpe" lands on "jpeg" and "zst"
    // on end(); both must be rejected.
    if (it != kTypes.end() && it->extension == extension)
        return it->type;
    return kUnknown;
}

}  // namespace vantor
