/*
 * Exercises the JSON reader through its several entry points: parsing from a view, a string or a
 * padded buffer, checking without building values, and parsing with array elements merged. Most
 * tests share a fixture that collects log lines, so a refused text can be checked for its error
 * and for exactly one matching line. Other tests look at the built values: number text, member
 * order, repeated keys and depth. The last ones fold arrays into a single element and run the
 * reader short of memory, where the failure must not be taken for malformed text.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "MemoryTesting.h"
#include "json/JsonMerge.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace std::string_literals;

namespace {

// Captures the diagnostics lines of one test.
class JsonReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The line is copied into an owned string, since the view is only a parameter of the call
        // and the tests read the lines later.
        m_ctx.log().setSink([this](std::string_view line) { m_lines.emplace_back(line); });
    }

    AppContext m_ctx;
    std::vector<std::string> m_lines;
};

// The opener is repeated depth times, then comes inner, then as many closers: depth 2 with
// brackets and "1" gives [[1]]. An opener that holds both a bracket and a brace adds two levels
// per repetition.
std::string nested(std::size_t depth, const std::string& open, const std::string& close, const std::string& inner = "")
{
    std::string s;
    for (std::size_t i = 0; i < depth; ++i)
        s += open;
    s += inner;
    for (std::size_t i = 0; i < depth; ++i)
        s += close;
    return s;
}

struct Case {
    const char* name;
    // A std::string and not a char pointer, because some cases hold NUL bytes that would cut a C
    // string short.
    std::string text;
};

}  // namespace

TEST_F(JsonReaderTest, AcceptsValidDocuments)
{
    // Some of these look doubtful but are valid: DEL may stand raw in a string, as JSON only
    // forbids raw characters below 0x20, and a number may have more digits than any built-in
    // integer type can hold.
    const Case accepted[] = {
        {"y_empty_array", "[]"},
        {"y_empty_object", "{}"},
        {"y_trailing_space", "[1]   \n"},
        {"y_leading_space", " \t\r\n{\"a\":1}"},
        {"y_nested_empty", "[[],{},[{}]]"},
        {"y_escaped_nul", R"(["\u0000"])"},
        {"y_all_escapes", R"(["\"\\\/\b\f\n\r\t"])"},
        {"y_surrogate_pair", R"(["\ud83d\ude00"])"},
        {"y_raw_utf8", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]"},
        {"y_empty_key", R"({"":""})"},
        {"y_literals", "[true,false,null]"},
        {"y_numbers", "[0,-0,1.5,-0.0e0,1E+2,1e-2,123456789012345678901234567890]"},
        {"y_space_around_tokens", " [ 1 , { \"a\" : [ ] } ] "},
        {"y_del_char_in_string", "[\"\x7F\"]"},
    };
    for (const Case& c : accepted) {
        std::string error;
        EXPECT_TRUE(parseJson(std::string_view(c.text), &error).has_value()) << c.name << ": " << error;
        EXPECT_TRUE(isJsonDocument(c.text)) << c.name;
    }
    // Reading valid text must leave the log empty. The lines are never cleared in this test, so
    // the check covers all the cases at once.
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(JsonReaderTest, RejectsInvalidDocumentsWithOneLogLine)
{
    // Stricter than the JSON standard in one respect: a bare string, number or literal is refused
    // as a document, so callers can rely on an object or an array. The NUL cases need the s
    // suffix, which takes the length of the literal; without it the text would end at the NUL and
    // "[1]\0" would be a valid document.
    const Case rejected[] = {
        // structure
        {"n_trailing_comma_array", "[1,]"},
        {"n_trailing_comma_object", R"({"a":1,})"},
        {"n_leading_comma", "[,1]"},
        {"n_double_comma", "[1,,2]"},
        {"n_missing_comma", "[1 2]"},
        {"n_missing_member_comma", R"({"a":1 "b":2})"},
        {"n_missing_colon", R"({"a" 1})"},
        {"n_missing_value", R"({"a":})"},
        {"n_number_key", R"({1:2})"},
        {"n_single_quotes", "['a']"},
        {"n_unclosed_array", "[1"},
        {"n_unclosed_object", R"({"a":1)"},
        {"n_unclosed_string", R"(["abc])"},
        {"n_lone_bracket", "["},
        {"n_extra_close", "[1]]"},
        {"n_garbage_after", "[1] x"},
        {"n_second_document", "[1][2]"},
        {"n_comment_after", "[1] // note"},
        {"n_comment_before", "/* c */[1]"},
        {"n_byte_order_mark", "\xEF\xBB\xBF[1]"},
        // top level
        {"n_top_string", R"("str")"},
        {"n_top_number", "123"},
        {"n_top_true", "true"},
        {"n_top_null", "null"},
        {"n_empty", ""},
        {"n_only_space", "  \n "},
        // numbers
        {"n_leading_zero", "[01]"},
        {"n_negative_leading_zero", "[-01]"},
        {"n_plus", "[+1]"},
        {"n_trailing_dot", "[1.]"},
        {"n_leading_dot", "[.5]"},
        {"n_bare_minus", "[-]"},
        {"n_empty_exponent", "[1e]"},
        {"n_signed_empty_exponent", "[1E+]"},
        {"n_hex", "[0x10]"},
        {"n_infinity", "[Infinity]"},
        {"n_nan", "[NaN]"},
        {"n_minus_infinity", "[-Infinity]"},
        {"n_two_dots", "[1.2.3]"},
        {"n_letters_after_number", "[12abc]"},
        {"n_number_as_key_value", R"({"a":-})"},
        // literals
        {"n_short_true", "[tru]"},
        {"n_long_true", "[truex]"},
        {"n_capital_true", "[True]"},
        {"n_short_null", "[nul]"},
        {"n_falsey", "[falsy]"},
        // strings
        {"n_raw_control", "[\"a\x01\"]"},
        {"n_raw_tab", "[\"a\tb\"]"},
        {"n_raw_newline", "[\"a\nb\"]"},
        {"n_raw_control_in_key", "{\"a\x1F\":1}"},
        {"n_bad_escape", R"(["\x"])"},
        {"n_short_unicode_escape", R"(["\u12"])"},
        {"n_bad_hex_escape", R"(["\u00G0"])"},
        {"n_lone_high_surrogate", R"(["\ud800"])"},
        {"n_lone_low_surrogate", R"(["\udc00"])"},
        {"n_high_surrogate_then_text", R"(["\ud800x"])"},
        {"n_high_surrogate_then_bmp", R"(["\ud800\u0041"])"},
        {"n_lone_surrogate_in_key", R"({"\udfff":1})"},
        {"n_bad_escape_in_key", R"({"\q":1})"},
        // UTF-8
        {"n_invalid_byte", "[\"\xFF\"]"},
        {"n_overlong", "[\"\xC0\xAF\"]"},
        {"n_encoded_surrogate", "[\"\xED\xA0\x80\"]"},
        {"n_truncated_sequence", "[\"\xE2\x82\"]"},
        {"n_above_max_code_point", "[\"\xF4\x90\x80\x80\"]"},
        {"n_invalid_utf8_in_key", "{\"\xFE\":1}"},
        {"n_invalid_utf8_after", "[1]\xFF"},
        // NUL bytes
        {"n_nul_after", "[1]\0"s},
        {"n_nul_in_string", "[\"a\0b\"]"s},
        {"n_nul_before", "\0[1]"s},
        {"n_nul_in_number", "[1\0]"s},
    };
    for (const Case& c : rejected) {
        // Cleared for each text so that the count of one below belongs to this text alone.
        m_lines.clear();
        std::string error;
        EXPECT_FALSE(parseJson(std::string_view(c.text), &error).has_value()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        // The error goes into a single log line, so it must not contain a line break.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
        ASSERT_EQ(m_lines.size(), 1u) << c.name;
        // The log line may add words around the error but has to contain it whole.
        EXPECT_NE(m_lines[0].find(error), std::string::npos) << c.name;
        // The check that builds nothing refuses the same texts for the same reason.
        std::string checkError;
        // Called after the log lines were counted, so this test doesn't settle whether the check
        // logs as well.
        EXPECT_FALSE(isJsonDocument(c.text, &checkError)) << c.name;
        EXPECT_EQ(checkError, error) << c.name;
    }
}

