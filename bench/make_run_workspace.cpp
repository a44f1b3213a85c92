// Writes the workspace that bench/run_apis.sh runs: one project "Bench" whose base URL is the
// given server and COUNT Apis, each fetching RESOURCE with its own query (n=1..COUNT), so every
// request is a distinct address. With a fourth argument it also writes the request address of
// every Api, one a line, as the Apis themselves build them, so that the curl side of the
// benchmark fetches exactly the same addresses.
//
//   make_run_workspace OUT.vantor BASE_URL COUNT [URLS.txt]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "util/Format.h"
#include "workspace/WorkspaceDocument.h"

int main(int argc, char** argv)
{
    using namespace vantor;
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s OUT.vantor BASE_URL COUNT [URLS.txt]\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    const std::string baseUrl = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    if (count <= 0) {
        std::fprintf(stderr, "COUNT must be a positive number\n");
        return 2;
    }

    AppContext context;
    context.log().setSink([](std::string_view) {});
    WorkspaceDocument document;
    auto project = std::make_shared<QEProject>();
    project->setName("Bench");
    project->setBaseUrl(baseUrl);
    ApiList apis;
    for (long i = 1; i <= count; ++i) {
        auto api = std::make_shared<QEApi>();
        api->setName(format("api_%04ld", i));
        api->setUrl(format("${PROJECT_BASEURL}/data.json?n=%ld", i));
        apis.push_back(api);
    }
    project->insertApis(apis);
    document.projects().reloadProjects({project});

    std::string error;
    if (!writeWorkspaceFile(out, document.workspaceDictionary(), &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", out.c_str(), error.c_str());
        return 1;
    }
    if (argc == 5) {
        std::ofstream urls(argv[4]);
        for (const auto& api : project->apis()->allChildren())
            urls << api->requestUrlString().value_or("") << "\n";
        if (!urls.flush()) {
            std::fprintf(stderr, "cannot write %s\n", argv[4]);
            return 1;
        }
    }
    return 0;
}
