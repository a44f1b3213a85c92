// Writes an API-like JSON response of about the given size to standard output: a paged list
// of users, each with nested objects, arrays of objects and arrays of scalars, the way list
// endpoints answer. Deterministic, so runs compare the same text.
//
//   make_api_sample MEGABYTES > sample.json

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* kCities[] = {"Lisbon", "Oslo", "Tallinn", "Kyoto", "Quito", "Perth", "Accra", "Lyon"};
const char* kTags[] = {"admin", "beta", "early-adopter", "vip", "support", "trial"};

void appendUser(std::string& out, long i)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "{\"id\":%ld,\"name\":\"User %ld\",\"email\":\"user%ld@example.com\",\"is_active\":%s,"
                  "\"score\":%ld.%02ld,\"created_at\":\"2024-%02ld-%02ldT10:%02ld:00Z\",\"avatar_url\":%s,"
                  "\"address\":{\"street\":\"%ld Main Street\",\"city\":\"%s\",\"zip\":\"%05ld\","
                  "\"geo\":{\"lat\":%ld.%04ld,\"lng\":-%ld.%04ld}},",
                  i, i, i, i % 3 ? "true" : "false", i % 100, i % 97, i % 12 + 1, i % 28 + 1, i % 60,
                  i % 5 ? "\"https://cdn.example.com/avatars/1.png\"" : "null", i % 900 + 1, kCities[i % 8], i % 99999,
                  i % 90, i % 10000, i % 180, i % 10000);
    out += buf;
    out += "\"tags\":[";
    for (long t = 0; t <= i % 3; ++t) {
        if (t)
            out += ',';
        out += '"';
        out += kTags[(i + t) % 6];
        out += '"';
    }
    out += "],\"orders\":[";
    for (long o = 0; o <= i % 2; ++o) {
        if (o)
            out += ',';
        std::snprintf(
            buf, sizeof buf,
            "{\"order_id\":\"o-%ld-%ld\",\"total\":%ld.%02ld,\"currency\":\"EUR\",\"items\":["
            "{\"sku\":\"SKU-%ld\",\"qty\":%ld,\"price\":%ld.99},{\"sku\":\"SKU-%ld\",\"qty\":1,\"price\":4.5}]}",
            i, o, i % 500, i % 100, i % 1000, i % 4 + 1, i % 50, (i + 7) % 1000);
        out += buf;
    }
    out += "]}";
}

}  // namespace

int main(int argc, char** argv)
{
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 5;
    const auto target = static_cast<std::size_t>(megabytes * 1000 * 1000);
    std::string out = "{\"code\":0,\"message\":\"ok\",\"data\":{\"page\":1,\"per_page\":0,\"users\":[";
    out.reserve(target + 4096);
    for (long i = 1; out.size() < target; ++i) {
        if (i > 1)
            out += ',';
        appendUser(out, i);
    }
    out += "]}}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