TEST_F(JsonReaderTest, ErrorsNameThePlace)
{
    std::string error;
    // Offsets are bytes counted from 0 and point to the start of the bad token: the number 01
    // begins at byte 10, and it is not the 1 at byte 11 that is reported.
    EXPECT_FALSE(parseJson(R"({"a":[1,2,01]})", &error));
    EXPECT_EQ(error, "invalid number at offset 10");
    // Trailing text has two messages. Here the last character is no closing bracket, which is
    // reported first. In the next case the text does end in a brace, so the document is read and
    // the second one is found at offset 8; the final newline doesn't count.
    EXPECT_FALSE(parseJson("[1]   x", &error));
    EXPECT_EQ(error, "expected ']' at the end of the text at offset 6");
    EXPECT_FALSE(parseJson("{\"a\":1} {}\n", &error));
    EXPECT_EQ(error, "unexpected text after the document at offset 8");
    EXPECT_FALSE(parseJson("[\"ok\"]\0"s, &error));
    EXPECT_EQ(error, "NUL byte at offset 6");
    EXPECT_FALSE(parseJson("  42", &error));
    EXPECT_EQ(error, "the document must be an object or an array at offset 2");
    // Reported at the lead byte of the broken sequence, offset 8, and not at the byte after it
    // that fails to continue it.
    EXPECT_FALSE(parseJson("[\"ok\",\"b\xC3\x28\"]", &error));
    EXPECT_EQ(error, "invalid UTF-8 at offset 8");
    // The escaped quote in the key counts as the two bytes it has in the text, which puts the tab
    // at offset 9. Offsets refer to the input, not to the decoded strings.
    EXPECT_FALSE(parseJson("{\"a\\\"\":\"x\ty\"}", &error));
    EXPECT_EQ(error, "control character not escaped in a string at offset 9");
}

