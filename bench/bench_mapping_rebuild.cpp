// The full rebuild of an Api's field trees (parse, JSON tree, bean-side tree, alignment, twin
// table) for API-like responses of 1, 10 and 100 MB in a project whose Beans are mapped to them,
// against a bare simdjson parse of the same text; and the two shapes that would expose a
// quadratic step: one object with many members and one array of many objects.
//
//   bench_mapping_rebuild [google benchmark flags]   times; the paired runs put the rebuild and the
//                                                   parse side by side (wall clock and CPU time)
//   bench_mapping_rebuild --peak=MB                 a first build and a rebuild of an MB response in
//                                                   this process, with the peak memory of each
//   bench/mapping_rebuild.sh                        both, with the ratios
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchResponses.h"
#include "json/JsonReader.h"
#include "mapping/ApiFieldTrees.h"
#include "mapping/QEMappingEngine.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

namespace {

using namespace vantor;
using vantor::bench::apiResponse;

std::string wideObject(std::size_t members)
{
    std::string out = "{";
    for (std::size_t i = 0; i < members; ++i)
        out += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
    return out + "}";
}

std::string longArray(std::size_t elements)
{
    std::string out = "[";
    for (std::size_t i = 0; i < elements; ++i)
        out +=
            std::string(i ? "," : "") + R"({"id":)" + std::to_string(i) + R"(,"name":"n)" + std::to_string(i) + "\"}";
    return out + "]";
}

// A project whose Beans were made from (a small sample of) the response by smart mapping, so
// the rebuild sees a fully mapped response.
struct MappedApi {
    AppContext context;
    std::shared_ptr<QEProject> project = std::make_shared<QEProject>();
    std::shared_ptr<QEApi> api = std::make_shared<QEApi>();

    explicit MappedApi(const std::string& body, const std::string& sample)
    {
        context.log().setSink([](std::string_view) {});
        api->setName("users");
        project->insertApis({api});
        auto result = api->defaultApiResult();
        result->setResponseJsonString(sample);
        api->insertResults({result});
        api->switchResult(result);
        for (std::size_t i = 0; i < ApiFieldTrees::of(*api).trees()->topCount(); ++i) {
            api->reloadMappingFields();
            const FieldTreesPtr trees = ApiFieldTrees::of(*api).trees();
            QEMappingEngine::smartMapJsonField(trees->field(static_cast<FieldRow>(i), FieldSide::Json),
                                               trees->field(static_cast<FieldRow>(i), FieldSide::Bean), *project);
        }
        context.undoManager().removeAllActions();
        result->setResponseJsonString(body);
        api->reloadMappingFields();
    }
    // One full rebuild; the snapshot before it is let go first, as the Api does.
    std::size_t rebuild()
    {
        api->reloadMappingFields();
        return ApiFieldTrees::of(*api).trees()->rowCount();
    }
};

// CPU time of this thread (user and system, page faults included): on a shared machine the
// wall clock also counts the time other processes had the CPU.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

const std::string& response(std::size_t megabytes)
{
    static std::map<std::size_t, std::string> cache;
    auto& text = cache[megabytes];
    if (text.empty())
        text = apiResponse(megabytes << 20);
    return text;
}

void BM_BareParse(benchmark::State& state)
{
    const std::string& text = response(static_cast<std::size_t>(state.range(0)));
    simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element doc;
        auto error = parser.parse(padded).get(doc);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Rebuild(benchmark::State& state)
{
    const std::string& text = response(static_cast<std::size_t>(state.range(0)));
    MappedApi mapped(text, apiResponse(4096));
    std::size_t rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = mapped.rebuild());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["rows"] = static_cast<double>(rows);
}

