#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

#include "AddressCases.h"
#include "RequestPreview.h"
#include "TestHttpServer.h"
#include "model/QEProject.h"
#include "network/ApiRun.h"
#include "network/CurlCommand.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace std::chrono_literals;
using vantor::test::TestHttpServer;

// Every case of the address table arrives at the server as its target, whether the run sends
// it, the request preview shows it or curl sends the printed command; the exported callers run
// the same table in the export tests.
TEST(AddressTable, RunPreviewAndCurlAgree)
{
    TestHttpServer server;
    AppContext context;
    context.log().setSink([](std::string_view) {});
    std::string root = server.url("/");
    root.pop_back();

    for (const auto& c : test::addressCases()) {
        SCOPED_TRACE(c.what);
        auto project = std::make_shared<QEProject>();
        project->setName("P");
        project->setBaseUrl(test::withServer(c.baseUrl, root));
        for (const auto& [key, value] : c.common) {
            auto p = project->defaultGetParam();
            p->setParamKey(key);
            p->setParamValue(value);
            project->insertParams({p}, false);
        }
        auto api = std::make_shared<QEApi>();
        api->setName("a");
        api->setUrl(test::withServer(c.url, root));
        api->setPath(c.path);
        project->insertApis({api});
        for (const auto& [key, value] : c.group) {
            auto p = api->selectedParamGroup()->defaultGetParam();
            p->setParamKey(key);
            p->setParamValue(value);
            api->selectedParamGroup()->insertParams({p}, false);
        }

        // The preview's first line is the address.
        const std::string preview = requestPreview(*api).plainText();
        EXPECT_EQ(preview.substr(0, preview.find('\n')), root + c.target);

        server.clearRequests();
        ASSERT_TRUE(ApiRun::of(*api).start());
        ASSERT_TRUE(context.runLoop()->runUntil([&] { return api->status() != QEApi::kRunning; }, 10s));
        const auto command = curlCommandForApi(*api);
        ASSERT_TRUE(command.has_value());
        const int status = std::system((*command + " --silent --output /dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << *command;

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].target, c.target) << "run";
        EXPECT_EQ(requests[1].target, c.target) << "curl: " << *command;
    }
}