TEST_F(JsonReaderTest, LogSinkMayReadJsonItself)
{
    // The failure is logged after the reader is done, so a sink that reads JSON works.
    std::vector<bool> innerResults;
    m_ctx.log().setSink([&](std::string_view) { innerResults.push_back(parseJson("[1]").has_value()); });
    // One failure gives one log line, so the sink runs once. The text it reads is valid and logs
    // nothing, so the sink doesn't call itself again.
    EXPECT_FALSE(parseJson("[01]"));
    EXPECT_EQ(innerResults, std::vector<bool>{true});
}

TEST_F(JsonReaderTest, DecodesStringsAndEscapes)
{
    auto doc = parseJson(
        R"(["\ud83d\ude00", "\u0000", "\"\\\/\b\f\n\r\t", "\u00e9\u20AC", "plain text that is long", "esc\u0061ped and long enough"])");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->size(), 6u);
    EXPECT_EQ((*doc)[0].stringView(), "\xF0\x9F\x98\x80");
    // The s suffix matters here too: the expected value is one NUL character, while a plain
    // literal would compare as a string of length 0.
    EXPECT_EQ((*doc)[1].stringView(), "\0"s);
    EXPECT_EQ((*doc)[2].stringView(), "\"\\/\b\f\n\r\t");
    EXPECT_EQ((*doc)[3].stringView(), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ((*doc)[4].stringView(), "plain text that is long");
    EXPECT_EQ((*doc)[5].stringView(), "escaped and long enough");
    for (const JsonValue& v : doc->elements())
        EXPECT_TRUE(v.isString());
}

TEST_F(JsonReaderTest, KeepsNumberTextAndTypes)
{
    auto doc = parseJson(
        R"({"n":[0, -0, 12345678901234567890, 1234567890123456789012345678901234567890, -0.0, 1E+2, 1.50, 2e-308],)"
        R"( "t":true, "f":false, "z":null, "o":{"k":[{}]}})");
    ASSERT_TRUE(doc);
    // Numbers are compared as text because a conversion would lose what is tested: the sign of -0,
    // the zero in 1.50, the capital E, and the digits of the 40-digit integer, which fits neither
    // a 64-bit integer nor a double exactly.
    const char* numbers[] = {
        "0",    "-0",    "12345678901234567890", "1234567890123456789012345678901234567890", "-0.0", "1E+2",
        "1.50", "2e-308"};
    const JsonValue* n = doc->find("n");
    ASSERT_TRUE(n && n->isArray());
    // The loop below indexes by the expected count, so a shorter array has to end the test here.
    ASSERT_EQ(n->size(), std::size(numbers));
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        EXPECT_TRUE((*n)[i].isNumber());
        EXPECT_EQ((*n)[i].stringView(), numbers[i]);
    }
    EXPECT_EQ(*doc->find("t"), JsonValue(true));
    EXPECT_EQ(*doc->find("f"), JsonValue(false));
    EXPECT_TRUE(doc->find("z")->isNull());
    const JsonValue* o = doc->find("o");
    ASSERT_TRUE(o && o->isObject());
    ASSERT_TRUE(o->find("k") && o->find("k")->isArray());
    EXPECT_TRUE((*o->find("k"))[0].isObject());
    EXPECT_TRUE((*o->find("k"))[0].empty());
}

