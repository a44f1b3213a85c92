/*
 * Decides how a response body can be shown, and holds the small header and charset helpers that go
 * with it. A Content-Type value is reduced to its media type, which is then weighed together with
 * the body's first bytes. The functions share no state and return copies or plain values, so no
 * result depends on the input staying alive.
 */
#include "util/BodyKind.h"

#include <strings.h>

#include <algorithm>
#include <array>

namespace vantor {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The size check comes first because a string_view need not end in a NUL, and the comparison
    // could otherwise read past it.
    return text.size() >= prefix.size() && ::strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // The '\r' is dropped at the end only, which removes what a CRLF line break leaves once the
    // text is split at '\n'.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::string mediaTypeOf(std::string_view contentType)
{
    // Without a ';' find gives npos, and substr then takes the whole value.
    std::string type(trim(contentType.substr(0, contentType.find(';'))));
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return type;
}

std::string headerValueInText(std::string_view headerText, std::string_view name)
{
    while (!headerText.empty()) {
        const std::size_t end = headerText.find('\n');
        const std::string_view line = headerText.substr(0, end);
        const std::size_t colon = line.find(':');
        // Equal sizes turn the prefix test into a test of the whole name, so "Content" does not
        // match "Content-Type". The first matching line wins, and only its first colon splits, so
        // a value may hold colons.
        if (colon != std::string_view::npos && trim(line.substr(0, colon)).size() == name.size() &&
            startsWithNoCase(trim(line.substr(0, colon)), name))
            return std::string(trim(line.substr(colon + 1)));
        if (end == std::string_view::npos)
            break;
        headerText.remove_prefix(end + 1);
    }
    return {};
}

BodyKind bodyKind(std::string_view mediaType, std::string_view body)
{
    if (body.empty())
        return BodyKind::Empty;
    // SVG is XML, so it goes on to the text checks. This search and those below are case-sensitive
    // and rely on a lower-case type, as mediaTypeOf returns.
    if (startsWithNoCase(mediaType, "image/") && mediaType.find("svg") == std::string_view::npos)
        return BodyKind::Image;
    static constexpr std::array<std::string_view, 9> kNeverText = {
        "audio/",          "video/",           "font/",          "application/octet-stream", "application/pdf",
        "application/zip", "application/gzip", "application/x-", "application/vnd.ms-"};
    // The exceptions rescue readable types that a broad prefix would catch, such as
    // "application/x-www-form-urlencoded" under "application/x-".
    for (std::string_view prefix : kNeverText)
        if (startsWithNoCase(mediaType, prefix) && mediaType.find("json") == std::string_view::npos &&
            mediaType.find("xml") == std::string_view::npos && mediaType.find("javascript") == std::string_view::npos &&
            mediaType.find("www-form") == std::string_view::npos)
            return BodyKind::Binary;
    // Text has no control bytes but tabs and line breaks (a form feed at most); a few in the
    // first kilobytes mean bytes that were never meant to be read.
    const std::string_view start = body.substr(0, 4096);
    std::size_t controls = 0;
    for (unsigned char c : start)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            ++controls;
    // One control byte in a hundred makes the body binary: in a full 4096-byte sample 40 are
    // tolerated and 41 are not. A single NUL is enough at any share.
    return controls > 0 && controls * 100 >= start.size()               ? BodyKind::Binary
           : controls > 0 && start.find('\0') != std::string_view::npos ? BodyKind::Binary
                                                                        : BodyKind::Text;
}

std::optional<std::string> latin1Bytes(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            // The lead byte gives the top two bits and the next byte the lower six: 0xC3 0xA9
            // becomes 0xC0 | 0x29 = 0xE9.
            out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace vantor
