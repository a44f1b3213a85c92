/*
 * Prepares text for a view that draws UTF-16 by lines. Both factories convert UTF-8 into one
 * string, record style runs as offsets into it, and then index its display lines once the string
 * is complete. The helpers below them shorten UTF-8 at a character boundary and word byte counts.
 */
#include "TextDisplay.h"

#include "util/Format.h"

namespace vantor {

void appendUtf16(std::u16string& out, std::string_view utf8)
{
    // UTF-16 never needs more units than UTF-8 has bytes.
    const std::size_t at = out.size();
    // Sized for the worst case so the loop can write through a raw pointer; the last resize trims
    // what was not used.
    out.resize(at + utf8.size());
    char16_t* o = out.data() + at;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    auto tail = [&](std::size_t i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = static_cast<char16_t>(c);
            ++p;
            continue;
        }
        unsigned cp = 0xFFFD;
        // These defaults stand unless a whole sequence is accepted, so a bad lead byte consumes
        // itself alone and the next byte is judged afresh. E2 82 followed by "A" gives two U+FFFD
        // and then "A".
        std::size_t n = 1;
        // Leads C0 and C1 are left out because they could only spell ASCII in two bytes.
        if (c >= 0xC2 && c <= 0xDF && tail(1)) {
            cp = (c & 0x1F) << 6 | (p[1] & 0x3F);
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF && tail(1) && tail(2)) {
            const unsigned v = (c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            // Refuses overlong forms (E0 80 80) and encoded surrogates (ED A0 80).
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
                n = 3;
            }
        } else if (c >= 0xF0 && c <= 0xF4 && tail(1) && tail(2) && tail(3)) {
            const unsigned v = (c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
            if (v >= 0x10000 && v <= 0x10FFFF) {
                cp = v;
                n = 4;
            }
        }
        // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
        if (cp >= 0x10000) {
            *o++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
        p += n;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

namespace {

std::shared_ptr<DisplayText> indexed(std::shared_ptr<DisplayText> display)
{
    forEachDisplayLine(std::u16string_view(display->text), kDisplayLineLimit,
                       [&lines = display->lines](std::size_t start, std::size_t length, bool) {
                           // Offsets are 32-bit, so a text must stay below 2^31 units.
                           lines.push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(length)});
                       });
    return display;
}

}  // namespace

std::shared_ptr<const DisplayText> DisplayText::fromRichText(const RichText& rich)
{
    auto display = std::make_shared<DisplayText>();
    std::size_t size = 0;
    for (const TextRun& run : rich.runs())
        size += run.text.size();
    display->text.reserve(size);
    for (const TextRun& run : rich.runs()) {
        // The start is read before the append, and counts UTF-16 units rather than the run's
        // bytes.
        display->runs.push_back({static_cast<std::int32_t>(display->text.size()), run.fontSize, run.bold, run.color});
        appendUtf16(display->text, run.text);
    }
    return indexed(std::move(display));
}

std::shared_ptr<const DisplayText> DisplayText::fromPlainText(std::string_view utf8)
{
    auto display = std::make_shared<DisplayText>();
    display->runs.push_back({});
    appendUtf16(display->text, utf8);
    return indexed(std::move(display));
}

std::string_view utf8Prefix(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // `end` is below the size here, so reading text[end] is valid. With "aé" and a limit of 2,
    // index 2 is a continuation byte and the result is "a".
    while (end > 0 && textdisplay::insideCharacter(text, end))
        --end;
    return text.substr(0, end);
}

std::string byteSizeText(std::size_t bytes)
{
    // Units are decimal: 9999 stays "9999 bytes" and 10000 becomes "10.0 KB".
    if (bytes < 10000)
        return format("%ld bytes", static_cast<long>(bytes));
    if (bytes < 1000000)
        return format("%.1f KB", static_cast<double>(bytes) / 1e3);
    return format("%.1f MB", static_cast<double>(bytes) / 1e6);
}

}  // namespace vantor
