/*
 * Checks how a JSON value stores, copies and hands over its contents. Values are built with set,
 * push_back and the moving builders, then read back through find, members, elements and
 * stringView. Copies are changed and compared with their source to show that the two are
 * independent. The last test follows one shared text through copies, an object and the reader by
 * comparing data pointers, since equal contents alone would not show that nothing was copied.
 */
#include <gtest/gtest.h>

#include "json/JsonReader.h"
#include "json/JsonValue.h"
#include "json/JsonWriter.h"
#include "runtime/AppContext.h"

using namespace vantor;

TEST(JsonValue, KeepsShortAndLongTextsAndMemberOrder)
{
    JsonValue obj = JsonValue::object();
    obj.set("zeta", "short");
    obj.set("alpha", std::string(100, 'x'));
    obj.set("n", JsonValue::number("123456789012345678901234567890"));
    // Setting a name that is already there replaces its value and keeps its place, so the size
    // stays 3 and zeta is still member 0.
    obj.set("zeta", "replaced");
    ASSERT_EQ(obj.size(), 3u);
    EXPECT_EQ(obj.members()[0].name(), "zeta");
    EXPECT_EQ(obj.find("zeta")->stringView(), "replaced");
    EXPECT_EQ(obj.find("alpha")->stringView(), std::string(100, 'x'));
    EXPECT_EQ(obj.find("n")->numberDisplayText(), "123456789012345678901234567890");

    JsonValue copy = obj;
    EXPECT_EQ(copy, obj);
    copy.find("alpha")->push_back(1.0 == 1.0);  // not an array: ignored
    EXPECT_EQ(copy, obj);
    EXPECT_TRUE(copy.erase("alpha"));
    EXPECT_FALSE(copy == obj);
    // The size is pinned at sixteen bytes, so a field added to JsonValue has to fit into the space
    // it already takes.
    EXPECT_EQ(sizeof(JsonValue), 16u);
}

TEST(JsonValue, NumberDisplayText)
{
    // Integers keep every digit: 18446744073709551616 is 2^64, one more than an unsigned 64-bit
    // integer holds. Fractions and exponents are worked out and lose trailing zeros, while the
    // sign of -0.0 survives.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"},         {"-12", "-12"},  {"18446744073709551616", "18446744073709551616"},
        {"1.50", "1.5"},    {"1e3", "1000"}, {"0.1", "0.1"},
        {"2.0E-2", "0.02"}, {"1.0", "1"},    {"-0.0", "-0"},
    };
    for (auto [text, shown] : cases)
        EXPECT_EQ(JsonValue::number(text).numberDisplayText(), shown) << text;
}

TEST(JsonValue, ContainersGrowShrinkAndCopy)
{
    JsonValue arr;  // null turns into an array on the first push
    // Odd indexes get numbers and even ones strings, so 999 is a number whose stringView gives its
    // digits and 998 is a text.
    for (int i = 0; i < 1000; ++i)
        arr.push_back(i % 2 ? JsonValue::number(i) : JsonValue("element number " + std::to_string(i)));
    ASSERT_TRUE(arr.isArray());
    ASSERT_EQ(arr.size(), 1000u);
    EXPECT_EQ(arr[999].stringView(), "999");
    EXPECT_EQ(arr[998].stringView(), "element number 998");

    JsonValue copy = arr;
    copy[0] = JsonValue(false);
    EXPECT_EQ(arr[0].stringView(), "element number 0");
    EXPECT_FALSE(copy == arr);

    JsonValue obj;
    for (int i = 0; i < 40; ++i)
        obj.set("key " + std::to_string(i), JsonValue::number(i));
    EXPECT_TRUE(obj.erase("key 0"));
    EXPECT_TRUE(obj.erase("key 20"));
    EXPECT_FALSE(obj.erase("key 20"));
    // Erasing closes the gap and keeps the order. Keys 1 to 19 now take places 0 to 18, so place
    // 19 holds key 21 and place 37 the last one, key 39.
    ASSERT_EQ(obj.size(), 38u);
    EXPECT_EQ(obj.members()[0].name(), "key 1");
    EXPECT_EQ(obj.members()[19].name(), "key 21");
    EXPECT_EQ(obj.members()[37].name(), "key 39");
    obj.set("key 0", "back");  // appended at the end
    EXPECT_EQ(obj.members()[38].name(), "key 0");

    // Empty containers stay containers through copies and comparisons.
    const JsonValue emptyArray = JsonValue::array(), emptyObject = JsonValue::object();
    JsonValue copies[] = {emptyArray, emptyObject};
    EXPECT_TRUE(copies[0].isArray());
    EXPECT_TRUE(copies[1].isObject());
    EXPECT_EQ(copies[0], emptyArray);
    // Both are empty, but their types differ, and that is enough to make them unequal.
    EXPECT_FALSE(copies[0] == copies[1]);
    EXPECT_TRUE(copies[0].elements().empty());
}

TEST(JsonValue, MovingBuildersTakeTheValues)
{
    std::vector<JsonValue> scratch;
    scratch.emplace_back("a text longer than fourteen bytes");
    scratch.push_back(JsonValue::number(7));
    JsonValue arr = JsonValue::arrayMovingFrom(scratch);
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr[0].stringView(), "a text longer than fourteen bytes");
    // The vector keeps its two slots; the values have moved out of them and what is left reads as
    // null.
    EXPECT_TRUE(scratch[0].isNull());
    EXPECT_TRUE(scratch[1].isNull());

    std::vector<JsonMember> members;
    members.push_back({JsonValue("k"), std::move(arr)});
    JsonValue obj = JsonValue::objectMovingFrom(members);
    ASSERT_EQ(obj.size(), 1u);
    EXPECT_EQ(obj.find("k")->size(), 2u);
    EXPECT_TRUE(members[0].value.isNull());
}

TEST(JsonValue, SharedStringsAreOneTextForEveryCopy)
{
    const std::string body = "{\"k\":\"" + std::string(5000, 'x') + "\"}";
    SharedText text(body);
    JsonValue shared = JsonValue::sharedString(text);
    EXPECT_TRUE(shared.isString());
    EXPECT_EQ(shared.stringView(), body);
    EXPECT_EQ(shared.stringView().data(), text.view().data());  // not copied

    JsonValue copy = shared;
    EXPECT_EQ(copy.stringView().data(), text.view().data());
    EXPECT_EQ(copy, JsonValue(body));  // equal to the same text held otherwise
    JsonValue dict = JsonValue::object();
    dict.set("body", std::move(copy));
    EXPECT_EQ(dict.find("body")->sharedText().view().data(), text.view().data());
    // The body has quotes of its own, so this compares escaping too: a shared string must be
    // written just like one the reader made from the same text.
    EXPECT_EQ(toJsonText(dict), toJsonText(*parseJson("{\"body\":" + *toJsonText(JsonValue(body)) + "}")));

    // A plain string hands out a copy of its own.
    JsonValue plain("abc");
    EXPECT_EQ(plain.sharedText().str(), "abc");

    // The reader holds long strings shared, with room behind them to be read in place.
    const std::string wrapped = "[" + *toJsonText(JsonValue(body)) + ",\"short\"]";
    auto read = parseJson(wrapped);
    ASSERT_TRUE(read);
    const SharedText fromReader = (*read)[0].sharedText();
    EXPECT_EQ(fromReader.view().data(), (*read)[0].stringView().data());
    EXPECT_GE(fromReader.readPadding(), kJsonReadPadding);
    EXPECT_EQ((*read)[1].stringView(), "short");
}
