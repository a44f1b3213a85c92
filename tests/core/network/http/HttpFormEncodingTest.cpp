/*
 * Checks the form encoder, the content type guess and the header list of a request against fixed
 * expected values. The first two tests walk a table of inputs and expected outputs, so a new case
 * is one more row, and a mismatch prints the input it came from. The last test only sets and reads
 * fields of a request object.
 */
#include <gtest/gtest.h>

#include "network/http/HttpFormEncoding.h"
#include "network/http/HttpRequest.h"

using namespace vantor;

TEST(HttpFormEncoding, PercentEncodesAllButLettersDigitsDashUnderscoreDot)
{
    // Escaping works on bytes, not characters: é is C3 A9 in UTF-8 and becomes %C3%A9, with
    // uppercase hex digits. The row with the zero byte passes its length, since a view made from
    // the bare literal would end at that byte and be empty.
    const struct {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"", ""},
        {"AZaz09-_.", "AZaz09-_."},
        {"a b", "a%20b"},
        {"a+b&c=d", "a%2Bb%26c%3Dd"},
        {"~!*'()/?#[]@$,;:%\"", "%7E%21%2A%27%28%29%2F%3F%23%5B%5D%40%24%2C%3B%3A%25%22"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
        {std::string_view("\0\n\x7F", 3), "%00%0A%7F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentEncodeFormComponent(c.in), c.out) << c.in;

    EXPECT_EQ(formUrlEncodedBody({}), "");
    // One empty pair still writes its equals sign, which keeps it distinct from a list without
    // pairs.
    EXPECT_EQ(formUrlEncodedBody({{"", ""}}), "=");
    // Pairs go out in the order given and a repeated name is kept.
    EXPECT_EQ(formUrlEncodedBody({{"b", "2"}, {"a", "x y"}, {"b", "3"}}), "b=2&a=x%20y&b=3");
}

TEST(HttpFormEncoding, GuessesContentTypeFromTheExtension)
{
    // Letter case is ignored, and a.tar.gz is typed by its last part, gz. A missing, empty or
    // unknown extension falls back to application/octet-stream.
    const struct {
        std::string_view name;
        std::string_view type;
    } cases[] = {
        {"a.txt", "text/plain"},
        {"a.HTML", "text/html"},
        {"a.htm", "text/html"},
        {"a.css", "text/css"},
        {"a.js", "text/javascript"},
        {"a.json", "application/json"},
        {"a.xml", "application/xml"},
        {"a.csv", "text/csv"},
        {"a.png", "image/png"},
        {"a.jpg", "image/jpeg"},
        {"a.Jpeg", "image/jpeg"},
        {"a.gif", "image/gif"},
        {"a.bmp", "image/bmp"},
        {"a.webp", "image/webp"},
        {"a.svg", "image/svg+xml"},
        {"a.pdf", "application/pdf"},
        {"a.zip", "application/zip"},
        {"a.tar.gz", "application/gzip"},
        {"a.mp3", "audio/mpeg"},
        {"a.mp4", "video/mp4"},
        {"a.wav", "audio/wav"},
        {"a.xyz", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"trailing.", "application/octet-stream"},
        {"dir.d/file", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(guessContentType(c.name), c.type) << c.name;
}

TEST(HttpRequest, LaterHeaderOfTheSameNameReplacesTheEarlierInPlace)
{
    HttpRequest request("http://example.invalid/");
    request.setHeader("Accept", "a");
    request.setHeader("X-Id", "1");
    request.setHeader("ACCEPT", "b");
    // The third call takes over the first slot together with its new spelling, so ACCEPT stays
    // ahead of X-Id.
    const HttpHeaders expected{{"ACCEPT", "b"}, {"X-Id", "1"}};
    EXPECT_EQ(request.headers(), expected);
    EXPECT_EQ(request.header("accept").value_or(""), "b");
    EXPECT_FALSE(request.header("Missing"));
    // Neither the timeout nor the method was set above, so these are the defaults.
    EXPECT_EQ(request.timeoutSeconds(), 30);
    EXPECT_EQ(request.method(), HttpRequest::Method::Get);
}
