/*
 * Converts between UTF-8 and UTF-16 with a byte order mark, one code point at a time, and gives
 * nothing for malformed input instead of replacing characters. Reading accepts both byte orders,
 * while writing uses little-endian.
 */
#include "util/TextEncoding.h"

#include <cstdint>

#include "util/Utf8.h"

namespace vantor {

namespace {

}  // namespace

std::optional<std::string> utf16WithBomToUtf8(std::string_view bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    bool little;
    if (b0 == 0xFF && b1 == 0xFE)
        little = true;
    else if (b0 == 0xFE && b1 == 0xFF)
        little = false;
    else
        return std::nullopt;
    // Reads the unit at a byte offset in the order the mark gave: 41 00 is U+0041 in
    // little-endian. The even length checked above ensures that the second byte exists.
    auto unit = [&](std::size_t i) {
        const auto lo = static_cast<unsigned char>(bytes[i + (little ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(bytes[i + (little ? 1 : 0)]);
        return static_cast<std::uint32_t>(hi << 8 | lo);
    };
    std::string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        std::uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 2 >= bytes.size())
                return std::nullopt;
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // 0xD83D followed by 0xDE00 gives U+1F600; the extra step then passes over the low
            // unit.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::nullopt;
        }
        appendUtf8(out, cp);
    }
    // Input that holds only the mark gives an empty string, not a failure.
    return out;
}

std::optional<std::string> utf8ToUtf16WithBom(std::string_view text)
{
    // The loop below relies on this check: it tells the length from the lead byte alone and reads
    // the continuation bytes without testing bounds.
    if (!isValidUtf8(text))
        return std::nullopt;
    std::string out = "\xFF\xFE";
    auto put = [&](std::uint32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        int len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F;
            len = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            len = 3;
        } else {
            cp = c & 0x07;
            len = 4;
        }
        // C3 A9 gives 3 << 6 | 0x29 = 0xE9, stored as E9 00.
        for (int k = 1; k < len; ++k)
            cp = cp << 6 | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(len);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

}  // namespace vantor