TEST_F(JsonReaderTest, MembersKeepTextOrderAndLastValueOfRepeatedKey)
{
    struct DupCase {
        const char* text;
        std::vector<std::pair<std::string, std::string>> members;  // name, number text
    };
    const DupCase cases[] = {
        {R"({"z":1,"a":2,"m":3})", {{"z", "1"}, {"a", "2"}, {"m", "3"}}},
        {R"({"a":1,"b":2,"a":3})", {{"a", "3"}, {"b", "2"}}},
        {R"({"a":1,"a":2,"a":3})", {{"a", "3"}}},
        {R"({"a":1,"b":2,"a":3,"c":4,"b":5})", {{"a", "3"}, {"b", "5"}, {"c", "4"}}},
        {R"({"a":1,"\u0061":2})", {{"a", "2"}}},  // same key once unescaped
        {R"({"a long key beyond inline":1,"x":2,"a long key beyond inline":3})",
         {{"a long key beyond inline", "3"}, {"x", "2"}}},
        {R"({"":1,"":2})", {{"", "2"}}},
    };
    for (const DupCase& c : cases) {
        auto doc = parseJson(c.text);
        ASSERT_TRUE(doc) << c.text;
        ASSERT_EQ(doc->size(), c.members.size()) << c.text;
        for (std::size_t i = 0; i < c.members.size(); ++i) {
            EXPECT_EQ(doc->members()[i].name(), c.members[i].first) << c.text;
            EXPECT_EQ(doc->members()[i].value.stringView(), c.members[i].second) << c.text;
        }
    }
}

