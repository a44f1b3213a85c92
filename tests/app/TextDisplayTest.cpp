/*
 * Checks how text is prepared for a text view: long lines are cut into shorter display lines, and
 * UTF-8 is turned into UTF-16 with style runs and line positions. The first test collects the
 * pieces that forEachDisplayLine reports through its callback and compares them with tables. The
 * second converts single strings, then builds a DisplayText from styled runs and checks that the
 * offsets count UTF-16 units, not bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextDisplay.h"

using namespace vantor;

namespace {

// Works for char and char16_t alike, so both encodings go through one collector. The bool of each
// pair is true when the same source line goes on in the next piece.
template <class Char>
std::vector<std::pair<std::basic_string<Char>, bool>> displayLines(std::basic_string_view<Char> text, std::size_t limit)
{
    std::vector<std::pair<std::basic_string<Char>, bool>> out;
    forEachDisplayLine(text, limit, [&](std::size_t start, std::size_t length, bool continues) {
        out.emplace_back(std::basic_string<Char>(text.substr(start, length)), continues);
    });
    return out;
}

}  // namespace

TEST(TextDisplay, LongLinesAreCutIntoDisplayLinesAtCharacterBoundaries)
{
    using Lines = std::vector<std::pair<std::string, bool>>;
    struct Case {
        std::string text;
        std::size_t limit;
        Lines lines;
    };
    // Empty text still yields one empty line, "\r\n" counts as a single break, and a break at the
    // very end opens one more empty line.
    const Case cases[] = {
        {"", 8, {{"", false}}},
        {"a\nb", 8, {{"a", false}, {"b", false}}},
        {"a\r\nb\rc\n", 8, {{"a", false}, {"b", false}, {"c", false}, {"", false}}},
        {"abcdefghij", 8, {{"abcdefgh", true}, {"ij", false}}},
        {"abcdefghijklmnopq", 8, {{"abcdefgh", true}, {"ijklmnop", true}, {"q", false}}},
        // After a space or a comma near the end of the piece rather than inside a word.
        {"aaaaaa bbbbb", 8, {{"aaaaaa ", true}, {"bbbbb", false}}},
        {"[1,2,3,4,5,6]", 8, {{"[1,2,3,", true}, {"4,5,6]", false}}},
        // Never inside a character: "é" is two bytes.
        {"a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 8, {{"a\xC3\xA9\xC3\xA9\xC3\xA9", true}, {"\xC3\xA9", false}}},
        // A line of exactly the limit stays whole.
        {"abcdefgh\nx", 8, {{"abcdefgh", false}, {"x", false}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayLines<char>(c.text, c.limit), c.lines) << c.text;

    // UTF-16: never between the halves of a surrogate pair.
    const std::u16string smiles = u"a\U0001F600\U0001F600\U0001F600\U0001F600";
    // The text has 9 units: one for "a" and two for each of four smiles. A cut at 8 would split
    // the last pair, so the first piece ends at 7.
    EXPECT_EQ(displayLines<char16_t>(smiles, 8),
              (std::vector<std::pair<std::u16string, bool>>{{u"a\U0001F600\U0001F600\U0001F600", true},
                                                            {u"\U0001F600", false}}));
    // A megabyte on one line: display lines of the limit, nothing lost.
    const std::string huge(std::size_t{1} << 20, 'x');
    std::size_t count = 0, total = 0;
    forEachDisplayLine(std::string_view(huge), kDisplayLineLimit, [&](std::size_t, std::size_t length, bool) {
        ++count;
        total += length;
        EXPECT_LE(length, kDisplayLineLimit);
    });
    EXPECT_EQ(total, huge.size());
    // Without a space or comma every piece is full except perhaps the last, so the count is the
    // size divided by the limit, rounded up.
    EXPECT_EQ(count, (huge.size() + kDisplayLineLimit - 1) / kDisplayLineLimit);
}

TEST(TextDisplay, TextIsReadyForTheViewInUtf16WithItsRunsAndLines)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // Each byte of a malformed sequence gives its own U+FFFD. The literal with 0xFF is split
    // because "b" would otherwise be read as another hex digit of the escape.
    const Case cases[] = {
        {"plain", u"plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00e9\u20ac\U0001F600"},
        {"a\xFF"
         "b",
         u"a\uFFFDb"},                            // not UTF-8
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate written as UTF-8
        {"x\xE2\x82", u"x\uFFFD\uFFFD"},          // cut short
    };
    for (const Case& c : cases) {
        // The leading ">" shows that the conversion appends and keeps what the string already
        // held.
        std::u16string out = u">";
        appendUtf16(out, c.utf8);
        EXPECT_EQ(out, u">" + c.utf16) << c.utf8;
    }

    RichText rich;
    rich.append(TextRun{"\nHead:\n\n", 17, true, RgbColor{0, 0, 0}});
    rich.append(TextRun{"body \xC3\xA9", 13, false, RgbColor{0, 0, 255}});
    rich.append(TextRun{"\ntail", 13, false, std::nullopt});
    const auto display = DisplayText::fromRichText(rich);
    EXPECT_EQ(display->text, u"\nHead:\n\nbody \u00e9\ntail");
    ASSERT_EQ(display->runs.size(), 3u);
    EXPECT_EQ(display->runs[1].start, 8);
    // The second run is 7 bytes but 6 UTF-16 units, so the third starts at 8 + 6 = 14.
    EXPECT_EQ(display->runs[2].start, 14);
    EXPECT_EQ(display->runs[0].fontSize, 17);
    EXPECT_TRUE(display->runs[0].bold);
    EXPECT_EQ(display->runs[1].color, (RgbColor{0, 0, 255}));
    // Start and length of each line, without its break: "Head:" is {1, 5}, its break sits at 6,
    // and the blank line after it is {7, 0}.
    EXPECT_EQ(display->lines, (std::vector<DisplayText::Line>{{0, 0}, {1, 5}, {7, 0}, {8, 6}, {15, 4}}));
    const auto empty = DisplayText::fromPlainText("");
    EXPECT_EQ(empty->lines, (std::vector<DisplayText::Line>{{0, 0}}));
    // Empty text still has one run, and plain text sets no font size of its own.
    EXPECT_FALSE(empty->runs.at(0).fontSize);
}
