// Reading a large API response into the core's JSON tree, against a bare simdjson On Demand walk
// of the same text that touches every value.
//
//   bench_json_reader [--mb=N] [google benchmark flags]   times, and the tree/walk ratios at the end
//   bench_json_reader --peak=MODE [--mb=N]                one pass in this process, then its memory:
//       load        only generate the text
//       parse       parseJson(std::string&)         (reads the text in place)
//       parse-copy  parseJson(std::string_view)     (copies the text into a padded buffer)
//       walk        the bare simdjson walk
//   bench/json_reader.sh runs every mode in its own process under /usr/bin/time -v.
// The text is about N MB (default 100), generated the same way on every run.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "json/JsonReader.h"

namespace {

using vantor::JsonValue;
using vantor::parseJson;

namespace od = simdjson::ondemand;

// A small deterministic generator (SplitMix64), so every run reads the same text.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    // The state advances by an odd constant with wrapping unsigned arithmetic, so it passes
    // through all 2^64 values before repeating. The shifts and multiplications then mix the bits,
    // so neighbouring states give unrelated-looking numbers.
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be zero. The modulo favours low results very slightly, which
    // doesn't matter for the small ranges used here.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // N is deduced from the table, so a word added to a table can be drawn without changing a
    // count anywhere.
    template <std::size_t N>
    const char* pick(const char* const (&words)[N])
    {
        return words[below(N)];
    }

private:
    std::uint64_t m_state;
};

// The words in these tables are copied into JSON strings as they stand, so they must not contain a
// double quote, a backslash or a control character. Accented letters give the reader multi-byte
// UTF-8. Changing a table changes the generated text, and with it the comparability of results.
const char* const kFirst[] = {"Anna",  "Bruno", "Chloé",   "Dmitri", "Elif",  "Farah", "Gustav",
                              "Hana",  "Ivan",  "Jules",   "Kenji",  "Lucía", "Mateo", "Nora",
                              "Oskar", "Priya", "Quentin", "Rosa",   "Søren", "Tariq"};
const char* const kLast[] = {"Schmidt", "García", "Nakamura", "O'Brien", "Kowalski", "Haddad",  "Johansson",
                             "Moreau",  "Rossi",  "Dubois",   "Novak",   "Silva",    "Fischer", "Yilmaz"};
const char* const kCity[] = {"Berlin", "Zürich", "Lisboa", "São Paulo", "Kraków", "Reykjavík", "Montréal", "Osaka"};
const char* const kStreet[] = {"Main Street", "Hauptstraße", "Rue de la Paix", "Calle Mayor", "Via Roma", "Elm Road"};
const char* const kTag[] = {"admin", "beta", "premium", "trial", "verified", "legacy", "eu", "us", "apac", "mobile"};
const char* const kWords[] = {"lorem",      "ipsum", "dolor",  "sit", "amet",    "consectetur",
                              "adipiscing", "elit",  "sed",    "do",  "eiusmod", "tempor",
                              "incididunt", "ut",    "labore", "et",  "dolore",  "magna"};

void appendNumber(std::string& out, std::uint64_t n)
{
    // The largest 64-bit value has 20 digits, so 24 bytes hold it with its terminator.
    char buf[24];
    const int len = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(n));
    out.append(buf, static_cast<std::size_t>(len));
}

// snprintf returns the length the full text would need, and that many bytes are appended, so v has
// to stay small enough for 47 characters. The longest texts here are coordinates such as
// -180.000000, with 11.
void appendFixed(std::string& out, double v, int decimals)
{
    char buf[48];
    const int len = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    out.append(buf, static_cast<std::size_t>(len));
}

