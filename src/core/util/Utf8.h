#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantor {

// Appends one code point as UTF-8 (the caller makes sure it is a valid scalar value).
inline void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The length (2 to 4) of the well-formed UTF-8 sequence whose lead byte, not ASCII, is at `p`
// (the text ends at `end`), or 0 when it is ill-formed (overlong, a surrogate, above U+10FFFF,
// cut short); then `badLength`, if given, is the length of its maximal subpart.
inline std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end,
                                      std::size_t* badLength = nullptr) noexcept
{
    const unsigned char b0 = *p;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0)
            lo = 0xA0;  // overlong
        else if (b0 == 0xED)
            hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0)
            lo = 0x90;  // overlong
        else if (b0 == 0xF4)
            hi = 0x8F;  // above U+10FFFF
    } else {
        if (badLength)
            *badLength = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (k >= static_cast<std::size_t>(end - p) || p[k] < lo || p[k] > hi) {
            if (badLength)
                *badLength = k;
            return 0;
        }
        lo = 0x80;
        hi = 0xBF;
    }
    return need + 1;
}

// Whether text is valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text) noexcept;
// Length of the longest valid UTF-8 start of text (where the first bad sequence begins).
std::size_t validUtf8Length(std::string_view text) noexcept;

}  // namespace vantor
