/*
 * Checks the way from a Content-Type value to well-formed UTF-8 text. The first two tests cover
 * the choice of a charset, first as the value names it, then with the defaults used for a body.
 * The last two cover converting the bytes of a charset and repairing malformed UTF-8. In these
 * cases bad input doesn't make decoding fail: unreadable bytes come out as U+FFFD and the text
 * around them is kept.
 */
#include <gtest/gtest.h>

#include "network/http/HttpTextDecoding.h"

using namespace vantor;

namespace {
// U+FFFD, the replacement character, as its three UTF-8 bytes. Being a std::string, it can be
// joined to literals with + in the tables.
const std::string kFffd = "\xEF\xBF\xBD";
}

TEST(HttpTextDecoding, FindsTheCharsetParameter)
{
    // The multipart row hides charset=x inside a quoted boundary, where it must not count as a
    // parameter; the real one follows, in another letter case and with spaces round the equals
    // sign. The name must match whole, so charsetx finds nothing. Results are lower case and
    // without quotes.
    const struct {
        std::string_view contentType;
        std::string_view charset;
    } cases[] = {
        {"text/plain; charset=ISO-8859-1", "iso-8859-1"},
        {"text/html;charset=\"UTF-8\"", "utf-8"},
        {"application/json", ""},
        {"", ""},
        {"multipart/x; boundary=\"a;charset=x\"; Charset = Windows-1252 ", "windows-1252"},
        {"text/plain; format=flowed; charset=us-ascii", "us-ascii"},
        {"text/plain; charsetx=utf-8", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(charsetOfContentType(c.contentType), c.charset) << c.contentType;
}

TEST(HttpTextDecoding, BodyCharsetDefaultsToLatin1ExceptForJson)
{
    // The +json suffix counts as JSON too, and neither letter case nor an unrelated parameter
    // changes that.
    const std::pair<const char*, const char*> cases[] = {
        {"text/html", "iso-8859-1"},
        {"text/plain; format=flowed", "iso-8859-1"},
        {"", "iso-8859-1"},
        {"application/json", "utf-8"},
        {"Application/JSON ; foo=bar", "utf-8"},
        {"application/problem+json", "utf-8"},
        {"application/json; charset=ISO-8859-1", "iso-8859-1"},  // a named charset always wins
    };
    for (auto [type, charset] : cases)
        EXPECT_EQ(bodyCharsetOfContentType(type), charset) << type;
}

TEST(HttpTextDecoding, DecodesTheCommonCharsets)
{
    // An empty or unknown charset is read as Latin-1, where a byte is the code point of the same
    // number: E9 becomes U+00E9, written C3 A9. windows-1252 differs from it between 80 and 9F, so
    // 80 is the euro sign, but the unassigned 9D passes through as U+009D. In the utf-16be row
    // D83D and DE00 are a surrogate pair and join to U+1F600. The UTF-16 rows pass a length to
    // keep their zero bytes.
    const struct {
        std::string_view charset;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"utf-8", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"UTF8", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // a byte order mark stays: the bytes are unchanged
        {"", "caf\xE9 \x80", "caf\xC3\xA9 \xC2\x80"},
        {"iso-8859-1", "\xA3\xFF", "\xC2\xA3\xC3\xBF"},
        {"latin1", "\xE9", "\xC3\xA9"},
        {"no-such-charset", "\xE9", "\xC3\xA9"},
        {"us-ascii", "ok\xE9", "ok" + kFffd},
        {"windows-1252", "\x80\x93\x9D\xE9", "\xE2\x82\xAC\xE2\x80\x9C\xC2\x9D\xC3\xA9"},
        {"utf-16le", std::string("h\0\xE9\0", 4), "h\xC3\xA9"},
        {"utf-16be", std::string("\0h\xD8\x3D\xDE\x00", 6), "h\xF0\x9F\x98\x80"},
        {"utf-16", std::string("\xFF\xFEh\0", 4), "h"},
        {"utf-16", std::string("\xFE\xFF\0h", 4), "h"},
        {"utf-16", std::string("\0h", 2), "h"},                    // no mark: big-endian
        {"utf-16le", std::string("\x3D\xD8h\0", 4), kFffd + "h"},  // a lone high surrogate
        {"utf-16le", std::string("h\0x", 3), "h" + kFffd},         // an odd byte at the end
        {"koi8-r", "\xF0\xD2\xC9", "\xD0\x9F\xD1\x80\xD0\xB8"},    // through iconv
        {"shift_jis", "\x82\xA0\xFF", "\xE3\x81\x82" + kFffd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        const std::string text = decodeTextToUtf8(c.bytes, c.charset);
        EXPECT_EQ(text, c.text);
        // Repair changes nothing in well-formed text, so equality shows this for the output of
        // each row, whichever charset it used.
        EXPECT_EQ(repairUtf8(text), text);  // always well-formed
    }
}

TEST(HttpTextDecoding, ReplacesEachMaximalInvalidUtf8SubpartOnce)
{
    // A maximal subpart is the longest valid beginning of a sequence. E2 82 could start a
    // character, so the pair gets one mark. E0 must be followed by A0 to BF, so in E0 80 AF each
    // byte is replaced alone. The byte that breaks a sequence is read again as a new start, which
    // is why the bracket survives.
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain ascii, long enough to take the fast path", "plain ascii, long enough to take the fast path"},
        {"\xC3", kFffd},         // truncated at the end
        {"\xC3(", kFffd + "("},  // missing continuation
        {"\xE2\x82", kFffd},     // one subpart, one replacement
        {"\xE2\x82(", kFffd + "("},
        {"\xF0\x9F\x98", kFffd},
        {"\x80\xBF", kFffd + kFffd},                          // lone continuations
        {"\xC0\xAF", kFffd + kFffd},                          // overlong
        {"\xE0\x80\xAF", kFffd + kFffd + kFffd},              // overlong three-byte form
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // a surrogate
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
        {"\xFF\xFE", kFffd + kFffd},
        {"12345678\xE9", "12345678" + kFffd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(repairUtf8(c.bytes), c.text);
        // Decoding as utf-8 has to repair in the same way, so both functions are held to one
        // table.
        EXPECT_EQ(decodeTextToUtf8(c.bytes, "utf-8"), c.text);
    }
}
