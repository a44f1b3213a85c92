#include "json/JsonScan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/Hex.h"
#include "util/Utf8.h"

namespace vantor {

namespace {

// The reader allows 512 levels; a text that comes near them is left to the reader, which
// counts them its own way and says where it stopped.
constexpr int kScanDepth = 500;
// The reader's parser takes no text of 4 GiB or more.
constexpr std::size_t kScanMaxBytes = std::size_t{0xFFFFFFFF} - 64;

using Byte = unsigned char;

bool isSpace(Byte c) noexcept
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

void skipSpace(const Byte*& p, const Byte* end) noexcept
{
    while (p != end && isSpace(*p))
        ++p;
}

// Four hex digits after "\u"; -1 when they are not.
long hex4(const Byte* p, const Byte* end) noexcept
{
    if (end - p < 4)
        return -1;
    long v = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexDigitValue(p[i]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at p, or 0.

// The rest of a string after its opening quote, up to and past its closing quote.
bool scanString(const Byte*& p, const Byte* end) noexcept
{
    while (true) {
#if defined(__SSE2__)
        // Sixteen bytes at a time past the ordinary characters: a quote, a backslash, a control
        // character or a byte of 0x80 and up (negative as a signed byte) stop the run.
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                             _mm_cmplt_epi8(v, space));
            const int mask = _mm_movemask_epi8(hit);
            if (mask != 0) {
                p += __builtin_ctz(static_cast<unsigned>(mask));
                break;
            }
            p += 16;
        }
#endif
        while (p != end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\')
            ++p;
        if (p == end)
            return false;
        const Byte c = *p;
        if (c == '"') {
            ++p;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c >= 0x80) {
            const std::size_t n = utf8SequenceLength(p, end);
            if (n == 0)
                return false;
            p += n;
            continue;
        }
        // A backslash.
        if (end - p < 2)
            return false;
        switch (p[1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                p += 2;
                break;
            case 'u': {
                const long code = hex4(p + 2, end);
                // U+0000 and surrogates are left to the reader, which knows what it accepts of them.
                if (code <= 0 || (code >= 0xDC00 && code <= 0xDFFF))
                    return false;
                p += 6;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
                        return false;
                    const long low = hex4(p + 2, end);
                    if (low < 0xDC00 || low > 0xDFFF)
                        return false;
                    p += 6;
                }
                break;
            }
            default:
                return false;
        }
    }
}

bool isDigit(const Byte* p, const Byte* end) noexcept
{
    return p != end && *p >= '0' && *p <= '9';
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?; what follows is the caller's to judge.
bool scanNumber(const Byte*& p, const Byte* end) noexcept
{
    if (*p == '-')
        ++p;
    if (!isDigit(p, end))
        return false;
    if (*p == '0') {
        ++p;
    } else {
        while (isDigit(p, end))
            ++p;
    }
    if (p != end && *p == '.') {
        ++p;
        if (!isDigit(p, end))
            return false;
        while (isDigit(p, end))
            ++p;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (!isDigit(p, end))
            return false;
        while (isDigit(p, end))
            ++p;
    }
    return true;
}

bool scanLiteral(const Byte*& p, const Byte* end, const char* word, std::size_t size) noexcept
{
    if (static_cast<std::size_t>(end - p) < size || std::memcmp(p, word, size) != 0)
        return false;
    p += size;
    return true;
}

}  // namespace

bool scanJsonDocument(std::string_view text) noexcept
{
    std::size_t stop = 0;
    return scanJsonDocument(text, stop);
}

bool scanJsonDocument(std::string_view text, std::size_t& stop) noexcept
{
    stop = 0;
    if (text.size() > kScanMaxBytes)
        return false;
    const Byte* p = reinterpret_cast<const Byte*>(text.data());
    const Byte* const end = p + text.size();
    // Wherever the scan returns, p is where it stopped.
    struct Stop {
        const Byte*& p;
        const Byte* begin;
        std::size_t& out;
        ~Stop() { out = static_cast<std::size_t>(p - begin); }
    } setStop{p, p, stop};
    // Which open containers are objects, innermost last.
    bool isObject[kScanDepth + 1];
    int depth = 0;

    skipSpace(p, end);
    if (p == end || (*p != '{' && *p != '['))
        return false;
    // Every step below starts at a byte that must begin a value.
    enum class Next { Value, AfterOpen, AfterValue };
    Next next = Next::Value;
    while (true) {
        switch (next) {
            case Next::Value:
                if (p == end)
                    return false;
                switch (*p) {
                    case '{':
                    case '[':
                        if (depth == kScanDepth)
                            return false;
                        isObject[++depth] = *p == '{';
                        ++p;
                        next = Next::AfterOpen;
                        continue;
                    case '"':
                        ++p;
                        if (!scanString(p, end))
                            return false;
                        break;
                    case 't':
                        if (!scanLiteral(p, end, "true", 4))
                            return false;
                        break;
                    case 'f':
                        if (!scanLiteral(p, end, "false", 5))
                            return false;
                        break;
                    case 'n':
                        if (!scanLiteral(p, end, "null", 4))
                            return false;
                        break;
                    default:
                        if (*p != '-' && (*p < '0' || *p > '9'))
                            return false;
                        if (!scanNumber(p, end))
                            return false;
                        break;
                }
                next = Next::AfterValue;
                continue;
            case Next::AfterOpen:
                skipSpace(p, end);
                if (p == end)
                    return false;
                if (*p == (isObject[depth] ? '}' : ']'))
                    break;  // an empty container closes below
                if (isObject[depth])
                    goto key;
                next = Next::Value;
                continue;
            case Next::AfterValue:
                skipSpace(p, end);
                if (p == end)
                    return false;
                if (*p == ',') {
                    ++p;
                    skipSpace(p, end);
                    if (isObject[depth])
                        goto key;
                    next = Next::Value;
                    continue;
                }
                if (*p != (isObject[depth] ? '}' : ']'))
                    return false;
                break;
        }
        // The closing bracket at p.
        ++p;
        if (--depth == 0) {
            skipSpace(p, end);
            return p == end;
        }
        next = Next::AfterValue;
        continue;
    key:
        if (p == end || *p != '"')
            return false;
        ++p;
        if (!scanString(p, end))
            return false;
        skipSpace(p, end);
        if (p == end || *p != ':')
            return false;
        ++p;
        skipSpace(p, end);
        next = Next::Value;
    }
}

}  // namespace vantor
