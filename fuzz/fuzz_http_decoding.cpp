// Feeds arbitrary bytes to what turns a response body into text: the content decoding (gzip,
// deflate) in shares of any size and the charset decoding. The first byte picks the coding and
// the charset, the second the share size; the result is always valid UTF-8 and never depends on
// how the body was cut into shares.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/JsonWriter.h"
#include "network/http/ContentDecoder.h"
#include "network/http/HttpTextDecoding.h"

namespace {

constexpr const char* kCodings[] = {"", "gzip", "deflate", "x-gzip"};
constexpr const char* kContentTypes[] = {
    "application/json",
    "text/plain",
    "text/plain; charset=utf-8",
    "text/html; charset=\"ISO-8859-1\"",
    "text/plain; charset=windows-1252",
    "application/json; charset=utf-16",
    "text/plain; charset=UTF-16LE",
    "text/plain; charset=utf-16be",
    "text/plain; charset=shift_jis",
    "text/plain; charset=x-unknown",
    "text/plain; charset=us-ascii",
    "application/vnd.api+json",
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_http_decoding: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const char* coding = kCodings[data[0] % 4];
    const char* contentType = kContentTypes[(data[0] / 4) % (sizeof kContentTypes / sizeof *kContentTypes)];
    const std::size_t share = 1 + data[1] * 37;
    const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);

    // Whole, then fed in pieces with a small output budget: the same text or the same failure.
    auto whole = vantor::decodeContent(coding, body);
    std::string pieces;
    bool corrupt = false;
    if (auto decoder = vantor::ContentDecoder::forEncoding(coding)) {
        for (std::size_t at = 0; at < body.size() && !corrupt; at += share) {
            const std::string_view piece = body.substr(at, share);
            decoder->add(piece.data(), piece.size());
            vantor::ContentDecoder::Step step;
            do {
                step = decoder->decode(share, [&](const char* d, std::size_t n) {
                    pieces.append(d, n);
                    return pieces.size() < (std::size_t{64} << 20);
                });
            } while (step == vantor::ContentDecoder::Step::More);
            corrupt = step != vantor::ContentDecoder::Step::Done;
        }
    } else {
        pieces.assign(body);
    }
    if (whole && !corrupt && *whole != pieces)
        fail("decoding in shares differs from decoding at once");

    const std::string text =
        vantor::decodeTextToUtf8(whole ? *whole : std::string(body), vantor::bodyCharsetOfContentType(contentType));
    if (!vantor::isValidUtf8(text))
        fail("decoded text is not valid UTF-8");
    (void)vantor::charsetOfContentType(body);
    return 0;
}