// One API record: ids, names, emails, a nested address, tags, booleans, nulls, floats, big
// integers, now and then a long text with escapes and \u escapes.
void appendRecord(std::string& out, Random& r, std::uint64_t id)
{
    // Every field draws from the same generator, so adding, removing or reordering a draw changes
    // the rest of the document as well.
    const char* first = r.pick(kFirst);
    const char* last = r.pick(kLast);
    out += "{\"id\":";
    appendNumber(out, id);
    out += ",\"uuid\":\"";
    char uuid[40];
    // The masks keep each part to its printed width: 32 bits give 8 hex digits, 16 bits give 4 and
    // 12 bits give 3 after the fixed 4. That makes 18 characters, well within the buffer.
    std::snprintf(uuid, sizeof uuid, "%08llx-%04llx-4%03llx", static_cast<unsigned long long>(r.next() & 0xffffffff),
                  static_cast<unsigned long long>(r.next() & 0xffff),
                  static_cast<unsigned long long>(r.next() & 0xfff));
    out += uuid;
    out += "\",\"name\":\"";
    out += first;
    out += ' ';
    out += last;
    out += "\",\"email\":\"";
    // Lowers ASCII capitals only. The bytes of a letter such as the é in Chloé fall outside A to Z
    // and pass through unchanged, so some addresses contain UTF-8.
    for (const char* p = first; *p; ++p)
        out += static_cast<char>((*p >= 'A' && *p <= 'Z') ? *p + 32 : *p);
    out += '.';
    appendNumber(out, id % 9973);
    out += "@example.com\",\"age\":";
    appendNumber(out, 18 + r.below(70));
    out += ",\"score\":";
    appendFixed(out, static_cast<double>(r.below(1000000)) / 1000.0, 3);
    out += ",\"active\":";
    out += r.below(2) ? "true" : "false";
    out += ",\"manager\":";
    // About a third of the records have null here and the others a number, so the same key changes
    // its type from record to record.
    if (r.below(3) == 0) {
        out += "null";
    } else {
        appendNumber(out, r.below(100000));
    }
    out += ",\"balance\":";
    // Ranges from -10000.00 to 9999.99, which brings negative numbers into the text: a draw of 0
    // gives -10000.00.
    appendFixed(out, (static_cast<double>(r.below(2000000)) - 1000000.0) / 100.0, 2);
    out += ",\"address\":{\"street\":\"";
    appendNumber(out, 1 + r.below(400));
    out += ' ';
    out += r.pick(kStreet);
    out += "\",\"city\":\"";
    out += r.pick(kCity);
    out += "\",\"zip\":\"";
    // 10000 to 99998, so the code has five digits without any padding.
    appendNumber(out, 10000 + r.below(89999));
    out += "\",\"geo\":{\"lat\":";
    // Shifts a non-negative draw into the range of a coordinate: 0 becomes -90.000000 and
    // 179999999 becomes 89.999999. The longitude below works the same way with 180.
    appendFixed(out, static_cast<double>(r.below(180000000)) / 1e6 - 90.0, 6);
    out += ",\"lng\":";
    appendFixed(out, static_cast<double>(r.below(360000000)) / 1e6 - 180.0, 6);
    out += "}},\"tags\":[";
    // Between none and four tags, so empty arrays occur too. Each is drawn on its own, and a tag
    // can appear twice.
    const std::size_t tags = r.below(5);
    for (std::size_t t = 0; t < tags; ++t) {
        if (t)
            out += ',';
        out += '"';
        out += r.pick(kTag);
        out += '"';
    }
    // Months run from 10 to 12 and days from 10 to 19, so both have two digits without padding and
    // every date exists, for example 2023-11-17.
    out += "],\"created\":\"2023-";
    appendNumber(out, 10 + r.below(3));
    out += "-1";
    appendNumber(out, r.below(10));
    out += "T12:34:56Z\",\"ref\":";
    // Setting the top bit makes the number at least 9223372036854775808, one more than a signed
    // 64-bit integer can hold, while it still fits an unsigned one.
    appendNumber(out, r.next() | (1ull << 63));  // past the signed 64-bit range
    // One record in four gets this text, of 20 to 59 words. Three of the twelve cases below put
    // escapes between words, so most of the text is plain with escapes scattered through it.
    if (r.below(4) == 0) {
        out += ",\"bio\":\"";
        const std::size_t words = 20 + r.below(40);
        for (std::size_t w = 0; w < words; ++w) {
            out += r.pick(kWords);
            switch (r.below(12)) {
                case 0:
                    // The doubled backslash puts a backslash and an n into the text, which is
                    // JSON's escape; a raw line break would be invalid inside a string.
                    out += "\\n";
                    break;
                case 1:
                    out += " \\\"quoted\\\" ";
                    break;
                case 2:
                    // The last two escapes are a surrogate pair for one character, U+1F600, so a
                    // reader has to join them before writing UTF-8.
                    out += " caf\\u00e9 \\ud83d\\ude00 ";
                    break;
                default:
                    out += ' ';
            }
        }
        out += '"';
    }
    out += ",\"orders\":[";
    const std::size_t orders = r.below(3);
    for (std::size_t o = 0; o < orders; ++o) {
        if (o)
            out += ',';
        out += "{\"sku\":\"SKU-";
        appendNumber(out, r.below(1000000));
        out += "\",\"qty\":";
        appendNumber(out, 1 + r.below(9));
        out += ",\"price\":";
        appendFixed(out, static_cast<double>(r.below(100000)) / 100.0, 2);
        out += ",\"gift\":";
        out += r.below(5) == 0 ? "true" : "false";
        out += '}';
    }
    out += "]}";
}

