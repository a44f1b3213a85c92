/*
 * Checks the ways a JSON value or text is written: compact text in one string, compact text in
 * chunks to a sink, and indented text from a value, from raw JSON text or call by call. The
 * compact writer is strict and refuses bad UTF-8 and malformed numbers, while the pretty one shows
 * them in a readable form. Expected texts are spelled out where the layout matters; elsewhere two
 * writers are held against each other or a text is read back. CollectingSink stands in for the
 * receiver and can refuse writes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace std::string_literals;

namespace {

// Keeps each chunk as it was handed over, so a test can check the sizes of the chunks as well as
// the text they add up to.
class CollectingSink final : public JsonSink {
public:
    // The chunk is stored before the answer is worked out, so a refused one is counted too. With
    // failAfter at 1 the first write returns true, the second returns false, and chunks then holds
    // 2.
    bool write(const char* data, std::size_t size) override
    {
        chunks.emplace_back(data, size);
        return chunks.size() <= failAfter;
    }
    std::string joined() const
    {
        std::string s;
        for (const auto& c : chunks)
            s += c;
        return s;
    }

    std::vector<std::string> chunks;
    // How many writes are accepted before the first refusal; the default is too large to be
    // reached.
    std::size_t failAfter = SIZE_MAX;
};

}  // namespace

TEST(JsonWriter, CompactTextKeepsOrderAndNumberText)
{
    AppContext ctx;
    // The source is already compact, so the output can be compared with it directly. Numbers such
    // as 2.50, 1E+2 and the thirty-digit one would come out changed if they passed through a
    // double.
    const std::string text =
        R"({"zeta":[1,2.50,-0,1E+2,123456789012345678901234567890],"alpha":{"n":null,"t":true,"f":false},"e":[],"o":{}})";
    auto doc = parseJson(text);
    ASSERT_TRUE(doc);
    EXPECT_EQ(toJsonText(*doc), text);
}

TEST(JsonWriter, EscapesStrings)
{
    AppContext ctx;
    // The NUL sits in the middle, so the word after it is lost if the writer stops at a terminator
    // instead of going by length. The slash, 0x7F and the multi-byte characters are expected back
    // unescaped.
    const std::string s = "q\"b\\c/\x01\x1F\n\t\b\f\r\x7F \xC3\xA9 \xF0\x9F\x98\x80"s + '\0' + "end";
    JsonValue arr = JsonValue::array();
    arr.push_back(s);
    EXPECT_EQ(toJsonText(arr), R"(["q\"b\\c/\u0001\u001F\n\t\b\f\r)"
                               "\x7F \xC3\xA9 \xF0\x9F\x98\x80"
                               R"(\u0000end"])");
    // Member names need the same escaping as string values.
    JsonValue obj = JsonValue::object();
    obj.set("k\"ey\n", 1.0 == 1.0);
    EXPECT_EQ(toJsonText(obj), R"({"k\"ey\n":true})");
}

TEST(JsonWriter, RoundTripsParsedDocuments)
{
    AppContext ctx;
    const char* docs[] = {
        R"([])",
        R"({})",
        R"({"a":"quote \" backslash \\ slash \/ controls \b\f\n\r\t \u0001 \u001f nul \u0000"})",
        R"(["\u00e9\u4e2d\ud83d\ude00", "raw é 中 😀", "a string that is clearly longer than fourteen bytes"])",
        R"([12345678901234567890123, -0.0, 1e400, 0.1, 1E-7, 18446744073709551616])",
        R"({"dup":1,"x":[{"y":{"z":[null,true,false]}}],"dup":2})",
        R"([[[[[[[[[[{"deep":[[[]]]}]]]]]]]]]])",
    };
    // The first output may differ from the source in spacing and escapes, so it is not compared
    // with it. Instead the value must survive a second reading, and writing that again must give
    // the same text. The number 1e400 is in the list because it is beyond the range of a double.
    for (const char* text : docs) {
        auto first = parseJson(text);
        ASSERT_TRUE(first) << text;
        auto written = toJsonText(*first);
        ASSERT_TRUE(written) << text;
        auto second = parseJson(*written);
        ASSERT_TRUE(second) << *written;
        EXPECT_EQ(*first, *second) << text;
        EXPECT_EQ(toJsonText(*second), written);
    }
}

TEST(JsonWriter, RefusesInvalidUtf8AndBadNumbers)
{
    AppContext ctx;
    // Sequences cut short at the very end of inline and heap strings must not be read past.
    const std::string invalid[] = {"\xFF",     "ab\xE2\x82",   "a long text that ends cut \xF0\x9F\x98",
                                   "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                   "x\x80y"};
    // Each text is tried as a value and as a member name, since both have to be checked. Besides
    // the cut sequences there are an overlong form (C0 AF), an encoded surrogate (ED A0 80), a
    // code point above U+10FFFF (F4 90 80 80) and a stray continuation byte.
    for (const std::string& s : invalid) {
        JsonValue asValue = JsonValue::array();
        asValue.push_back(s);
        JsonValue asKey = JsonValue::object();
        asKey.set(s, nullptr);
        EXPECT_FALSE(toJsonText(asValue)) << s;
        EXPECT_FALSE(toJsonText(asKey)) << s;
        CollectingSink sink;
        EXPECT_FALSE(writeJson(asValue, sink)) << s;
        const std::string pretty = toPrettyJson(asKey);
        // These three bytes are U+FFFD, the replacement character: the pretty writer puts it in
        // place of what it can't decode, so its output is valid UTF-8 even here.
        EXPECT_NE(pretty.find("\xEF\xBF\xBD"), std::string::npos) << s;
        EXPECT_TRUE(isValidUtf8(pretty)) << s;
    }
    // JsonValue::number takes these texts without complaint; it is the strict writer that turns
    // them down.
    for (const char* bad : {"01", "1.", "NaN", "", "1 "}) {
        JsonValue arr = JsonValue::array();
        arr.push_back(JsonValue::number(bad));
        EXPECT_FALSE(toJsonText(arr)) << bad;
    }
    JsonValue arr = JsonValue::array();
    arr.push_back(JsonValue::number("NaN"));
    // The pretty writer shows a malformed number in quotes, as if it were a string.
    EXPECT_EQ(toPrettyJson(arr), "[\n  \"NaN\"\n]");
}

TEST(JsonWriter, StreamsInChunksAndStopsWhenTheSinkFails)
{
    AppContext ctx;
    JsonValue big = JsonValue::array();
    for (int i = 0; i < 20000; ++i) {
        JsonValue item = JsonValue::object();
        item.set("id", JsonValue::number(i));
        item.set("name", "item number " + std::to_string(i));
        big.push_back(std::move(item));
    }
    const auto whole = toJsonText(big);
    ASSERT_TRUE(whole);
    // More than four full chunks of text guarantees at least five writes below, so the sizes of
    // the middle chunks really get tested.
    ASSERT_GT(whole->size(), 4u * 65536);

    CollectingSink sink;
    ASSERT_TRUE(writeJson(big, sink));
    EXPECT_EQ(sink.joined(), *whole);
    ASSERT_GE(sink.chunks.size(), 5u);
    // The last chunk is left out because it holds whatever remains. Adding 1 to i, rather than
    // taking 1 from the size, keeps the unsigned arithmetic from wrapping on an empty list.
    for (std::size_t i = 0; i + 1 < sink.chunks.size(); ++i)
        EXPECT_EQ(sink.chunks[i].size(), 65536u);
    EXPECT_LE(sink.chunks.back().size(), 65536u);

    CollectingSink failing;
    failing.failAfter = 1;
    EXPECT_FALSE(writeJson(big, failing));
    EXPECT_EQ(failing.chunks.size(), 2u);  // nothing more after the refused write

    CollectingSink small;
    // A text far smaller than one chunk must still reach the sink at the end.
    ASSERT_TRUE(writeJson(JsonValue::object(), small));
    EXPECT_EQ(small.joined(), "{}");
}

// The layout of a JSON text is that of toPrettyJson, with strings and numbers as written.
TEST(JsonWriter, PrettyTextOfAJsonTextLaysItOutAsItCame)
{
    AppContext ctx;
    // The last two texts are the awkward ones: spacing that has to be dropped, brackets and commas
    // inside a string that must not be laid out, a string ending in an escaped backslash, and one
    // with an escaped quote before a bracket.
    for (const char* text : {R"({"a":[1,"x"],"b":{},"c":{"d":null},"e":[]})", R"([[],[[]],{"k":{"l":[true,false]}}])",
                             " \n{ \"sp ace\" : [ 1 , 2 ] ,\t\"q\":\"a,b:{c}[d]\" }\r\n", "[\"\\\\\",\"\\\"]\"]"}) {
        auto doc = parseJson(std::string(text));
        ASSERT_TRUE(doc) << text;
        const PrettyJsonStart pretty = prettyJsonText(text, 1 << 20);
        EXPECT_EQ(pretty.text, toPrettyJson(*doc)) << text;
        EXPECT_TRUE(pretty.complete) << text;
    }
    // Escapes and number texts stay exactly as they came.
    EXPECT_EQ(prettyJsonText(R"({"s":"\u00e9\/","n":1.0E+2})", 100).text,
              "{\n  \"s\": \"\\u00e9\\/\",\n  \"n\": 1.0E+2\n}");
}

// Only as much of a text is laid out as is asked for, however long the text or its strings.
TEST(JsonWriter, PrettyTextStopsAtItsLimit)
{
    // One text is a single huge string and the other a hundred thousand tiny ones, so the limit
    // has to hold inside a token as well as between tokens.
    const std::string longString = "[\"" + std::string(1 << 20, 'v') + "\",1]";
    const std::string manyItems = [] {
        std::string t = "[";
        for (int i = 0; i < 100000; ++i)
            t += (i ? ",\"\xC3\xA9\"" : "\"\xC3\xA9\"");
        return t + "]";
    }();
    for (const std::string* text : {&longString, &manyItems}) {
        const std::string whole = prettyJsonText(*text, std::size_t{1} << 30).text;
        for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{4096}}) {
            const PrettyJsonStart start = prettyJsonText(*text, limit);
            EXPECT_FALSE(start.complete);
            EXPECT_LE(start.text.size(), limit);
            // A cut inside the two-byte character has to drop its first byte as well, so the text
            // may end one byte short of the limit.
            EXPECT_GE(start.text.size() + 1, limit);
            EXPECT_EQ(whole.compare(0, start.text.size(), start.text), 0);
            EXPECT_TRUE(isValidUtf8(start.text));
        }
    }
    // A cancelled layout stops within a few thousand tokens, however much it was allowed.
    const std::atomic<bool> cancelled{true};
    const PrettyJsonStart stopped = prettyJsonText(manyItems, std::size_t{1} << 30, &cancelled);
    EXPECT_FALSE(stopped.complete);
    // The full layout takes about 800,000 bytes, eight for each item, so staying below 65536 shows
    // that the flag was noticed early.
    EXPECT_LT(stopped.text.size(), 64u * 1024);
    // Text that is not JSON is laid out as well as it goes, and never read past its end.
    for (const char* broken : {"[[[", "{\"a\":", "]]}", "\"open", "[1,,2]"})
        EXPECT_LE(prettyJsonText(broken, 1000).text.size(), 1000u) << broken;
}

TEST(JsonWriter, PrettyTextIndentsByTwo)
{
    AppContext ctx;
    // Covers nested containers next to empty ones, which stay on one line as {} and [].
    auto doc = parseJson(R"({"a":[1,"x"],"b":{},"c":{"d":null},"e":[]})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(toPrettyJson(*doc),
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    \"x\"\n"
              "  ],\n"
              "  \"b\": {},\n"
              "  \"c\": {\n"
              "    \"d\": null\n"
              "  },\n"
              "  \"e\": []\n"
              "}");
}

namespace {

// Writes a value through the streaming pretty writer, call by call.
void stream(PrettyJsonWriter& w, const JsonValue& v)
{
    // Containers recurse through their contents. Commas, line breaks and indentation are left to
    // the writer; the caller's duty is the order of calls, with each key directly before its value
    // and each begin matched by its end.
    switch (v.type()) {
        case JsonValue::Type::Null:
            w.null();
            break;
        case JsonValue::Type::Bool:
            // A boolean fails the test here, so documents passed to this helper must not contain
            // one.
            ADD_FAILURE() << "no booleans in the rows";
            break;
        case JsonValue::Type::Number:
            w.number(v.stringView());
            break;
        case JsonValue::Type::String:
            w.string(v.stringView());
            break;
        case JsonValue::Type::Array:
            w.beginArray();
            for (const JsonValue& e : v.elements())
                stream(w, e);
            w.endArray();
            break;
        case JsonValue::Type::Object:
            w.beginObject();
            for (const JsonMember& m : v.members()) {
                w.key(m.name());
                stream(w, m.value);
            }
            w.endObject();
            break;
    }
}

}  // namespace

TEST(JsonWriter, StreamedPrettyTextIsThePrettyText)
{
    AppContext ctx;
    JsonValue doc = *parseJson(R"({"a":[1,"x\n\"q\"",[],{}],"b":{},"c":{"d":null,"e":[[2.50]]},"f":"caf\u00e9"})");
    // Texts the strict writer refuses are shown alike: bad UTF-8 and a number that is none.
    doc.set("g", JsonValue(std::string_view("\xC3(")));
    doc.set("h", JsonValue::number("NaN"));
    CollectingSink sink;
    PrettyJsonWriter w(sink);
    stream(w, doc);
    // The sink is read only after finish has succeeded, when the whole text has been handed over.
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(sink.joined(), toPrettyJson(doc));

    CollectingSink empty;
    PrettyJsonWriter e(empty);
    e.beginArray();
    e.endArray();
    ASSERT_TRUE(e.finish());
    EXPECT_EQ(empty.joined(), "[]");
}

TEST(JsonWriter, LongStringsEscapeLikeShortOnes)
{
    // Runs are copied eight bytes at a time: escapes at every position of a run, and the tail.
    AppContext ctx;
    const std::string pieces[] = {"a", "\"", "\\", "\n", "\x01", "\x1F", " ", "\xC3\xA9", "/", "\x7F"};
    // A fixed seed gives the same texts on every run, so the round number in a failure message is
    // enough to find the text again.
    std::uint64_t seed = 7;
    for (int round = 0; round < 300; ++round) {
        std::string text, expected = "[\"";
        // Zero to 39 pieces, so the empty string and many different lengths of the tail come up.
        const int count = round % 40;
        for (int i = 0; i < count; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            // The low bits of such a generator repeat after short periods, so the choice is made
            // from the high ones.
            const std::string& piece = pieces[(seed >> 33) % std::size(pieces)];
            text += piece;
            if (piece == "\"" || piece == "\\")
                expected += "\\" + piece;
            else if (piece == "\n")
                expected += "\\n";
            else if (piece == "\x01")
                expected += "\\u0001";
            else if (piece == "\x1F")
                expected += "\\u001F";
            else
                expected += piece;
        }
        expected += "\"]";
        JsonValue arr = JsonValue::array();
        arr.push_back(text);
        EXPECT_EQ(toJsonText(arr), expected) << round;
    }
}

TEST(JsonWriter, Utf8Validation)
{
    // Several of these lie right at a boundary: F4 8F BF BF is U+10FFFF, the last code point,
    // while ED 9F BF (U+D7FF) and EE 80 80 (U+E000) enclose the surrogates. Sixteen plain bytes
    // come before one sequence to place it behind a longer ASCII run.
    for (const std::string& ok : {""s, "plain"s, "\xC3\xA9"s, "\xE2\x82\xAC"s, "\xF0\x9F\x98\x80"s, "\xF4\x8F\xBF\xBF"s,
                                  "\xED\x9F\xBF"s, "\xEE\x80\x80"s, "0123456789abcdef\xC3\xA9"s, "\0"s})
        EXPECT_TRUE(isValidUtf8(ok)) << ok;
    // The counterparts just past the boundaries: C1 BF, E0 9F BF and F0 8F BF BF are overlong
    // forms of U+007F, U+07FF and U+FFFF, ED BF BF is the surrogate U+DFFF, and F4 90 80 80 would
    // be U+110000.
    for (const std::string& bad : {"\x80"s, "\xC2"s, "\xC1\xBF"s, "\xE0\x9F\xBF"s, "\xED\xBF\xBF"s, "\xF0\x8F\xBF\xBF"s,
                                   "\xF4\x90\x80\x80"s, "\xF5\x80\x80\x80"s, "\xE2\x28\xA1"s, "0123456789abcdef\xFF"s})
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
}
