/*
 * Exercises styled text held as a list of runs, and its conversion to RTF and back. Small helpers
 * build runs and whole texts, which the tests either send through toRtf and fromRtf and compare
 * with the start value, or use as the expected result for RTF written by hand. Failure shows in
 * two ways: readRtf gives nullopt, while fromRtf gives an empty text, so rejection has to be
 * checked through readRtf to tell it from a document without text. The last test feeds generated
 * documents through the same write and read cycle.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "util/RichText.h"
#include "util/RtfCodec.h"

using namespace vantor;
using namespace std::string_literals;

namespace {

constexpr RgbColor kGreen{64, 180, 96};
constexpr RgbColor kRed{160, 20, 35};
constexpr RgbColor kOrange{212, 147, 90};

// The defaults equal what the reader yields after \plain (12 points, not bold, no colour), so
// expected runs name just what differs from that.
TextRun run(std::string text, double size = 12, bool bold = false, std::optional<RgbColor> color = std::nullopt)
{
    return TextRun{std::move(text), size, bold, color};
}

RichText single(std::string text)
{
    RichText rt;
    rt.append(run(std::move(text)));
    return rt;
}

// A request log as the system writes it.
RichText sampleLog()
{
    // Neighbouring runs differ in size, weight or colour, so append keeps all six apart. The final
    // line break has the colour and weight of the run before it but size 12 instead of 14.
    RichText log;
    log.append(run("[2023-11-14 22:13:20]:", 12, false, kOrange));
    log.append(run(" GET https://example.com/api?q={a}&b=\\x\n", 14, true));
    log.append(run("200 OK\n", 12, false, kGreen));
    log.append(
        run("{\n\t\"name\": \"Caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87\",\n\t\"smile\": \"\xF0\x9F\x98\x80\"\n}\n\n", 12));
    log.append(run("500 Internal Server Error", 14, true, kRed));
    log.append(run("\n", 12, true, kRed));
    return log;
}

}  // namespace

TEST(RichText, AppendMergesRunsThatLookTheSame)
{
    RichText rt;
    EXPECT_TRUE(rt.empty());
    rt.append(run("a"));
    rt.append(run("b"));
    rt.append(run(""));  // dropped, so it cannot split the runs around it
    rt.append(run("c", 12, false, kGreen));
    // One step of blue away from kGreen (97 against 96) is enough to start a new run.
    rt.append(run("d", 12, false, RgbColor{64, 180, 97}));
    rt.append(run("e", 14));
    rt.append(run("f", 14, true));
    rt.append(run("g", 14, true));
    // The five runs are "ab", "c", "d", "e" and "fg".
    ASSERT_EQ(rt.runs().size(), 5u);
    EXPECT_EQ(rt.runs()[0].text, "ab");
    EXPECT_EQ(rt.runs()[4].text, "fg");
    EXPECT_EQ(rt.plainText(), "abcdefg");

    RichText other;
    other.append(run("h", 14, true));
    other.append(run("i"));
    // Appending a whole text merges at the seam too: "h" is 14 bold like "fg" and joins it, and
    // "i" becomes the sixth run.
    rt.append(other);
    ASSERT_EQ(rt.runs().size(), 6u);
    EXPECT_EQ(rt.runs()[4].text, "fgh");

    RichText twice = other;
    // Source and target are the same object here, so append must not walk a run list that it is
    // growing. The seam joins "i" (12) to "h" (14 bold), which differ, hence four runs.
    twice.append(twice);
    EXPECT_EQ(twice.plainText(), "hihi");
    EXPECT_EQ(twice.runs().size(), 4u);

    rt.clear();
    EXPECT_TRUE(rt.empty());
    EXPECT_EQ(rt, RichText());
}

TEST(RichText, RtfRoundTripOfALog)
{
    const RichText log = sampleLog();
    const std::string rtf = log.toRtf();
    EXPECT_EQ(RichText::fromRtf(rtf), log) << rtf;

    EXPECT_TRUE(rtf.starts_with("{\\rtf1"));
    for (char c : rtf)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << "RTF is 7-bit";
    EXPECT_NE(rtf.find("\\fswiss"), std::string::npos);
    EXPECT_NE(rtf.find("Helvetica"), std::string::npos);
    // Colours are listed in order of first use. The empty entry before the first semicolon is
    // index 0, the automatic colour, so orange is \cf1, green \cf2 and red \cf3.
    EXPECT_NE(rtf.find("{\\colortbl;\\red212\\green147\\blue90;\\red64\\green180\\blue96;\\red160\\green20\\blue35;}"),
              std::string::npos);
    // \fs counts half points, so size 14 is written as 28. A run without a colour must say \cf0,
    // or it would keep the orange of the run before it.
    EXPECT_NE(rtf.find("\\fs28\\b\\cf0 "), std::string::npos);
    EXPECT_NE(rtf.find("q=\\{a\\}&b=\\\\x\\par"), std::string::npos);
    EXPECT_NE(rtf.find("\\tab \"name\""), std::string::npos);
    EXPECT_NE(rtf.find("Caf\\u233?"), std::string::npos);
    EXPECT_NE(rtf.find("\\u20013?\\u25991?"), std::string::npos);
    EXPECT_NE(rtf.find("\\u-10179?\\u-8704?"), std::string::npos);  // U+1F600 as a surrogate pair
}

TEST(RichText, RtfRoundTripOfAwkwardTexts)
{
    // Digits right after a tab or line break would be read as the parameter of the control word if
    // the writer left out the delimiter. The s suffix on the NUL case keeps the bytes after the
    // NUL in the string.
    const std::string texts[] = {
        "\n",
        "\n\n\n",
        " leading and trailing blanks ",
        "\t5 digits after a tab",
        "\n7 digits after a line",
        "\xC3\xA9?",  // the replacement byte must not swallow a real '?'
        "\\par {\\b not bold}",
        "}}}{{{",
        "control\r\x01\x7f and NUL \0 too"s,
        "\xEF\xBF\xBF \xF4\x8F\xBF\xBF \xE2\x82\xAC",  // U+FFFF, U+10FFFF, euro
    };
    for (const std::string& text : texts) {
        const RichText rt = single(text);
        EXPECT_EQ(RichText::fromRtf(rt.toRtf()), rt) << rt.toRtf();
    }
    EXPECT_EQ(RichText::fromRtf(RichText().toRtf()), RichText());
}

TEST(RichText, WriterNormalisesWhatRtfCannotHold)
{
    RichText rt;
    // Each undecodable byte becomes one U+FFFD, so \xFF gives one and the encoded surrogate
    // \xED\xA0\x80 gives three. Size 12.3 is 24.6 half points, rounded to 25, which reads back as
    // 12.5. Colour parts are clamped to 0..255.
    rt.append(run("a\xFF-\xED\xA0\x80", 12.3, false, RgbColor{300, -5, 128}));  // bad UTF-8, odd size
    rt.append(run("c", 10.5));
    const RichText back = RichText::fromRtf(rt.toRtf());
    ASSERT_EQ(back.runs().size(), 2u);
    EXPECT_EQ(back.runs()[0].text, "a\xEF\xBF\xBD-\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(back.runs()[0].fontSize, 12.5);  // half points
    EXPECT_EQ(back.runs()[0].color, (RgbColor{255, 0, 128}));
    EXPECT_EQ(back.runs()[1].fontSize, 10.5);
    // What was read back is already in a form RTF can hold, so a second trip must change nothing.
    EXPECT_EQ(RichText::fromRtf(back.toRtf()), back);
}

TEST(RichText, ReadsAWordProcessorDocument)
{
    // Font table, colour table, stylesheet, info and \* groups must add no text, and neither must
    // raw line breaks. One space after a control word is its delimiter, so "\b0  and" needs two to
    // yield " and".
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033"
        "{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}{\\f1\\fswiss\\fprq2 Arial;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green77\\blue187;}\r\n"
        "{\\stylesheet{\\s0 Normal;}{\\s1\\b Heading 1;}}\r\n"
        "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
        "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Hello \\b bold\\b0  and {\\cf1 red {\\b nested}} back\\par\r\n"
        "Caf\\'e9 \\u8364? 5\\tab x\\line\r\n"
        "{\\info{\\title Doc}{\\author Me}}{\\*\\bkmkstart mark}"
        "\\plain\\fs28\\cf2 big \\ldblquote q\\rdblquote\\par\r\n"
        "\\cf7 unknown colour \\cf0 auto}\r\n";
    RichText expected;
    expected.append(run("Hello ", 11));
    expected.append(run("bold", 11, true));
    expected.append(run(" and ", 11));
    expected.append(run("red ", 11, false, RgbColor{255, 0, 0}));
    expected.append(run("nested", 11, true, RgbColor{255, 0, 0}));
    // One run spans several source lines, since \par, \line and \tab become characters and closing
    // the red group brings back 11 points without colour.
    expected.append(run(" back\nCaf\xC3\xA9 \xE2\x82\xAC 5\tx\n", 11));
    expected.append(run("big \xE2\x80\x9Cq\xE2\x80\x9D\n", 14, false, RgbColor{0, 77, 187}));
    // Index 7 lies beyond the two colours of the table and gives no colour, just like \cf0, so
    // both pieces merge into one run.
    expected.append(run("unknown colour auto", 14));
    EXPECT_EQ(RichText::fromRtf(rtf), expected);
}

TEST(RichText, ReadsUnicodeEscapesAndCharacterSets)
{
    const std::pair<std::string, std::string> cases[] = {
        {"{\\rtf1 \\u20013?x}", "\xE4\xB8\xADx"},
        {"{\\rtf1\\uc2 \\u20013\\'d6\\'d0x}", "\xE4\xB8\xADx"},  // two fallback bytes
        {"{\\rtf1\\uc0 \\u20013 x}", "\xE4\xB8\xADx"},
        {"{\\rtf1 {\\uc2 a}\\u20013?x}", "a\xE4\xB8\xADx"},  // \uc is group state
        {"{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},
        {"{\\rtf1 \\u-8704?\\u-10179?x}", "\xEF\xBF\xBD\xEF\xBF\xBDx"},              // halves out of order
        {"{\\rtf1 \\u-10179?}", "\xEF\xBF\xBD"},                                     // lone high half at the end
        {"{\\rtf1 \\'80\\'e9\\'9f \xE9}", "\xE2\x82\xAC\xC3\xA9\xC5\xB8 \xC3\xA9"},  // Windows-1252
        {"{\\rtf1 a\\\nb\\\r\nc}", "a\nb\nc"},  // backslash before a line break ends a paragraph
        {"{\\rtf1 a\r\nb\tc\\~ d\\-e}", "ab\tc\xC2\xA0 de"},
        {"{\\rtf1 a{\\*\\pict\\bin3 {}\\}b}", "ab"},  // raw bytes of \bin are not read as syntax
        {"{\\rtf1 {\\*\\unknowndest text}{\\fldinst HYPERLINK}{\\fldrslt shown}}", "shown"},
        {"{\\rtf1 x}\r\n\0"s, "x"},
    };
    for (const auto& [rtf, text] : cases)
        EXPECT_EQ(RichText::fromRtf(rtf).plainText(), text) << rtf;
}

TEST(RichText, GroupsSaveAndRestoreAttributes)
{
    // \fs30 is 15 points. \plain resets B to 12 inside its group, D gets that state back after C,
    // and E gets 15 bold back. \pard resets the paragraph but not the character attributes, so F
    // merges with E.
    const RichText rt = RichText::fromRtf(
        "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\fs30\\b A{\\plain B{\\cf1\\fs20 C}D}E\\pard F\\plain G}");
    RichText expected;
    expected.append(run("A", 15, true));
    expected.append(run("B", 12));
    expected.append(run("C", 10, false, RgbColor{1, 2, 3}));
    expected.append(run("D", 12));
    expected.append(run("EF", 15, true));
    expected.append(run("G", 12));
    EXPECT_EQ(rt, expected);
}

TEST(RichText, UnreadableInputGivesEmptyText)
{
    // The document group itself counts as the first level.
    const auto nested = [](size_t levels) {
        // The document group supplies one opening brace, so levels - 1 are added but levels are
        // closed: 3 gives "{\rtf1 {{x}}}".
        return "{\\rtf1 " + std::string(levels - 1, '{') + 'x' + std::string(levels, '}');
    };

    // The numeric cases lie just outside the signed 32-bit range (2147483648 and -2147483649), and
    // \bin50 announces more bytes than remain. Text after the closing brace is refused, unlike the
    // line breaks and NUL accepted above.
    const std::string cases[] = {
        "",
        "hello",
        "{\\rtf",
        "{\\rtf1 truncated",
        "{\\rtf1 {group}",
        "{\\rtf1 x}}",
        "{\\rtf1 x}trailing",
        " {\\rtf1 x}",
        "{rtf1 x}",
        "{\\ansi x}",
        "{\\rtf1 x\\",
        "{\\rtf1 \\'4",
        "{\\rtf1 \\'zz}",
        "{\\rtf1 \\fs99999999999999999999 x}",
        "{\\rtf1 \\fs2147483648 x}",
        "{\\rtf1 \\u-2147483649 x}",
        "{\\rtf1 {\\*\\pict\\bin50 short}}",
        "{\\rtf1 \\bin-1 x}",
        nested(kMaxRtfDepth + 1),
        "{\\rtf1\0\xff\xfe{{\x01\\\x80}"s,
    };
    for (const std::string& rtf : cases) {
        EXPECT_EQ(readRtf(rtf), std::nullopt) << rtf.substr(0, 60);
        EXPECT_TRUE(RichText::fromRtf(rtf).empty());
    }

    // The depth limit is inclusive; one level more is refused above.
    EXPECT_EQ(RichText::fromRtf(nested(kMaxRtfDepth)).plainText(), "x");
}

TEST(RichText, PseudoRandomDocumentsNeverBreakTheReader)
{
    // Bytes drawn mostly from RTF syntax, so many inputs are readable; whatever is read must
    // survive a write and a second read.
    const std::string alphabet = "{}\\\\\\'09afbucfsparlinetab -?;*\x80\xE9\n";
    // The fixed seed makes each run produce the same documents, so a failure can be repeated.
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of a generator modulo 2^32 repeat quickly (the lowest just alternates), so
        // they are dropped before callers take a remainder.
        return seed >> 8;
    };
    int readable = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string doc = "{\\rtf1 ";
        const size_t len = next() % 60;
        for (size_t k = 0; k < len; ++k)
            doc += alphabet[next() % alphabet.size()];
        doc += '}';
        const std::optional<RichText> rt = readRtf(doc);
        if (!rt)
            continue;
        ++readable;
        EXPECT_EQ(RichText::fromRtf(rt->toRtf()), *rt) << doc;
    }
    // Without this check the test would also pass if the reader refused all the documents.
    EXPECT_GT(readable, 100);
}