// About targetBytes of text, in a string whose capacity already holds the reader's padding, and
// without growing past it, so generating leaves no transient peak of memory behind.
std::string makeApiDocument(std::size_t targetBytes)
{
    std::string out;
    out.reserve(targetBytes + (1 << 20));
    Random r(20240601);
    out += "{\"page\":1,\"total\":0,\"data\":[";
    std::uint64_t id = 1;
    // Stops 4096 bytes early so that the last record ends near the target and not well past it.
    // The subtraction is unsigned, so targetBytes has to be at least 4096.
    while (out.size() < targetBytes - 4096) {
        if (id > 1)
            out += ',';
        appendRecord(out, r, id++);
    }
    out += "],\"next\":null}";
    return out;
}

// Builds the text on the first call and shares it between all users after that.
// VANTOR_BENCH_JSON_MB therefore has to be set before that call. The reference is not const
// because the parseJson overload that reads in place takes a std::string&.
std::string& apiDocument()
{
    static std::string text = [] {
        const char* mb = std::getenv("VANTOR_BENCH_JSON_MB");
        // The cast comes before the shift, so the size is computed as size_t; as an int it would
        // overflow from 2048 MB on. The default of 100 gives 104857600 bytes.
        return makeApiDocument(static_cast<std::size_t>(mb ? std::atoi(mb) : 100) << 20);
    }();
    return text;
}

// The baseline: an On Demand walk that visits every value and reads every key, string and
// number token, building nothing.
struct WalkCount {
    // Containers count as well as scalars, but not the root object, because bareWalk passes that
    // straight to walkObject.
    std::size_t values = 0;
    // Lengths of keys and strings after unescaping, plus the raw text of numbers. Booleans and
    // nulls add nothing.
    std::size_t bytes = 0;
};

// Declared ahead because walk and the two container walks call each other; the recursion goes as
// deep as the text is nested.
bool walk(od::value v, WalkCount& c);

bool walkArray(od::array a, WalkCount& c)
{
    for (auto element : a) {
        od::value v;
        // get returns an error code that is true on failure, so walk runs only on a value that was
        // really obtained. The first error ends the whole walk.
        if (std::move(element).get(v) || !walk(v, c))
            return false;
    }
    return true;
}

bool walkObject(od::object o, WalkCount& c)
{
    for (auto member : o) {
        od::field f;
        std::string_view key;
        // On Demand moves forward through the text, so the key has to be read before the value
        // that follows it. Unescaping it makes the walk do the same decoding for keys as for
        // strings.
        if (std::move(member).get(f) || f.unescaped_key().get(key))
            return false;
        c.bytes += key.size();
        if (!walk(f.value(), c))
            return false;
    }
    return true;
}

