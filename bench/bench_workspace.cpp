// Saving and loading a large workspace against the reference points of the same work done by the
// libraries alone, side by side in one run:
//   save  against writing the same JSON text through zlib at level 1 (the level of the file) into
//         a file;
//   load  against inflating the same file's entry with minizip plus a bare simdjson DOM parse.
// The workspace is generated: 5,000 Apis with three results of about 10 KB of JSON each (about
// 150 MB of JSON text).
//
//   bench_workspace [google benchmark flags]   the paired timings (wall clock and CPU time)
//   bench_workspace --peak=load|save DIR        one load (and then one save) in this process,
//                                               with the resident sizes (DIR holds the file)
//   bench/workspace.sh                          all of it
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchResponses.h"
#include "json/JsonWriter.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "util/Format.h"
#include "workspace/WorkspaceDocument.h"

namespace {

using namespace vantor;

constexpr int kApis = 5000;
constexpr int kResultsPerApi = 3;
constexpr std::size_t kBodyBytes = 10 * 1024;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The workspace: one project of kApis Apis, each with kResultsPerApi results.
void fill(WorkspaceDocument& document)
{
    auto project = std::make_shared<QEProject>();
    project->setName("Big");
    project->setBaseUrl("https://api.example.com/v1");
    ApiList apis;
    for (int i = 0; i < kApis; ++i) {
        auto api = std::make_shared<QEApi>();
        api->setName(format("api_%04d", i));
        api->setUrl(std::string("${PROJECT_BASEURL}/items"));
        api->setPath(format("/items/%d", i));
        for (int r = 0; r < kResultsPerApi; ++r) {
            auto result = api->defaultApiResult();
            result->setName(format("Result_%d", r));
            result->setResponseStatus("HTTP/1.1 200 OK");
            result->setResponseHeaders("Content-Type:  application/json\n");
            result->setResponseJsonString(bench::apiResponse(kBodyBytes, static_cast<std::uint64_t>(i * 7 + r)));
            api->appendResult(result);
        }
        apis.push_back(api);
    }
    project->insertApis(apis);
    document.projects().reloadProjects({project});
}

std::string workDir()
{
    const char* dir = std::getenv("VANTOR_BENCH_DIR");
    return dir ? dir : std::filesystem::temp_directory_path().string();
}

// Writes text through zlib at level 1 (raw deflate, as in a zip entry) into a file.
bool deflateToFile(const std::string& text, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> buffer(1 << 20);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    int rc;
    do {
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        rc = deflate(&z, Z_FINISH);
        std::fwrite(buffer.data(), 1, buffer.size() - z.avail_out, out);
    } while (rc == Z_OK);
    deflateEnd(&z);
    return std::fclose(out) == 0 && rc == Z_STREAM_END;
}

// Inflates the first entry of a zip file with minizip into a buffer of its size.
std::string inflateEntry(const std::string& path)
{
    unzFile zip = unzOpen64(path.c_str());
    unz_file_info64 info{};
    unzGoToFirstFile(zip);
    unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    std::string text;
    text.reserve(info.uncompressed_size + simdjson::SIMDJSON_PADDING);
    text.resize(info.uncompressed_size);
    unzOpenCurrentFile(zip);
    std::size_t total = 0;
    while (total < text.size()) {
        const int n = unzReadCurrentFile(zip, text.data() + total,
                                         static_cast<unsigned>(std::min<std::size_t>(text.size() - total, 1u << 30)));
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    unzCloseCurrentFile(zip);
    unzClose(zip);
    return text;
}

struct Fixture {
    AppContext context;
    WorkspaceDocument document;
    std::string path = workDir() + "/bench_workspace.vantor";
    std::string zlibPath = workDir() + "/bench_workspace.deflate";
    std::string text;

    Fixture()
    {
        context.log().setSink([](std::string_view) {});
        fill(document);
        text = *toJsonText(document.workspaceDictionary());
        std::string error;
        if (!writeWorkspaceFile(path, document.workspaceDictionary(), &error))
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
    }
    ~Fixture()
    {
        std::remove(path.c_str());
        std::remove(zlibPath.c_str());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

template <class A, class B>
void paired(benchmark::State& state, A&& ours, B&& reference, const char* oursName, const char* referenceName)
{
    std::vector<double> oursMs, refMs, oursCpu, refCpu;
    for (auto _ : state) {
        const double c0 = threadCpuMs();
        auto t0 = std::chrono::steady_clock::now();
        reference();
        auto t1 = std::chrono::steady_clock::now();
        const double c1 = threadCpuMs();
        ours();
        auto t2 = std::chrono::steady_clock::now();
        const double c2 = threadCpuMs();
        refMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        oursMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        refCpu.push_back(c1 - c0);
        oursCpu.push_back(c2 - c1);
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    state.counters[std::string(oursName) + "_ms"] = median(oursMs);
    state.counters[std::string(referenceName) + "_ms"] = median(refMs);
    state.counters["ratio"] = median(oursMs) / median(refMs);
    state.counters["cpu_ratio"] = median(oursCpu) / median(refCpu);
}

void BM_SaveVsZlibPaired(benchmark::State& state)
{
    Fixture& f = fixture();
    state.counters["json_MB"] = static_cast<double>(f.text.size()) / (1 << 20);
    paired(
        state,
        [&] {
            std::string error;
            if (!writeWorkspaceFile(f.path, f.document.workspaceDictionary(), &error))
                state.SkipWithError(error.c_str());
        },
        [&] { benchmark::DoNotOptimize(deflateToFile(f.text, f.zlibPath)); }, "save", "zlib");
}

void BM_LoadVsInflateParsePaired(benchmark::State& state)
{
    Fixture& f = fixture();
    simdjson::dom::parser parser;
    paired(
        state,
        [&] {
            WorkspaceDocument loaded;
            if (!loaded.loadFile(f.path))
                state.SkipWithError("load failed");
        },
        [&] {
            const std::string text = inflateEntry(f.path);
            simdjson::dom::element doc;
            auto error = parser.parse(text.data(), text.size(), false).get(doc);
            benchmark::DoNotOptimize(error);
        },
        "load", "inflate_parse");
}

BENCHMARK(BM_SaveVsZlibPaired)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadVsInflateParsePaired)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Loads a workspace file in this process, then (for "save") saves it again; prints resident
// sizes in kB: before, after the load with the load's peak, and the save's peak.
int peakMode(const std::string& mode, const std::string& dir)
{
    AppContext context;
    context.log().setSink([](std::string_view) {});
    const std::string path = dir + "/peak.vantor";
    if (mode == "make") {
        WorkspaceDocument document;
        fill(document);
        return writeWorkspaceFile(path, document.workspaceDictionary()) ? 0 : 1;
    }
    const long base = statusKb("VmRSS:");
    resetPeak();
    WorkspaceDocument document;
    if (!document.loadFile(path)) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        return 1;
    }
    const long loaded = statusKb("VmRSS:");
    const long loadPeak = statusKb("VmHWM:");
    std::printf("base_kb=%ld loaded_kb=%ld load_peak_kb=%ld\n", base, loaded, loadPeak);
    if (mode == "save") {
        resetPeak();
        if (!writeWorkspaceFile(dir + "/peak-saved.vantor", document.workspaceDictionary()))
            return 1;
        std::printf("save_peak_kb=%ld\n", statusKb("VmHWM:"));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strncmp(argv[1], "--peak=", 7) == 0)
        return peakMode(argv[1] + 7, argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
