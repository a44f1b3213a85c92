/*
 * Checks that a compressed HTTP body decodes to the same text however it is cut up. The bodies are
 * made with zlib, decoded once in one go by decodeContent, and then again through inShares, which
 * feeds a ContentDecoder piece by piece and drains it under an output budget. The one-go result is
 * the reference for the piecewise ones. Corrupt data and codings without a decoder are covered
 * separately.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "network/http/ContentDecoder.h"

using namespace vantor;

namespace {

// windowBits as zlib takes them: 15 zlib, -15 raw deflate, 31 gzip.
std::string compress(const std::string& data, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflate is called just once with Z_FINISH, so the buffer has to hold the whole stream; the
    // slack goes away when the string is resized to total_out.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Feeds the body in pieces of `share` bytes and decodes with an output budget of `budget`.
std::optional<std::string> inShares(const std::string& coding, const std::string& body, std::size_t share,
                                    std::uint64_t budget)
{
    auto decoder = ContentDecoder::forEncoding(coding);
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += share) {
        decoder->add(body.data() + at, std::min(share, body.size() - at));
        ContentDecoder::Step step;
        // One share may decode to far more than the budget, so decode is repeated while it answers
        // More. The next share is added only after Done; another answer ends the run as nullopt.
        do {
            step = decoder->decode(budget, [&](const char* d, std::size_t n) {
                EXPECT_LE(n, budget);
                out.append(d, n);
                return true;
            });
        } while (step == ContentDecoder::Step::More);
        if (step != ContentDecoder::Step::Done)
            return std::nullopt;
    }
    EXPECT_FALSE(decoder->hasWork());
    return out;
}

}  // namespace

TEST(ContentDecoder, DecodesEachCodingTheSameInAnyShares)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "{\"id\":" + std::to_string(i) + ",\"name\":\"Zoë\"},";
    const std::string gzip = compress(text, 31);
    struct Case {
        const char* name;
        const char* coding;
        std::string body;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"gzip", "gzip", gzip, text},
        {"x-gzip", " X-GZIP ", gzip, text},
        {"zlib deflate", "deflate", compress(text, 15), text},
        {"raw deflate", "deflate", compress(text, -15), text},
        {"two gzip members", "gzip", gzip + compress("tail", 31), text + "tail"},
        {"garbage after the end", "gzip", gzip + "trailing", text},
        {"cut short", "gzip", gzip.substr(0, gzip.size() / 2), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto whole = decodeContent(c.coding, c.body);
        ASSERT_TRUE(whole);
        // The cut-short case has no expected text: it must still decode to something, and the
        // piecewise runs below must give exactly that.
        if (!c.expected.empty()) {
            EXPECT_EQ(*whole, c.expected);
        }
        // A share of 1 splits headers and trailers at each byte, and a budget of 1 makes decode
        // hand out single bytes.
        for (std::size_t share : {std::size_t{1}, std::size_t{38}, std::size_t{65536}})
            for (std::uint64_t budget : {std::uint64_t{1}, std::uint64_t{38}, std::uint64_t{1} << 20}) {
                const auto got = inShares(c.coding, c.body, share, budget);
                // Compared as a flag: the texts are too long to print.
                EXPECT_TRUE(got && *got == *whole) << "share " << share << " budget " << budget << ": "
                                                   << (got ? got->size() : 0) << " bytes, not " << whole->size();
            }
    }
}

TEST(ContentDecoder, CorruptDataAndUnknownCodings)
{
    EXPECT_EQ(decodeContent("gzip", "this is not gzip at all"), nullptr);
    EXPECT_EQ(inShares("deflate", "\xff\xff\xff\xff not deflate either", 4, 16), std::nullopt);
    for (const char* coding : {"", "identity", "br", "gzip, br"}) {
        // Without a decoder, decodeContent hands the body back as it came, which differs from the
        // null it returns for corrupt gzip.
        EXPECT_EQ(ContentDecoder::forEncoding(coding), nullptr) << coding;
        EXPECT_EQ(*decodeContent(coding, "as it came"), "as it came");
    }
}