bool walk(od::value v, WalkCount& c)
{
    ++c.values;
    od::json_type type;
    // Asking for the type only looks at the start of the value; the getter in the matching case
    // below does the reading.
    if (v.type().get(type))
        return false;
    switch (type) {
        case od::json_type::array: {
            od::array a;
            return !v.get_array().get(a) && walkArray(a, c);
        }
        case od::json_type::object: {
            od::object o;
            return !v.get_object().get(o) && walkObject(o, c);
        }
        case od::json_type::string: {
            std::string_view s;
            if (v.get_string().get(s))
                return false;
            c.bytes += s.size();
            return true;
        }
        case od::json_type::number:
            // Takes the number's text without converting it, so the baseline doesn't pay for
            // number parsing.
            c.bytes += v.raw_json_token().size();
            return true;
        case od::json_type::boolean: {
            bool b;
            return !v.get_bool().get(b);
        }
        case od::json_type::null:
            return v.is_null();
    }
    return false;
}

// The text's capacity must exceed its size by at least simdjson's padding, or iterate reports an
// error. makeApiDocument reserves that room. The document refers to both parser and text, so
// neither may change during the walk.
bool bareWalk(od::parser& parser, const std::string& text, WalkCount& c)
{
    od::document doc;
    if (parser.iterate(text.data(), text.size(), text.capacity()).get(doc))
        return false;
    od::object root;
    if (doc.get_object().get(root))
        return false;
    return walkObject(root, c);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best times per document (s), for the summary line after the run.
struct Best {
    // 1e9 means not measured. main compares against it to leave out benchmarks that a filter
    // skipped.
    double tree = 1e9, walk = 1e9, freshWalk = 1e9;
} g_best;

// Times the in-place parse by hand, from the call until the tree is complete, and records the
// fastest pass for the summary in main.
void BM_ParseJsonValue(benchmark::State& state)
{
    std::string& text = apiDocument();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto doc = parseJson(text);
        const double seconds = secondsSince(start);
        if (!doc) {
            // SkipWithError only marks the run as failed, so the loop has to be left explicitly.
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(doc);
        state.SetIterationTime(seconds);
        g_best.tree = std::min(g_best.tree, seconds);
        state.PauseTiming();  // freeing millions of nodes is not part of reading
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}

// The walk with one parser kept across documents (its buffers stay allocated and touched).
void BM_SimdjsonWalk(benchmark::State& state)
{
    std::string& text = apiDocument();
    // Lives outside the loop, so the first pass pays for allocating the buffers and later ones
    // reuse them. The best time then reflects a warm parser.
    od::parser parser;
    WalkCount count;
    for (auto _ : state) {
        // Starts from zero each time, so the "values" counter reports one document and not the sum
        // of all passes.
        count = {};
        const auto start = std::chrono::steady_clock::now();
        const bool ok = bareWalk(parser, text, count);
        const double seconds = secondsSince(start);
        if (!ok) {
            state.SkipWithError("walk failed");
            break;
        }
        benchmark::DoNotOptimize(count);
        state.SetIterationTime(seconds);
        g_best.walk = std::min(g_best.walk, seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["values"] = static_cast<double>(count.values);
}

// The walk with a new parser per document: what parseJson does past 64 MB, where it lets its
// buffers go after each document.
void BM_SimdjsonWalkFreshParser(benchmark::State& state)
{
    std::string& text = apiDocument();
    for (auto _ : state) {
        WalkCount count;
        const auto start = std::chrono::steady_clock::now();
        // Created after the clock starts, so allocating its buffers and touching them for the
        // first time is measured. Its destruction comes after the clock is read and is not.
        od::parser parser;
        const bool ok = bareWalk(parser, text, count);
        const double seconds = secondsSince(start);
        if (!ok) {
            state.SkipWithError("walk failed");
            break;
        }
        benchmark::DoNotOptimize(count);
        state.SetIterationTime(seconds);
        g_best.freshWalk = std::min(g_best.freshWalk, seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The three measured back to back in each iteration, so that a machine whose load drifts
// still compares them under the same conditions; the counters are medians over iterations.
void BM_TreeVsWalkPaired(benchmark::State& state)
{
    std::string& text = apiDocument();
    od::parser warmParser;
    std::vector<double> tree, walkRatio, freshRatio;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto doc = parseJson(text);
        const double treeSeconds = secondsSince(start);
        state.PauseTiming();
        // Frees the tree before the walks start, outside all three measured spans.
        doc.reset();
        WalkCount count;
        start = std::chrono::steady_clock::now();
        const bool warmOk = bareWalk(warmParser, text, count);
        const double walkSeconds = secondsSince(start);
        start = std::chrono::steady_clock::now();
        // Built inside its own span, as in BM_SimdjsonWalkFreshParser, while warmParser keeps its
        // buffers from one iteration to the next.
        od::parser freshParser;
        const bool freshOk = bareWalk(freshParser, text, count);
        const double freshSeconds = secondsSince(start);
        state.ResumeTiming();
        if (!warmOk || !freshOk) {
            state.SkipWithError("walk failed");
            break;
        }
        // The reported time is the tree's alone; the walks show up only through the ratios.
        state.SetIterationTime(treeSeconds);
        tree.push_back(treeSeconds);
        // Dividing within an iteration cancels a slowdown that hits both passes: 300 ms against
        // 100 ms and 600 ms against 200 ms both give 3.
        walkRatio.push_back(treeSeconds / walkSeconds);
        freshRatio.push_back(treeSeconds / freshSeconds);
    }
    // Takes a copy, so sorting leaves the caller's order alone. Nine entries give index 4, the
    // middle one; an even count gives the upper of the two middle values. It returns 0 when the
    // first iteration already failed.
    auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["tree_ms"] = median(tree) * 1e3;
    state.counters["ratio_vs_walk"] = median(walkRatio);
    state.counters["ratio_vs_fresh_walk"] = median(freshRatio);
}

// Checks how parsing scales with the number of members in a single object. It uses the library's
// own timing, so freeing the tree at the end of each pass is included, unlike in
// BM_ParseJsonValue.
void BM_WideObject(benchmark::State& state)
{
    std::string text = "{";
    // For a range of 3 the text is {"member0":0,"member1":1,"member2":2}. All keys differ, so the
    // size check below expects exactly as many members as were written.
    for (std::int64_t i = 0; i < state.range(0); ++i)
        text += (i ? ",\"member" : "\"member") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}";
    for (auto _ : state) {
        auto doc = parseJson(text);
        if (!doc || doc->size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetComplexityN(state.range(0));
}

// The array counterpart of BM_WideObject, with strings as elements and no keys, so a difference in
// scaling between the two points to the handling of members.
void BM_WideArray(benchmark::State& state)
{
    std::string text = "[";
    for (std::int64_t i = 0; i < state.range(0); ++i)
        text += (i ? ",\"element " : "\"element ") + std::to_string(i) + "\"";
    text += "]";
    for (auto _ : state) {
        auto doc = parseJson(text);
        if (!doc || doc->size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetComplexityN(state.range(0));
}

// UseManualTime makes the library report what SetIterationTime was given, so these benchmarks must
// call it in every completed iteration.
BENCHMARK(BM_ParseJsonValue)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(BM_SimdjsonWalk)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(BM_SimdjsonWalkFreshParser)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
// A fixed odd number of iterations gives the medians a true middle value.
BENCHMARK(BM_TreeVsWalkPaired)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
// Runs with 1000, 10000, 100000 and 1000000 members and fits the times to a straight line; a poor
// fit shows that the cost per member isn't constant.
BENCHMARK(BM_WideObject)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_WideArray)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Resident and peak memory of this process in kB, from /proc/self/status.
std::pair<long, long> residentAndPeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // A value stays -1 when its line is missing, for example on a system without /proc.
    long rss = -1, hwm = -1;
    while (std::getline(status, line)) {
        // The 6 skips the label; atol then passes over the blanks and stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0)
            rss = std::atol(line.c_str() + 6);
        else if (line.rfind("VmHWM:", 0) == 0)
            hwm = std::atol(line.c_str() + 6);
    }
    return {rss, hwm};
}

// Runs one mode per process, because the peak belongs to the whole process and an earlier mode
// would hide a later one.
int runPeakMode(const std::string& mode)
{
    std::string& text = apiDocument();
    // Taken once the text is in memory and before anything is parsed, so the differences below
    // leave out the text itself. The peak has to be read before the reset that follows.
    const auto [loadedKb, loadPeakKb] = residentAndPeakKb();
    // Start the peak count from here when the kernel allows it; otherwise it also covers the
    // generation, which never grows past the text itself.
    const bool peakReset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
    bool ok = true;
    std::size_t nodes = 0;
    if (mode == "parse" || mode == "parse-copy") {
        const auto start = std::chrono::steady_clock::now();
        // Both overloads build the same tree. The cast to string_view selects the one that copies
        // the text into a padded buffer, so the two modes differ by that copy.
        auto doc = mode == "parse" ? parseJson(text) : parseJson(std::string_view(text));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("parse_ms=%.1f\n", ms);
        ok = doc.has_value();
        const JsonValue* data = ok ? doc->find("data") : nullptr;
        nodes = data ? data->size() : 0;
        // Read while doc is still alive, so the resident size includes the finished tree.
        const auto [rss, peak] = residentAndPeakKb();
        std::printf("mode=%s text_bytes=%zu loaded_rss_kb=%ld peak_kb=%ld rss_with_tree_kb=%ld peak_reset=%d\n",
                    mode.c_str(), text.size(), loadedKb, peak, rss, peakReset ? 1 : 0);
        // The sizes are in kB, hence the factor of 1024: 204800 kB on top of a text of 104857600
        // bytes gives a ratio of 2.00.
        std::printf("extra_peak_kb=%ld ratio_to_text=%.2f records=%zu\n", peak - loadedKb,
                    static_cast<double>(peak - loadedKb) * 1024.0 / static_cast<double>(text.size()), nodes);
    } else if (mode == "walk") {
        // Stays in scope until the memory has been read, so its buffers are part of the figures.
        od::parser parser;
        WalkCount count;
        const auto start = std::chrono::steady_clock::now();
        ok = bareWalk(parser, text, count);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("walk_ms=%.1f\n", ms);
        const auto [rss, peak] = residentAndPeakKb();
        std::printf("mode=walk text_bytes=%zu loaded_rss_kb=%ld peak_kb=%ld values=%zu peak_reset=%d\n", text.size(),
                    loadedKb, peak, count.values, peakReset ? 1 : 0);
        std::printf("extra_peak_kb=%ld ratio_to_text=%.2f\n", peak - loadedKb,
                    static_cast<double>(peak - loadedKb) * 1024.0 / static_cast<double>(text.size()));
    } else if (mode == "load") {
        // Reports the peak from before the reset, which covers generating the text.
        std::printf("mode=load text_bytes=%zu loaded_rss_kb=%ld peak_kb=%ld\n", text.size(), loadedKb, loadPeakKb);
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Moves the remaining arguments forward over each --mb, because the benchmark library would
    // reject a flag it doesn't know. With the program, --mb=10 and one library flag, argc goes
    // from 3 to 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.rfind("--mb=", 0) == 0)
            setenv("VANTOR_BENCH_JSON_MB", argv[i] + 5, 1);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // A second pass, so that --mb takes effect even when it follows --peak: the text is generated
    // inside runPeakMode.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.rfind("--peak=", 0) == 0)
            return runPeakMode(std::string(arg.substr(7)));
    }
    // Initialize removes the flags it understands from argv, so whatever is left over is reported
    // as an error.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both times are needed for the ratio. If a filter left out either benchmark, its 1e9 is still
    // there and no summary is printed; the walk with a new parser is optional and tested
    // separately.
    if (g_best.tree < 1e9 && g_best.walk < 1e9) {
        std::printf("\nbest of each: parseJson into JsonValue %.1f ms, bare On Demand walk %.1f ms (ratio %.2fx)",
                    g_best.tree * 1e3, g_best.walk * 1e3, g_best.tree / g_best.walk);
        if (g_best.freshWalk < 1e9)
            std::printf(", walk with a new parser %.1f ms (ratio %.2fx)", g_best.freshWalk * 1e3,
                        g_best.tree / g_best.freshWalk);
        std::printf("\n");
    }
    return 0;
}
