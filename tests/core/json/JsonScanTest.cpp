#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "json/JsonReader.h"
#include "json/JsonScan.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace std::string_literals;

namespace {

class JsonScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_ctx.log().setSink([](std::string_view) {});
    }

    // The scan may leave a text to the reader, but it must never vouch for one the reader refuses.
    static void expectNoFalseYes(const std::string& text)
    {
        if (scanJsonDocument(text)) {
            EXPECT_TRUE(isJsonDocument(text)) << "the scan accepted what the reader refuses: " << text;
        }
    }

    AppContext m_ctx;
};

std::string nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST_F(JsonScanTest, SaysYesExactlyWhereTheReaderDoes)
{
    // Texts the scan judges itself: its answer is the reader's.
    const struct {
        std::string text;
        bool json;
    } cases[] = {
        {"{}", true},
        {" [ ] \n", true},
        {"\t{\"a\" : [1, -0, 0.5, -12.5e+3, 1E9, 123456789012345678901234567890], \"b\":{}}\r\n", true},
        {"[true,false,null,\"\"]", true},
        {"[\"esc \\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\uD83D\\uDE00\"]", true},
        {"[\"caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80\"]", true},
        {"{\"a\":1,\"a\":2}", true},
        {"[\"" + std::string(100, 'x') + "\\n" + std::string(37, 'y') + "\"]", true},
        {nested(500), true},
        {"", false},
        {"   ", false},
        {"1", false},
        {"\"text\"", false},
        {"null", false},
        {"[1,]", false},
        {"[,1]", false},
        {"{\"a\"}", false},
        {"{\"a\":}", false},
        {"{1:2}", false},
        {"{\"a\":1,}", false},
        {"[1 2]", false},
        {"[01]", false},
        {"[1.]", false},
        {"[.5]", false},
        {"[1e]", false},
        {"[-]", false},
        {"[+1]", false},
        {"[0x10]", false},
        {"[tru]", false},
        {"[truex]", false},
        {"[nul]", false},
        {"[True]", false},
        {"[\"a\\x\"]", false},
        {"[\"a\\u12\"]", false},
        {"[\"a\\u12G4\"]", false},
        {"[\"tab\there\"]", false},
        {"[\"unclosed]", false},
        {"[\"\xC3(\"]", false},
        {"[\"\xC0\xAF\"]", false},
        {"[\"\xED\xA0\x80\"]", false},
        {"[\"\xF4\x90\x80\x80\"]", false},
        {"[\"\xE2\x98\"]", false},
        {"[\xC3\xA9]", false},
        {"[]\0"s, false},
        {"[\"a\0b\"]"s, false},
        {"[] []", false},
        {"[] x", false},
        {"{}}", false},
        {"[[]", false},
        {"\xEF\xBB\xBF[]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scanJsonDocument(c.text), c.json);
        EXPECT_EQ(isJsonDocument(c.text), c.json);
    }
}

TEST_F(JsonScanTest, LeavesLoneSurrogatesNulEscapesAndDeepNestingToTheReader)
{
    // Whatever the reader makes of these, the scan does not vouch for them.
    for (const std::string& text :
         {"[\"\\uD800\"]"s, "[\"\\uDC00\"]"s, "[\"\\uD800\\u0041\"]"s, "[\"\\u0000\"]"s, nested(501), nested(512)}) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_FALSE(scanJsonDocument(text));
    }
    EXPECT_TRUE(isJsonDocument(nested(512)));
    EXPECT_FALSE(isJsonDocument(nested(513)));
}

// Every one-byte change of a few documents (each byte replaced by one of a set of telling bytes,
// or dropped): the scan never says yes where the reader says no, whichever path of the scan the
// change falls on (the sixteen-byte steps through strings included).
TEST_F(JsonScanTest, NeverVouchesForAMutatedDocumentTheReaderRefuses)
{
    const std::vector<std::string> documents = {
        "{\"name\":\"caf\xC3\xA9 \xE2\x98\x83 long enough to take the wide steps\",\"n\":[-1.5e+3,0,12],"
        "\"ok\":true,\"no\":false,\"none\":null,\"esc\":\"\\u00e9\\uD83D\\uDE00\\n\"}",
        "[[1,2],{\"a\":{\"b\":[]}},\"x\",-0.0e-0]",
    };
    const std::string replacements =
        std::string("\"\\{}[]:,. -+0123456789eEtfnu\t\n\x01\x7F\x80\xC3\xE2\xED\xF0\xFF") + std::string(1, '\0');
    std::size_t tried = 0, accepted = 0;
    for (const auto& doc : documents) {
        ASSERT_TRUE(scanJsonDocument(doc));
        ASSERT_TRUE(isJsonDocument(doc));
        for (std::size_t i = 0; i < doc.size(); ++i) {
            std::string dropped = doc;
            dropped.erase(i, 1);
            expectNoFalseYes(dropped);
            for (char r : replacements) {
                std::string changed = doc;
                changed[i] = r;
                ++tried;
                if (scanJsonDocument(changed))
                    ++accepted;
                expectNoFalseYes(changed);
            }
        }
    }
    // The changes that keep a document one (a digit for a digit, a letter inside a string) are
    // vouched for: the scan does its job instead of leaving everything to the reader.
    EXPECT_GT(accepted, tried / 10);
}

TEST_F(JsonScanTest, ALargeDocumentIsScannedWhole)
{
    std::string text = "{\"items\":[";
    for (int i = 0; i < 20000; ++i) {
        if (i)
            text += ',';
        text += "{\"id\":" + std::to_string(i) + ",\"name\":\"n\xC3\xA4me " + std::to_string(i) +
                "\",\"score\":" + std::to_string(i) + ".25,\"tags\":[\"a\",\"b\"],\"on\":true}";
    }
    text += "]}";
    EXPECT_TRUE(scanJsonDocument(text));
    text[text.size() / 2] = '\x01';
    EXPECT_FALSE(scanJsonDocument(text));
}

}  // namespace
