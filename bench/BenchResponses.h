#pragma once

// Generated inputs shared by the benchmarks: API-like JSON responses of a given size, the same
// text on every run.

#include <algorithm>
#include <cstdint>
#include <string>

namespace vantor::bench {

class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t m_state;
};

inline const char* const kNames[] = {"Anna",  "Bruno",  "Chloé", "Dmitri", "Elif",
                                     "Farah", "Gustav", "Hana",  "Ivan",   "Jules"};
inline const char* const kCities[] = {"Berlin", "Zürich", "Lisboa", "São Paulo", "Kraków", "Osaka"};
inline const char* const kTags[] = {"admin", "beta", "premium", "trial", "verified", "legacy", "eu", "us"};

// The first members of user number `i`: {"id":..,"name":..,"email":..,"active":.. (open).
inline void appendUserStart(std::string& out, Random& r, std::size_t i)
{
    out += R"({"id":)" + std::to_string(100000 + i);
    out += R"(,"name":")" + std::string(kNames[r.below(10)]) + " " + std::to_string(r.below(1000)) + '"';
    out += R"(,"email":"user)" + std::to_string(i) + R"(@example.com","active":)";
    out += r.below(2) ? "true" : "false";
}

// {"code":0,"message":"ok","data":{"page":1,"total":N,"items":[{user}, ...]}} of about `bytes`.
inline std::string apiResponse(std::size_t bytes, std::uint64_t seed = 42)
{
    Random r(seed);
    std::string out = R"({"code":0,"message":"ok","data":{"page":1,"total":0,"items":[)";
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        if (i)
            out += ',';
        appendUserStart(out, r, i);
        out += R"(,"score":)" + std::to_string(r.below(10000)) + "." + std::to_string(r.below(100));
        out += R"(,"nickname":null,"address":{"street":"Main Street )" + std::to_string(r.below(500));
        out += R"(","city":")" + std::string(kCities[r.below(6)]) + R"(","zip":")" +
               std::to_string(10000 + r.below(89999));
        out += R"("},"tags":[")" + std::string(kTags[r.below(8)]) + R"(",")" + kTags[r.below(8)] + R"("]})";
    }
    out += "]}}";
    return out;
}

// The same kind of response with exactly `items` users, each padded with a "bio" and a list of
// "orders" so that the whole is about `bytes`: a node of `items` children in a large body.
inline std::string apiResponseOfItems(std::size_t items, std::size_t bytes, std::uint64_t seed = 7)
{
    Random r(seed);
    const std::size_t perItem = bytes / std::max<std::size_t>(items, 1);
    std::string out = R"({"code":0,"message":"ok","data":{"page":1,"total":)" + std::to_string(items) + R"(,"items":[)";
    for (std::size_t i = 0; i < items; ++i) {
        const std::size_t start = out.size();
        if (i)
            out += ',';
        appendUserStart(out, r, i);
        out += R"(,"address":{"city":")" + std::string(kCities[r.below(6)]) + R"(","zip":")" +
               std::to_string(10000 + r.below(89999)) + R"("},"orders":[)";
        for (int o = 0; perItem > 120 && out.size() - start < perItem - 120; ++o) {
            if (o)
                out += ',';
            out += R"({"sku":"SKU-)" + std::to_string(r.below(100000)) + R"(","qty":)" +
                   std::to_string(1 + r.below(9)) + R"(,"price":)" + std::to_string(r.below(500)) + "." +
                   std::to_string(r.below(100)) + "}";
        }
        out += R"(],"bio":"Lorem ipsum dolor sit amet, consectetur adipiscing elit"})";
    }
    out += "]}}";
    return out;
}

}  // namespace vantor::bench