// The two side by side: in every iteration one warm parse and one rebuild of the same text, so
// the noise of a shared machine falls on both alike. Reports the median of each and their ratio.
void BM_RebuildVsParsePaired(benchmark::State& state)
{
    const std::string& text = response(static_cast<std::size_t>(state.range(0)));
    simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    MappedApi mapped(text, apiResponse(4096));
    {
        simdjson::dom::element warm;
        benchmark::DoNotOptimize(parser.parse(padded).get(warm));
        mapped.rebuild();
    }
    std::vector<double> parseMs, rebuildMs, parseCpu, rebuildCpu;
    for (auto _ : state) {
        const double c0 = threadCpuMs();
        auto t0 = std::chrono::steady_clock::now();
        simdjson::dom::element doc;
        auto error = parser.parse(padded).get(doc);
        benchmark::DoNotOptimize(error);
        auto t1 = std::chrono::steady_clock::now();
        const double c1 = threadCpuMs();
        benchmark::DoNotOptimize(mapped.rebuild());
        auto t2 = std::chrono::steady_clock::now();
        const double c2 = threadCpuMs();
        parseMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        rebuildMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        parseCpu.push_back(c1 - c0);
        rebuildCpu.push_back(c2 - c1);
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["parse_ms"] = median(parseMs);
    state.counters["rebuild_ms"] = median(rebuildMs);
    state.counters["ratio"] = median(rebuildMs) / median(parseMs);
    state.counters["parse_cpu_ms"] = median(parseCpu);
    state.counters["rebuild_cpu_ms"] = median(rebuildCpu);
    state.counters["cpu_ratio"] = median(rebuildCpu) / median(parseCpu);
    state.counters["MB"] = static_cast<double>(text.size()) / (1 << 20);
}

// The check a finished request makes (the walk of the reader, building nothing), against the
// same bare parse, side by side.
void BM_CheckVsParsePaired(benchmark::State& state)
{
    std::string text = response(static_cast<std::size_t>(state.range(0)));
    text.reserve(text.size() + vantor::kJsonReadPadding);
    simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    std::vector<double> parseMs, checkMs;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        simdjson::dom::element doc;
        auto error = parser.parse(padded).get(doc);
        benchmark::DoNotOptimize(error);
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(vantor::isJsonDocument(text, text.capacity()));
        auto t2 = std::chrono::steady_clock::now();
        parseMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        checkMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["parse_ms"] = median(parseMs);
    state.counters["check_ms"] = median(checkMs);
    state.counters["ratio"] = median(checkMs) / median(parseMs);
}

void BM_RebuildWideObject(benchmark::State& state)
{
    const std::string text = wideObject(static_cast<std::size_t>(state.range(0)));
    MappedApi mapped(text, text);
    for (auto _ : state)
        benchmark::DoNotOptimize(mapped.rebuild());
    state.counters["members"] = static_cast<double>(state.range(0));
}

void BM_RebuildLongArray(benchmark::State& state)
{
    const std::string text = longArray(static_cast<std::size_t>(state.range(0)));
    MappedApi mapped(R"({"list":)" + text + "}", R"({"list":)" + longArray(3) + "}");
    for (auto _ : state)
        benchmark::DoNotOptimize(mapped.rebuild());
    state.counters["objects"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_BareParse)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rebuild)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RebuildVsParsePaired)->Arg(1)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildVsParsePaired)->Arg(10)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildVsParsePaired)->Arg(100)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckVsParsePaired)->Arg(10)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildWideObject)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildLongArray)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

// Peak memory of one rebuild, beyond what the process held with the text and the mapped
// project in place.
int peakMode(std::size_t megabytes)
{
    const std::string& text = response(megabytes);
    MappedApi mapped(text, apiResponse(4096));
    ApiFieldTrees::of(*mapped.api).clear();
    const double bodyMb = static_cast<double>(text.size()) / (1 << 20);
    // The first build of the trees, then a rebuild of them (as after every mapping change); both
    // against what the process held without any trees.
    const long base = statusKb("VmRSS:");
    for (const char* what : {"first build", "rebuild"}) {
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current size
        mapped.rebuild();
        const long peak = statusKb("VmHWM:");
        const double peakMb = static_cast<double>(peak - base) / 1024.0;
        std::printf("body %.1f MB, %s peak %.1f MB above the process without trees, %.2fx the body\n", bodyMb, what,
                    peakMb, peakMb / bodyMb);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--peak=", 7) == 0)
            return peakMode(static_cast<std::size_t>(std::atoi(argv[i] + 7)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
