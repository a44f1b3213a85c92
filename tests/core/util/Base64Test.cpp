#include <gtest/gtest.h>

#include <string>

#include "util/Base64.h"

using namespace vantor;

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(plain), encoded) << plain;
        EXPECT_EQ(base64Decode(encoded), std::optional<std::string>(plain)) << encoded;
    }
}

TEST(Base64, BinaryRoundTrip)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Every length modulo three, so each padding form sees every byte value.
    for (size_t cut = 0; cut < 3; ++cut) {
        const std::string bytes = all.substr(cut);
        const std::string text = base64Encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(base64Decode(text), std::optional<std::string>(bytes)) << cut;
    }
    EXPECT_EQ(base64Encode(std::string("\xFB\xFF\xBF", 3)), "+/+/");
    EXPECT_EQ(base64Decode("+/+/"), std::optional<std::string>("\xFB\xFF\xBF"));
}

TEST(Base64, RejectsMalformedText)
{
    const std::string cases[] = {
        "Zg",          // not a multiple of four
        "Zg=",         //
        "Zm9vY",       //
        "Zm9\n",       // line break (lengths here are multiples of four)
        "Zm9v\r\nYm",  //
        " Zm9",        // blank
        "Zm 9",        //
        "\tZm9",       //
        "Zm-_",        // URL-safe alphabet is not this one
        "Zm9!",        // outside the alphabet
        std::string("Zm\0v", 4),
        "Zm9\xC3",   // non-ASCII byte
        "Z===",      // three padding characters
        "====",      //
        "Zg==Zg==",  // padding in the middle
        "Zm=v",      //
        "=Zm9",      //
        "Zh==",      // non-zero bits under the padding (canonical form is Zg==)
        "Zm9=",      // canonical form of "fo" is Zm8=
    };
    for (const std::string& text : cases)
        EXPECT_EQ(base64Decode(text), std::nullopt) << text;
}