TEST_F(JsonReaderTest, LargeObjectAndArray)
{
    // 100k members, then three keys repeated; the large-object path must keep the same rule.
    constexpr int kCount = 100000;
    std::string text = "{";
    for (int i = 0; i < kCount; ++i)
        text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // Each generated member ends in a comma, so this tail completes the object. It repeats a key
    // from near the start, the last one and the first one, with other types than before, so a
    // replacement must change the type along with the value.
    text += R"("key5":"five","key99999":[true],"key0":null})";
    auto doc = parseJson(text);
    ASSERT_TRUE(doc);
    // Still 100000, not 100003: the three repeats must not add members.
    ASSERT_EQ(doc->size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(doc->members()[0].name(), "key0");
    EXPECT_TRUE(doc->members()[0].value.isNull());
    EXPECT_EQ(doc->members()[5].value.stringView(), "five");
    EXPECT_EQ(doc->members()[kCount - 1].name(), "key99999");
    EXPECT_TRUE(doc->members()[kCount - 1].value.isArray());
    EXPECT_EQ(doc->members()[1234].name(), "key1234");
    EXPECT_EQ(doc->members()[1234].value.stringView(), "1234");

    std::string array = "[";
    for (int i = 0; i < kCount; ++i)
        array += (i ? "," : "") + std::to_string(i);
    array += "]";
    auto arr = parseJson(array);
    ASSERT_TRUE(arr);
    ASSERT_EQ(arr->size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ((*arr)[kCount - 1].stringView(), std::to_string(kCount - 1));
}

TEST_F(JsonReaderTest, NestingLimitIs512)
{
    // Arrays and objects count alike. 511 objects around an empty one make 512 levels and pass.
    // 256 repetitions of array plus object also make 512; the scalar 1 inside adds none, but [1]
    // adds the 513th.
    EXPECT_TRUE(parseJson(nested(512, "[", "]")));
    EXPECT_FALSE(parseJson(nested(513, "[", "]")));
    EXPECT_TRUE(parseJson(nested(511, "{\"a\":", "}", "{}")));
    EXPECT_FALSE(parseJson(nested(512, "{\"a\":", "}", "{}")));
    EXPECT_TRUE(parseJson(nested(256, "[{\"k\":", "}]", "1")));
    EXPECT_FALSE(parseJson(nested(256, "[{\"k\":", "}]", "[1]")));

    std::string error;
    EXPECT_FALSE(parseJson(nested(100000, "[", "]"), &error));  // fails early, no deep recursion
    // The first 512 brackets are at offsets 0 to 511, so the one that goes too deep is at 512. The
    // error stops there, however long the rest is.
    EXPECT_EQ(error, "nesting deeper than 512 levels at offset 512");

    // The innermost value of a deep document is really there.
    auto doc = parseJson(nested(500, "[", "]", R"({"deep":"yes"})"));
    ASSERT_TRUE(doc);
    // A pointer into the document, moved one level down per step, so doc has to stay alive until
    // the end. 500 arrays plus the object make 501 levels, within the limit.
    const JsonValue* v = &*doc;
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(v->isArray());
        ASSERT_EQ(v->size(), 1u);
        v = &(*v)[0];
    }
    ASSERT_TRUE(v->find("deep"));
    EXPECT_EQ(v->find("deep")->stringView(), "yes");
}

TEST_F(JsonReaderTest, InputFormsReadOnlyTheirText)
{
    // A view into a larger buffer: what follows the view must not be read as part of it.
    const std::string buffer = "[1,2]  garbage";
    // Only the five bytes of [1,2] belong to the view; the text behind them would be refused as
    // trailing text if it were read.
    auto doc = parseJson(std::string_view(buffer).substr(0, 5));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->size(), 2u);

    // The string form reserves padding when it is missing and leaves the content alone.
    std::string owned = R"({"a":"b"})";
    // Asks the string to give up spare capacity, so that the capacity check below shows what the
    // reader reserved.
    owned.shrink_to_fit();
    const std::string before = owned;
    // A string that isn't const takes the overload that may grow it. Its characters stay the same,
    // but a reallocation can move them, so pointers and views into the string taken before the
    // call may no longer be valid.
    auto fromString = parseJson(owned);
    ASSERT_TRUE(fromString);
    EXPECT_EQ(owned, before);
    EXPECT_GE(owned.capacity(), owned.size() + kJsonReadPadding);
    EXPECT_EQ(fromString->find("a")->stringView(), "b");

    // A caller-padded buffer, with garbage in the padding.
    std::string padded = "[true]";
    // The padding is filled with closing brackets on purpose: read as part of the text, they would
    // make the document invalid. The reader may touch these bytes but must not give them meaning.
    padded += std::string(kJsonReadPadding, ']');
    auto fromPadded = parseJsonPadded(std::string_view(padded).substr(0, 6));
    ASSERT_TRUE(fromPadded);
    EXPECT_EQ((*fromPadded)[0], JsonValue(true));
}

