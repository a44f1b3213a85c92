#include <gtest/gtest.h>

#include "json/JsonValue.h"

using namespace vantor;

TEST(JsonValue, KeepsShortAndLongTextsAndMemberOrder)
{
    JsonValue obj = JsonValue::object();
    obj.set("zeta", "short");
    obj.set("alpha", std::string(100, 'x'));
    obj.set("n", JsonValue::number("123456789012345678901234567890"));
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
    EXPECT_EQ(sizeof(JsonValue), 16u);
}

TEST(JsonValue, NumberDisplayText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"},           {"-12", "-12"},   {"18446744073709551616", "18446744073709551616"},
        {"1.50", "1.5"},      {"1e3", "1000"},  {"0.1", "0.1"},
        {"2.0E-2", "0.02"},   {"1.0", "1"},     {"-0.0", "-0"},
    };
    for (auto [text, shown] : cases)
        EXPECT_EQ(JsonValue::number(text).numberDisplayText(), shown) << text;
}
