/*
 * Runs YAML and JSON texts through parseYaml and parseJsonOrYaml and compares the resulting
 * JsonValue, mostly as compact JSON text. Tables of input and expected output cover scalar typing,
 * mappings, anchors and merge keys; others pair a refused text with the line and message reported.
 * The limits on alias expansion and depth are tested with generated texts, and large JSON must
 * read the same through both readers.
 */
#include <gtest/gtest.h>

#include "import/YamlReader.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"

using namespace vantor;

namespace {

// Failures come back as text beginning with "error" and the line, so a case that should have
// parsed shows the reason in the comparison itself instead of ending the loop.
std::string asJson(std::string_view yaml)
{
    YamlReadError error;
    auto value = parseYaml(yaml, error);
    if (!value)
        return "error " + std::to_string(error.line) + ": " + error.message;
    return toJsonText(*value).value_or("(unwritable)");
}

}  // namespace

TEST(YamlReader, ScalarsAreTypedByTheCoreSchema)
{
    // Integers are rewritten in decimal: 007 gives 7, 0o17 gives 1*8+7 = 15 and 0x1F gives 31.
    // Floats that are valid JSON keep their spelling (1e3), while -.5 and +1. are changed to fit
    // it. What JSON can't express as a number, such as .inf, stays a string, as does the overlong
    // hex literal.
    const struct {
        const char* yaml;
        const char* json;
    } cases[] = {
        {"[~, null, Null, NULL, ]", "[null,null,null,null]"},
        {"a:\nb: ~", R"({"a":null,"b":null})"},
        {"[true, True, TRUE, false, FALSE, yes, no, on]", R"([true,true,true,false,false,"yes","no","on"])"},
        {"[0, -12, +7, 007, 0o17, 0x1F, 0xFFFFFFFFFFFFFFFFF]", R"([0,-12,7,7,15,31,"0xFFFFFFFFFFFFFFFFF"])"},
        {"[1.5, -.5, +1., 1e3, 2.5E-2, .inf, -.Inf, .nan, 1_000]",
         R"([1.5,-0.5,1,1e3,2.5E-2,".inf","-.Inf",".nan","1_000"])"},
        {"- '1'\n- \"true\"\n- !!str 12\n- !!int '12'\n- |\n  null\n", R"(["1","true","12",12,"null\n"])"},
        {"12345678901234567890123: big", R"({"12345678901234567890123":"big"})"},
        {"[2024-01-01, 1.2.3, -, 0x, 0o8]", R"(["2024-01-01","1.2.3","-","0x","0o8"])"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(asJson(c.yaml), c.json) << c.yaml;
}

TEST(YamlReader, MappingsKeepOrderAnchorsExpandAndMergeKeysMerge)
{
    // In a merge the mapping's own key wins, so y is 5 and not 2. With a list of merges the
    // earlier one wins: x is 1 from *a, and only z comes from *b. A repeated plain key takes the
    // last value but keeps its first place, giving b:3 before a:2.
    const struct {
        const char* yaml;
        const char* json;
    } cases[] = {
        {"b: 1\na: 2\nb: 3", R"({"b":3,"a":2})"},
        {"base: &b {x: 1, y: 2}\nuse: *b", R"({"base":{"x":1,"y":2},"use":{"x":1,"y":2}})"},
        {"base: &b {x: 1, y: 2}\nuse:\n  <<: *b\n  y: 5", R"({"base":{"x":1,"y":2},"use":{"x":1,"y":5}})"},
        {"a: &a {x: 1}\nb: &b {x: 2, z: 3}\nc: {<<: [*a, *b]}", R"({"a":{"x":1},"b":{"x":2,"z":3},"c":{"x":1,"z":3}})"},
        {"k: &k name\n*k : v", R"({"k":"name","name":"v"})"},
        {"'<<': quoted stays a key", R"({"<<":"quoted stays a key"})"},
        {"--- [1, 2]\n...\n", "[1,2]"},
        {"just text", R"("just text")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(asJson(c.yaml), c.json) << c.yaml;

    // A key repeated in a mapping larger than the small-mapping search.
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    many += "k7: last\n";
    YamlReadError error;
    auto value = parseYaml(many, error);
    ASSERT_TRUE(value) << error.message;
    // The repeated k7 must replace the value at index 7, not append a 101st member.
    EXPECT_EQ(value->size(), 100u);
    EXPECT_EQ(value->find("k7")->stringView(), "last");
    EXPECT_EQ(value->members()[7].name(), "k7");
}

TEST(YamlReader, RefusesWithTheLine)
{
    const struct {
        const char* yaml;
        std::size_t line;
        const char* says;
    } cases[] = {
        {"a: 1\nb: [1, 2\nc: 3\n", 3, "did not find expected ',' or ']'"},
        {"a: 1\n  b: 2\n", 2, "mapping values are not allowed"},
        {"a: *nowhere\n", 1, "unknown alias '*nowhere'"},
        {"? [1, 2]\n: v\n", 1, "a mapping key must be a scalar"},
        {"a: 1\n---\nb: 2\n", 2, "more than one YAML document"},
        {"", 0, "no YAML document"},
        {"a: \"open\n", 2, ""},
        {"a: \x01\n", 1, ""},
    };
    for (const auto& c : cases) {
        // A new error for each case keeps one case's line and message from passing for the next
        // one's.
        YamlReadError error;
        EXPECT_FALSE(parseYaml(c.yaml, error)) << c.yaml;
        EXPECT_EQ(error.line, c.line) << c.yaml << " -> " << error.message;
        EXPECT_NE(error.message.find(c.says), std::string::npos) << error.message;
    }
}

TEST(YamlReader, AliasesAndNestingAreBounded)
{
    // Nine levels of ten aliases each would make a billion values.
    std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    // Each level refers ten times to the one before, so b stands for 100 scalars and c for 1000,
    // while the text stays under a kilobyte. Only a count of expanded values can catch this, not
    // the size of the input.
    for (char level = 'b'; level <= 'j'; ++level) {
        const char previous = static_cast<char>(level - 1);
        bomb += std::string(1, level) + ": &" + level + " [";
        for (int i = 0; i < 10; ++i)
            bomb += std::string(i ? ", *" : "*") + previous;
        bomb += "]\n";
    }
    YamlReadError error;
    EXPECT_FALSE(parseYaml(bomb, error));
    EXPECT_NE(error.message.find("expands to more than"), std::string::npos) << error.message;
    // The first line has no alias, so the limit can only be hit on a later one.
    EXPECT_GT(error.line, 1u);

    // Within the limits the same text is read.
    const YamlLimits roomy{std::size_t{1} << 12, 512};
    error = {};
    EXPECT_TRUE(parseYaml("a: &a [x, x]\nb: [*a, *a]\n", error, roomy)) << error.message;

    // 600 open brackets exceed the default depth of 512 without any alias.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    error = {};
    EXPECT_FALSE(parseYaml(deep, error));
    EXPECT_NE(error.message.find("nests deeper than 512"), std::string::npos) << error.message;

    // Aliases nest what their anchors hold: depth counts through them.
    std::string chain = "a0: &a0 [1]\n";
    // No line nests deeply as written, but a1 holds a0, a2 holds a1 and so on, so the expanded
    // value gains a level per line and passes 512 well before a599.
    for (int i = 1; i < 600; ++i)
        chain += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + "]\n";
    error = {};
    EXPECT_FALSE(parseYaml(chain, error));
    EXPECT_NE(error.message.find("nests deeper"), std::string::npos) << error.message;
}

TEST(YamlReader, JsonTextGoesThroughTheJsonReaderWithItsLine)
{
    YamlReadError error;
    auto value = parseJsonOrYaml("  {\"a\": [1, 2.50]}", error);
    ASSERT_TRUE(value);
    // The number must keep its trailing zero, 2.50, which shows that its text is carried through
    // and not a converted value.
    EXPECT_EQ(toJsonText(*value).value(), R"({"a":[1,2.50]})");

    EXPECT_FALSE(parseJsonOrYaml("{\n\"a\": 1,\n\"b\": \xff\n}", error));
    EXPECT_EQ(error.line, 3u) << error.message;

    value = parseJsonOrYaml("openapi: 3.1.0", error);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->find("openapi")->stringView(), "3.1.0");
}

TEST(YamlReader, LargeJsonReadsAsTheJsonReaderReadsIt)
{
    // Past the size from which JSON is streamed through the YAML reader; every kind of token the
    // two readers could disagree on, with and without a surrogate pair (which sends the text to
    // the JSON reader).
    const std::string record =
        R"({"n": [0, -0, 12, -3.5, 1e5, 2.50E-3, 123456789012345678901234567890], "s": "a\/b\"c\\d\n\t\u00e9",)"
        R"( "t": true, "f": false, "z": null, "e": {}, "a": [], "k": 1, "k": 2, "": "empty key", "u": "naïve"})";
    for (const std::string extra : {"", R"(, "p": "\ud83d\ude00")"}) {
        std::string text = "{\"records\": [";
        // 3 << 19 is 1,572,864 bytes. The loop is bounded by the size of the text; i only decides
        // whether a separator is needed.
        for (int i = 0; text.size() < (std::size_t{3} << 19); ++i)
            text += (i ? ", " : "") + record;
        text += "]" + extra + "}";
        YamlReadError error;
        const auto streamed = parseJsonOrYaml(text, error);
        const auto read = parseJson(text);
        ASSERT_TRUE(streamed && read) << error.message;
        EXPECT_TRUE(*streamed == *read) << extra;
        // Without the pair the YAML reader does take it (the comparison above is not the
        // fallback's).
        EXPECT_EQ(parseYaml(text, error).has_value(), extra.empty()) << error.message;
    }
}
