// Writes the inputs of the command-line benchmarks, generated the same way on every run.
//
//   make_bench_inputs body OUT.json MB        an API-like JSON response of about MB MB
//   make_bench_inputs map-workspace OUT.vantor
//       a project "Bench" with one Api "A" and the Beans that smart mapping makes from a small
//       response of the same shape, so that `vantor-cli map` aligns a fully mapped response
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "BenchResponses.h"
#include "mapping/ApiFieldTrees.h"
#include "mapping/QEMappingEngine.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceDocument.h"

int main(int argc, char** argv)
{
    using namespace vantor;
    if (argc == 4 && std::strcmp(argv[1], "body") == 0) {
        const std::string text = bench::apiResponse(static_cast<std::size_t>(std::atol(argv[3])) << 20);
        std::ofstream out(argv[2], std::ios::binary);
        out << text;
        return out.flush() ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "map-workspace") == 0) {
        AppContext context;
        context.log().setSink([](std::string_view) {});
        WorkspaceDocument document;
        auto project = std::make_shared<QEProject>();
        project->setName("Bench");
        auto api = std::make_shared<QEApi>();
        api->setName("A");
        api->setUrl("${PROJECT_BASEURL}/a");
        project->insertApis({api});
        auto result = api->defaultApiResult();
        result->setResponseJsonString(bench::apiResponse(4096));
        api->insertResults({result});
        api->switchResult(result);
        for (std::size_t i = 0; i < ApiFieldTrees::of(*api).trees()->topCount(); ++i) {
            api->reloadMappingFields();
            const FieldTreesPtr trees = ApiFieldTrees::of(*api).trees();
            QEMappingEngine::smartMapJsonField(trees->field(static_cast<FieldRow>(i), FieldSide::Json),
                                               trees->field(static_cast<FieldRow>(i), FieldSide::Bean), *project);
        }
        document.projects().reloadProjects({project});
        std::string error;
        if (!writeWorkspaceFile(argv[2], document.workspaceDictionary(), &error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: %s body OUT.json MB | map-workspace OUT.vantor\n", argv[0]);
    return 2;
}
