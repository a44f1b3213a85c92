#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/RichText.h"

namespace vantor {

// A text view lays each line out whole, and a line of a megabyte with nowhere to wrap holds
// the window for minutes. Texts of unknown shape (response bodies, field values) are therefore
// shown as display lines of at most this many characters; each wraps at the view's width.
inline constexpr std::size_t kDisplayLineLimit = 1000;

namespace textdisplay {

// Whether a cut before text[i] would split a character: a UTF-8 continuation byte, or the low
// half of a UTF-16 surrogate pair.
inline bool insideCharacter(std::string_view text, std::size_t i)
{
    return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
}
inline bool insideCharacter(std::u16string_view text, std::size_t i)
{
    return text[i] >= 0xDC00 && text[i] <= 0xDFFF;
}

}  // namespace textdisplay

// Calls line(start, length, continues) for each display line of `text` (UTF-8 or UTF-16), in
// order: every line of the text without its break ("\n", "\r\n" or a lone "\r"), a line longer
// than `limit` code units cut into pieces of at most `limit`. A cut falls after the last space or
// comma in the last quarter of the piece when there is one, else at a character boundary.
// `continues` is true for a piece that the next one continues (no line break between them).
template <class Char, class Line>
void forEachDisplayLine(std::basic_string_view<Char> text, std::size_t limit, Line&& line)
{
    limit = std::max<std::size_t>(limit, 8);
    const std::size_t size = text.size();
    std::size_t start = 0;
    for (;;) {
        std::size_t brk = start;
        while (brk < size && text[brk] != Char('\n') && text[brk] != Char('\r'))
            ++brk;
        std::size_t from = start;
        while (brk - from > limit) {
            std::size_t cut = limit;
            // A natural place near the end of the piece reads better than a cut in a word.
            for (std::size_t i = limit; i > limit - limit / 4; --i) {
                const Char c = text[from + i - 1];
                if (c == Char(' ') || c == Char(',')) {
                    cut = i;
                    break;
                }
            }
            while (cut > 0 && textdisplay::insideCharacter(text, from + cut))
                --cut;
            if (cut == 0)  // no character start at all: not UTF-8
                cut = limit;
            line(from, cut, true);
            from += cut;
        }
        line(from, brk - from, false);
        if (brk == size)
            return;
        start = brk + (text[brk] == Char('\r') && brk + 1 < size && text[brk + 1] == Char('\n') ? 2 : 1);
    }
}

// A text made ready for a view that lays out only the lines in sight: the characters in UTF-16
// (what the toolkit draws), the display lines (forEachDisplayLine) and the style runs. Making it
// is the whole cost of showing a text; a large one is made off the window's thread and handed
// over whole. Immutable once made.
struct DisplayText {
    struct Line {
        std::int32_t start = 0;  // in text
        std::int32_t length = 0;
        bool operator==(const Line&) const = default;
    };
    struct Run {
        std::int32_t start = 0;          // in text; a run lasts until the next one
        std::optional<double> fontSize;  // in points; none: the view's own font
        bool bold = false;
        std::optional<RgbColor> color;  // none: the view's text colour
    };
    std::u16string text;
    std::vector<Line> lines;  // never empty: an empty text is one empty line
    std::vector<Run> runs;

    static std::shared_ptr<const DisplayText> fromRichText(const RichText& rich);
    // One run in the view's font.
    static std::shared_ptr<const DisplayText> fromPlainText(std::string_view utf8);
};

// Appends UTF-8 text as UTF-16; a byte that is not part of a valid sequence becomes U+FFFD.
void appendUtf16(std::u16string& out, std::string_view utf8);

// The first `limit` bytes of a text, cut back to the start of a UTF-8 character.
std::string_view utf8Prefix(std::string_view text, std::size_t limit);

// A size for people: "812 bytes", "14.2 KB", "100.0 MB".
std::string byteSizeText(std::size_t bytes);

}  // namespace vantor
