#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "CliRunner.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceDocument.h"

using namespace vantor;
using vantor::test::runCli;
using vantor::test::TempDir;
using vantor::test::TestHttpServer;

// The secrets of the authentication reach the command line through --var and VANTOR_VAR_<NAME>,
// go out with the requests, and never appear in what the commands write.

namespace {

std::string workspace(const TempDir& dir, const TestHttpServer& server)
{
    std::string base = server.url("/");
    base.pop_back();
    auto project = std::make_shared<QEProject>();
    project->setName("Shop");
    project->setBaseUrl(base);
    project->setValue("bearer", "authType");
    auto ok = std::make_shared<QEApi>();
    ok->setName("ok");
    ok->setUrl("${PROJECT_BASEURL}/echo");
    ok->setValue("PUT", "requestMethod");
    ok->selectedParamGroup()->setValue("raw", "bodyKind");
    ok->selectedParamGroup()->setValue("application/json", "bodyContentType");
    ok->selectedParamGroup()->setValue("{\"a\": 1}", "bodyText");
    auto failing = std::make_shared<QEApi>();
    failing->setName("failing");
    failing->setUrl("${PROJECT_BASEURL}/status/500");
    failing->setValue("apikey", "authType");
    failing->setValue("X-Key", "authKeyName");
    failing->setValue("${SHOP_KEY}", "authKeyValue");
    project->insertApis({ok, failing});
    WorkspaceDocument document;
    document.projects().reloadProjects({project});
    const std::string path = dir.file("w.vantor");
    EXPECT_TRUE(writeWorkspaceFile(path, document.workspaceDictionary()));
    return path;
}

std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(CliVariables, SecretsComeFromVariablesAndAreNeverWrittenOut)
{
    AppContext ctx;
    TestHttpServer server;
    TempDir dir;
    const std::string path = workspace(dir, server);
    const std::string token = "T0k3n-only-here";
    const std::string key = "K3y-only-here";
    ::setenv("VANTOR_VAR_SHOP_KEY", key.c_str(), 1);
    const std::string junit = dir.file("report.xml");
    const auto run = runCli({"run", path, "--var", "TOKEN=" + token, "--junit", junit, "--save"});
    ::unsetenv("VANTOR_VAR_SHOP_KEY");
    EXPECT_EQ(run.status, 3) << run.err << run.out;  // the 500

    // The two run at once: each is found by its path.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    if (requests[0].path != "/echo")
        std::swap(requests[0], requests[1]);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + token);
    EXPECT_EQ(requests[0].body, "{\"a\": 1}");
    EXPECT_EQ(requests[1].path, "/status/500");
    EXPECT_EQ(requests[1].header("X-Key"), key);

    const std::string report = read(junit);
    EXPECT_NE(report.find("failing"), std::string::npos);
    for (const std::string& secret : {token, key}) {
        EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
        EXPECT_EQ(report.find(secret), std::string::npos) << report;
        EXPECT_EQ(read(path).find(secret), std::string::npos);
    }

    // Without the token the run is refused with the variable's name, and nothing is sent.
    server.clearRequests();
    const auto missing = runCli({"run", path, "--api", "ok"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.out.find("The bearer token refers to the variable TOKEN, which has no value."), std::string::npos)
        << missing.out;
    EXPECT_EQ(server.requestCount(), 0u);

    const auto bad = runCli({"run", path, "--var", "1X=secret-ish"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.find("secret-ish"), std::string::npos) << bad.err;

    // curl names the variable and leaves the value to the shell.
    const auto curl = runCli({"curl", path, "--api", "ok", "--var", "TOKEN=" + token});
    ASSERT_EQ(curl.status, 0) << curl.err;
    EXPECT_EQ(curl.out.find(token), std::string::npos) << curl.out;
    EXPECT_NE(curl.out.find("# Set TOKEN to the bearer token first"), std::string::npos) << curl.out;
    EXPECT_NE(curl.out.find("-X PUT"), std::string::npos) << curl.out;
    EXPECT_NE(curl.out.find("--header 'Authorization: Bearer '\"${TOKEN}\""), std::string::npos) << curl.out;
    EXPECT_NE(curl.out.find("--data-raw '{\"a\": 1}'"), std::string::npos) << curl.out;
}
