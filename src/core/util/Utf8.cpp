#include "util/Utf8.h"

#include <cstdint>
#include <cstring>

namespace vantor {

bool isValidUtf8(std::string_view text) noexcept
{
    return validUtf8Length(text) == text.size();
}

std::size_t validUtf8Length(std::string_view text) noexcept
{
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = begin;
    const auto* const end = p + text.size();
    while (p != end) {
        // Runs of ASCII go eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t block;
            std::memcpy(&block, p, sizeof block);
            if (block & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t need;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0)
                lo = 0xA0;  // overlong
            else if (c == 0xED)
                hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0)
                lo = 0x90;  // overlong
            else if (c == 0xF4)
                hi = 0x8F;  // above U+10FFFF
        } else {
            return static_cast<std::size_t>(p - begin);
        }
        if (static_cast<std::size_t>(end - p) <= need)
            return static_cast<std::size_t>(p - begin);
        if (p[1] < lo || p[1] > hi)
            return static_cast<std::size_t>(p - begin);
        for (std::size_t k = 2; k <= need; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return static_cast<std::size_t>(p - begin);
        p += need + 1;
    }
    return text.size();
}

}  // namespace vantor
