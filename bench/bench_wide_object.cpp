// One JSON object growing from 10k to 100k members, through every step that meets such a
// response: the client's scan, the reader's check, the value tree, the field trees (first build,
// and a rebuild with every member mapped), and the Beans generated from it. Each step runs at
// both sizes; bench/wide_object.sh prints the time for 100k over the time for 10k, which for a
// linear step is about 10.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "json/JsonReader.h"
#include "json/JsonScan.h"
#include "mapping/ApiFieldTrees.h"
#include "mapping/QEMappingEngine.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"

namespace {

using namespace vantor;

std::string wideObject(std::int64_t members)
{
    std::string out = "{";
    for (std::int64_t i = 0; i < members; ++i)
        out += (i ? ",\"member" : "\"member") + std::to_string(i) + "\":\"value " + std::to_string(i) + "\"";
    out += "}";
    out.reserve(out.size() + kJsonReadPadding);
    return out;
}

struct Quiet {
    AppContext context;
    Quiet()
    {
        context.log().setSink([](std::string_view) {});
    }
};

void BM_Scan(benchmark::State& state)
{
    const std::string text = wideObject(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(scanJsonDocument(text));
}

void BM_Check(benchmark::State& state)
{
    Quiet quiet;
    const std::string text = wideObject(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(isJsonDocument(text, text.capacity()));
}

void BM_ValueTree(benchmark::State& state)
{
    Quiet quiet;
    const std::string text = wideObject(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJsonPadded(text));
}

struct Api {
    Quiet quiet;
    std::shared_ptr<QEProject> project = std::make_shared<QEProject>();
    std::shared_ptr<QEApi> api = std::make_shared<QEApi>();
    explicit Api(const std::string& body)
    {
        api->setName("wide");
        project->insertApis({api});
        auto result = api->defaultApiResult();
        result->setResponseJsonString(body);
        api->insertResults({result});
        api->switchResult(result);
    }
    std::size_t rebuild()
    {
        api->reloadMappingFields();
        return ApiFieldTrees::of(*api).trees()->rowCount();
    }
};

void BM_FieldTrees(benchmark::State& state)
{
    Api wide(wideObject(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(wide.rebuild());
}

void BM_FieldTreesMapped(benchmark::State& state)
{
    Api wide(wideObject(state.range(0)));
    wide.rebuild();
    const FieldTreesPtr trees = ApiFieldTrees::of(*wide.api).trees();
    QEMappingEngine::smartMapJsonField(trees->field(0, FieldSide::Json), trees->field(0, FieldSide::Bean),
                                       *wide.project);
    wide.quiet.context.undoManager().removeAllActions();
    for (auto _ : state)
        benchmark::DoNotOptimize(wide.rebuild());
}

void BM_GenerateBeans(benchmark::State& state)
{
    Quiet quiet;
    const auto object = parseJson(wideObject(state.range(0)));
    auto project = std::make_shared<QEProject>();
    for (auto _ : state) {
        BeanList made;
        QEMappingEngine::createBeanForDictionary(*object, std::string("Root"), *project, made);
        benchmark::DoNotOptimize(made.data());
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(1);
}

}  // namespace

BENCHMARK(BM_Scan)->Apply(sizes);
BENCHMARK(BM_Check)->Apply(sizes);
BENCHMARK(BM_ValueTree)->Apply(sizes);
BENCHMARK(BM_FieldTrees)->Apply(sizes);
BENCHMARK(BM_FieldTreesMapped)->Apply(sizes);
BENCHMARK(BM_GenerateBeans)->Apply(sizes);

BENCHMARK_MAIN();
