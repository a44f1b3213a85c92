/*
 * Finds where the first ill-formed UTF-8 sequence of a text begins; a text is valid when that
 * point is its end, so both functions rest on one scan.
 */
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
            // A set top bit in any of the eight bytes marks non-ASCII; the single steps below then
            // advance to it.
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
        const std::size_t n = utf8SequenceLength(p, end);
        if (n == 0)
            return static_cast<std::size_t>(p - begin);
        p += n;
    }
    return text.size();
}

}  // namespace vantor
