/*
 * Picks the charset of a response body from its Content-Type and turns the bytes into UTF-8.
 * charsetOfContentType() reads the parameter, bodyCharsetOfContentType() adds the default for the
 * media type, and decodeTextToUtf8() chooses a decoder by the lower-cased name. The common
 * charsets have decoders here; other names go to iconv, and one that iconv refuses is read as
 * ISO-8859-1. The functions share no state, and bad input yields replacement characters instead of
 * an error.
 */
#include "network/http/HttpTextDecoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "util/Utf8.h"

namespace vantor {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Changes A to Z only, whatever the locale, so charset names compare the same everywhere.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The length of the well-formed UTF-8 sequence at `i`, or 0 when it is ill-formed; then
// `invalid` is the length of its maximal subpart, which one U+FFFD replaces.
std::size_t sequenceAt(std::string_view s, std::size_t i, std::size_t& invalid)
{
    const auto* const p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    if (*p < 0x80)
        return 1;
    return utf8SequenceLength(p, reinterpret_cast<const unsigned char*>(s.data()) + s.size(), &invalid);
}

std::string decodeLatin1(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    // The cast matters where char is signed: byte 0xE9 must become U+00E9, not a negative number.
    // It then takes two bytes in UTF-8, which is why a little extra is reserved.
    for (char ch : s)
        appendUtf8(out, static_cast<unsigned char>(ch));
    return out;
}

std::string decodeAscii(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        if (static_cast<unsigned char>(ch) < 0x80)
            out += ch;
        else
            out += kReplacement;
    }
    return out;
}

std::string decodeWindows1252(std::string_view s)
{
    // 0x80..0x9F; the five unassigned bytes map to the C1 controls of the same value.
    static constexpr std::array<char16_t, 32> kHigh{0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // Byte 0x80 takes entry 0, U+20AC; bytes outside 0x80..0x9F have the same value as in
        // ISO-8859-1.
        appendUtf8(out, c >= 0x80 && c <= 0x9F ? kHigh[c - 0x80] : c);
    }
    return out;
}