TEST_F(JsonReaderTest, ReaderIsReusableAfterFailuresAndAcrossThreads)
{
    // One failure happens inside three open containers and one at the depth limit. Neither may
    // leave state behind that the next, valid read would see.
    EXPECT_FALSE(parseJson(R"({"a":[1,2,{"b":01}]})"));
    EXPECT_FALSE(parseJson(nested(600, "[", "]")));
    auto doc = parseJson(R"({"a":[1,2,{"b":1}]})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->find("a")->size(), 3u);

    std::vector<std::thread> threads;
    // One counter per thread, each written by its own thread only, so no lock is needed. They are
    // read after the join.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &good] {
            for (int i = 0; i < 200; ++i) {
                const std::string text = R"({"thread":)" + std::to_string(t) + R"(,"i":[)" + std::to_string(i) + "]}";
                auto v = parseJson(text);
                if (v && v->find("thread")->stringView() == std::to_string(t) &&
                    (*v->find("i"))[0].stringView() == std::to_string(i))
                    ++good[t];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(good, std::vector<int>(4, 200));
}

TEST(JsonNumberText, FollowsTheJsonGrammar)
{
    // An exponent may have leading zeros, as in 1e-05, but the integer part may not. A point or an
    // exponent sign needs digits after it, and surrounding spaces are refused because the whole
    // text has to be the number.
    for (const char* ok : {"0", "-0", "7", "-12", "10", "0.5", "-0.0", "1e5", "1E+5", "1e-05", "123.456e789"})
        EXPECT_TRUE(isJsonNumberText(ok)) << ok;
    for (const char* bad : {"", "-", "+1", "01", "-01", "1.", ".1", "1e", "1e+", "1.e5", "0x1", "1 ", " 1", "NaN",
                            "1.5.5", "1e5e5", "--1"})
        EXPECT_FALSE(isJsonNumberText(bad)) << bad;
}

TEST_F(JsonReaderTest, MergedElementsFoldEachArrayIntoOneElementAndCheckTheRest)
{
    struct Case {
        const char* text;
        const char* kept;  // compact JSON of the result; null: refused
    };
    // Traced for the first case: x stays 1 although a later element has 5. t starts as null,
    // becomes "s" and ignores the 7 after it. y is added behind them, and z remains null because
    // no element gives it a value.
    for (const Case& c : {
             // Members of all elements, first seen first, each typed by its first value that is
             // not null; nested objects and arrays fold the same way.
             Case{R"({"a":[{"x":1,"t":null},{"y":2,"t":"s","x":5},{"t":7,"z":null}]})",
                  R"({"a":[{"x":1,"t":"s","y":2,"z":null}]})"},
             Case{R"([{"o":{"p":1}},{"o":null},{"o":{"q":"w","p":3}},{"o":"text"}])", R"([{"o":{"p":1,"q":"w"}}])"},
             Case{R"({"s":[{"i":[{"k":1}]},{"i":[]},{"i":[{"m":true},{"k":2}]}]})",
                  R"({"s":[{"i":[{"k":1,"m":true}]}]})"},
             Case{R"({"b":[[1,2],[3]],"c":[],"d":{"e":[null,"s"]},"n":[null,null],"f":7})",
                  R"({"b":[[1]],"c":[],"d":{"e":["s"]},"n":[null],"f":7})"},
             // A value of another kind than the first one adds nothing.
             Case{R"([{"k":[true,false]},{"k":[]},3,{"j":1}])", R"([{"k":[true],"j":1}])"},
             Case{R"([[[[1],[2]]],[[[3]]]])", R"([[[[1]]]])"},
             Case{R"([1,{"a":tru}])", nullptr},  // later elements are checked all the same
             Case{R"({"a":[1,2,]})", nullptr},
             Case{R"([1,"\ud800"])", nullptr},
         }) {
        std::string text = c.text;
        const std::optional<JsonValue> value = parseJsonMergedElements(text);
        if (!c.kept) {
            EXPECT_FALSE(value) << c.text;
            continue;
        }
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(toJsonText(*value).value_or("?"), c.kept) << c.text;
        // Folding the whole value gives the same.
        const std::optional<JsonValue> whole = parseJson(std::string_view(c.text));
        ASSERT_TRUE(whole);
        JsonMerger merger;
        merger.add(*whole);
        EXPECT_EQ(toJsonText(merger.result()).value_or("?"), c.kept) << c.text;
    }
}

TEST_F(JsonReaderTest, MergedElementsOfAnObjectWithManyMembersInEveryOrder)
{
    // Past the size where members are found through a table, and in an order that differs
    // from element to element.
    std::string text = "[";
    for (int e = 0; e < 3; ++e) {
        text += e ? ",{" : "{";
        for (int i = 0; i < 100; ++i) {
            // The second element lists its keys backwards, k99 to k0. Members must be matched by
            // name, since the same position holds another key there.
            const int k = e == 1 ? 99 - i : i;
            text += (i ? ",\"k" : "\"k") + std::to_string(k) + (e == 2 && k == 50 ? "\":null" : "\":1");
        }
        text += e == 2 ? ",\"extra\":\"x\"}" : "}";
    }
    text += "]";
    const std::optional<JsonValue> value = parseJsonMergedElements(text);
    ASSERT_TRUE(value);
    ASSERT_EQ(value->size(), 1u);
    const JsonValue& element = (*value)[0];
    // The 100 keys of the first element in their first order, plus "extra", which only the last
    // element has and which therefore comes at the end.
    ASSERT_EQ(element.size(), 101u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(element.members()[static_cast<std::size_t>(i)].name(), "k" + std::to_string(i));
    EXPECT_EQ(element.members()[100].name(), "extra");
    // The last element has null for k50, and a null must not replace the number seen before it.
    EXPECT_TRUE(element.find("k50")->isNumber());
}

TEST_F(JsonReaderTest, ElementsShapeIsTheOnlyElementOrTheFold)
{
    const JsonValue list = *parseJson(std::string_view(R"([{"a":null},{"a":"x","b":[1]}])"));
    JsonValue storage;
    EXPECT_EQ(toJsonText(elementsShape(list, storage)).value_or("?"), R"({"a":"x","b":[1]})");
    // A single element stands for itself, nested arrays untouched.
    const JsonValue one = *parseJson(std::string_view(R"([{"a":[1,"x"]}])"));
    // The addresses are compared, not the values: a lone element is returned by reference into the
    // list, without a copy. The result can therefore only be used while the list is alive.
    EXPECT_EQ(&elementsShape(one, storage), &one[0]);
    // Without an element to describe, be it an empty array or a value that is no array, the shape
    // is null. The parsed temporary lives until the end of the statement, long enough for the
    // reference to be read.
    for (const char* none : {"[]", R"({"a":1})"})
        EXPECT_TRUE(elementsShape(*parseJson(std::string_view(none)), storage).isNull()) << none;
}

// Running out of memory says nothing about the text. A valid document read under an
// address-space limit must come back as lack of memory, never as malformed JSON; a text that is
// malformed stays malformed under the same limit. Two limits: one leaves no room for the
// parser's buffers (several bytes per byte of text), the other lets the parser work and the
// values being built run out.
TEST_F(JsonReaderTest, RunningOutOfMemoryIsNotAParseFailure)
{
    if (test::kAddressSanitizer)
        GTEST_SKIP() << "an address-space limit does not mix with the sanitizer's shadow memory";
    constexpr std::size_t kBytes = std::size_t{48} << 20;
    std::string text = test::denseJsonArray(kBytes);
    // The padding is reserved before the limit applies, so the reader needn't grow the string
    // under it and the shortage hits its own buffers or the values.
    text.reserve(text.size() + kJsonReadPadding);
    std::string cut = text.substr(0, text.size() - 1);  // no closing bracket
    cut.reserve(cut.size() + kJsonReadPadding);

    struct Case {
        const char* name;
        // Room beyond what is already in use: 48 MiB in the first case, as much as the text
        // itself, and 7 * 48 = 336 MiB in the second.
        std::size_t headroom;
        bool checkRunsOut;  // whether the plain check runs out too (it builds nothing)
    };
    for (const Case& c :
         {Case{"no room for the parser", kBytes, true}, Case{"no room for the values", 7 * kBytes, false}}) {
        const int code = test::runWithAddressSpaceHeadroom(c.headroom, [&] {
            // Each check sets its own bit, so one number returned from the limited run tells which
            // of them failed: 5 would mean the check and the malformed text.
            int failures = 0;
            JsonReadError checked;
            const bool isJson = isJsonDocument(text, text.capacity(), checked);
            // With the tight limit the check must fail and say that memory ran out. With the wider
            // one it must succeed without that flag, as it builds no values.
            if (c.checkRunsOut ? (isJson || !checked.outOfMemory) : (!isJson || checked.outOfMemory))
                failures |= 1;
            JsonReadError parsed;
            // The parse has to fail under both limits, with the flag set and a message that begins
            // with "out of memory"; find must return 0, not just any position.
            if (parseJson(text, parsed) || !parsed.outOfMemory || parsed.message.find("out of memory") != 0)
                failures |= 2;
            // Where the parser cannot have its buffers, a text that does not end like a document
            // is still no JSON.
            JsonReadError malformed;
            if (c.checkRunsOut && (isJsonDocument(cut, cut.capacity(), malformed) || malformed.outOfMemory))
                failures |= 4;
            // The memory is back once the reader has given up: a small text reads again.
            std::string small = "{\"a\":[1,2]}";
            if (!parseJson(small))
                failures |= 8;
            return failures;
        });
        EXPECT_EQ(code, 0) << c.name << " (1: the check, 2: the parse, 4: a malformed text, 8: reading afterwards)";
    }
    // The size is shown in units of 2^20 bytes, so 48 << 20 reads as 48 MB. A size below one unit
    // is shown as 1 MB and not as 0. The second argument replaces the default noun "response".
    EXPECT_EQ(notEnoughMemoryText(text.size()), "Not enough memory to read the response of 48 MB");
    EXPECT_EQ(notEnoughMemoryText(1000, "sample"), "Not enough memory to read the sample of 1 MB");
}