std::string decodeUtf16(std::string_view s, bool bigEndian, bool sniffBom)
{
    std::size_t i = 0;
    if (s.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(s[0]), b1 = static_cast<unsigned char>(s[1]);
        // When sniffing, either mark sets the byte order. Otherwise only the mark that agrees with
        // the named order is skipped, and the opposite one is decoded as an ordinary unit.
        if (b0 == 0xFE && b1 == 0xFF && (sniffBom || bigEndian)) {
            bigEndian = true;
            i = 2;
        } else if (b0 == 0xFF && b1 == 0xFE && (sniffBom || !bigEndian)) {
            bigEndian = false;
            i = 2;
        }
    }
    auto unitAt = [&](std::size_t k) {
        const auto a = static_cast<unsigned char>(s[k]), b = static_cast<unsigned char>(s[k + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::string out;
    out.reserve(s.size());
    for (; i + 1 < s.size(); i += 2) {
        const char16_t u = unitAt(i);
        // A high surrogate needs a complete unit after it, hence the check up to i + 3. If that
        // unit is no low surrogate, only the first is replaced and the second is read on its own
        // in the next turn.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < s.size()) {
            const char16_t next = unitAt(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
                // step of 2 here and the loop's own pass over all four bytes.
                appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(next) - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            out += kReplacement;
        else
            appendUtf8(out, u);
    }
    if (i < s.size())
        out += kReplacement;  // an odd byte at the end
    return out;
}

// Other charsets through glibc's iconv; false when iconv does not know the name.
bool decodeWithIconv(std::string_view s, std::string_view charset, std::string& out)
{
    // iconv_open() needs a terminated string, which a string_view does not promise.
    const std::string name(charset);
    iconv_t cd = ::iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    out.reserve(s.size() * 2);
    std::array<char, 16384> buffer;
    char* in = const_cast<char*>(s.data());  // iconv's signature is not const-correct
    std::size_t inLeft = s.size();
    while (true) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        // iconv moves `in` and lowers `inLeft` itself, so each turn resumes where the last one
        // stopped. Output produced before an error is kept, as it is appended before the result is
        // looked at.
        const std::size_t rc = ::iconv(cd, inLeft ? &in : nullptr, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        if (rc != static_cast<std::size_t>(-1)) {
            if (inLeft == 0) {
                // Flush the shift state, then done.
                outPtr = buffer.data();
                outLeft = buffer.size();
                ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
                out.append(buffer.data(), buffer.size() - outLeft);
                break;
            }
            continue;
        }
        // The buffer is full but its contents are already appended, so the next turn goes on with
        // an empty one.
        if (errno == E2BIG)
            continue;
        // EILSEQ: an invalid byte; EINVAL: a truncated sequence at the end.
        out += kReplacement;
        // The rest is the start of a character whose end never came; one replacement stands for
        // all of it.
        if (errno == EINVAL)
            break;
        // Skips a single byte and resets the shift state, so decoding can pick up again at the
        // next byte.
        ++in;
        --inLeft;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (inLeft == 0)
            break;
    }
    ::iconv_close(cd);
    return true;
}

}  // namespace

std::string charsetOfContentType(std::string_view contentType)
{
    // `pos` stands on the semicolon before a parameter, so the media type itself is never
    // searched.
    std::size_t pos = contentType.find(';');
    while (pos != std::string_view::npos) {
        std::size_t end = pos + 1;
        bool quoted = false;
        // A semicolon inside quotes belongs to the value and does not end the parameter.
        while (end < contentType.size() && (quoted || contentType[end] != ';')) {
            if (contentType[end] == '"')
                quoted = !quoted;
            ++end;
        }
        std::string_view param = trim(contentType.substr(pos + 1, end - pos - 1));
        const auto eq = param.find('=');
        if (eq != std::string_view::npos) {
            std::string name(trim(param.substr(0, eq)));
            std::transform(name.begin(), name.end(), name.begin(), lower);
            if (name == "charset") {
                std::string_view value = trim(param.substr(eq + 1));
                // The length check keeps a lone quote, which is both front and back, from being
                // cut to a negative length.
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                std::string result(trim(value));
                std::transform(result.begin(), result.end(), result.begin(), lower);
                // The first charset parameter decides, even when its value is empty; callers then
                // see the same result as for none.
                return result;
            }
        }
        pos = end < contentType.size() ? end : std::string_view::npos;
    }
    return {};
}

namespace {

bool isWellFormedUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        // Skip ASCII a word at a time; large JSON bodies are mostly ASCII.
        while (i + 8 <= text.size()) {
            // The mask tests the top bit of all eight bytes at once. Copying into `word` avoids a
            // misaligned read, and a word with any non-ASCII byte is left to the step-by-step
            // check below.
            std::uint64_t word;
            std::copy_n(text.data() + i, 8, reinterpret_cast<char*>(&word));
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= text.size())
            break;
        std::size_t invalid = 0;
        const std::size_t n = sequenceAt(text, i, invalid);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

}  // namespace

std::string repairUtf8(std::string text)
{
    // A valid text is moved out, not copied, since `text` is the function's own parameter.
    if (isWellFormedUtf8(text))
        return text;
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t invalid = 0;
        const std::size_t n = sequenceAt(text, i, invalid);
        if (n) {
            out.append(text, i, n);
            i += n;
        } else {
            out += kReplacement;
            // `invalid` must be at least 1 here, or the loop would not advance.
            i += invalid;
        }
    }
    return out;
}

std::string bodyCharsetOfContentType(std::string_view contentType)
{
    std::string charset = charsetOfContentType(contentType);
    if (!charset.empty())
        return charset;
    // Without a semicolon find() gives npos, and substr() then takes the whole value.
    std::string media(trim(contentType.substr(0, contentType.find(';'))));
    std::transform(media.begin(), media.end(), media.begin(), lower);
    // "application/problem+json" matches by its last five characters; a bare "+json" does not, as
    // something must come before it.
    const bool json =
        media == "application/json" || (media.size() > 5 && media.compare(media.size() - 5, 5, "+json") == 0);
    return json ? "utf-8" : "iso-8859-1";
}

bool isUtf8Charset(std::string_view charset)
{
    std::string name(charset);
    std::transform(name.begin(), name.end(), name.begin(), lower);
    return name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8";
}

std::string decodeTextToUtf8(std::string bytes, std::string_view charset)
{
    std::string name(charset);
    std::transform(name.begin(), name.end(), name.begin(), lower);
    // Moving the bytes through lets a valid UTF-8 body pass without a copy.
    if (isUtf8Charset(name))
        return repairUtf8(std::move(bytes));
    if (name.empty() || name == "iso-8859-1" || name == "iso8859-1" || name == "iso_8859-1" || name == "latin1" ||
        name == "latin-1" || name == "l1" || name == "iso-ir-100" || name == "cp819" || name == "ibm819" ||
        name == "csisolatin1" || name == "iso_8859-1:1987")
        return decodeLatin1(bytes);
    if (name == "us-ascii" || name == "ascii" || name == "iso646-us" || name == "ansi_x3.4-1968" || name == "csascii" ||
        name == "cp367" || name == "ibm367")
        return decodeAscii(bytes);
    if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252")
        return decodeWindows1252(bytes);
    // Big-endian is only the starting assumption here; a byte order mark overrides it.
    if (name == "utf-16" || name == "utf16")
        return decodeUtf16(bytes, true, true);
    if (name == "utf-16be")
        return decodeUtf16(bytes, true, false);
    if (name == "utf-16le")
        return decodeUtf16(bytes, false, false);
    // Reached only by names not matched above, so iconv never sees the charsets decoded here.
    std::string out;
    if (decodeWithIconv(bytes, name, out))
        return out;
    // A charset nobody knows reads like one that names none.
    return decodeLatin1(bytes);
}

}  // namespace vantor
