/*
 * Checks how variables given by --var, by the process environment or by a project environment get
 * into requests, and that secret values stay out of what is written. The tests build a workspace
 * that holds only placeholders, run it against a local server and compare what the server received
 * with what the commands printed or saved. The calls that must be refused are followed by a look
 * at the server's request count. The curl command is checked as well, since it prints a request
 * instead of sending it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "CliRunner.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "model/QEEnvironment.h"
#include "model/QEProject.h"
#include "model/QEVariable.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceDocument.h"

using namespace vantor;
using vantor::test::runCli;
using vantor::test::TempDir;
using vantor::test::TestHttpServer;

// The secrets of the authentication reach the command line through --var and VANTOR_VAR_<NAME>,
// go out with the requests, and never appear in what the commands write.

namespace {

// Builds two Apis with different authentication: ok has none of its own and takes the project's
// bearer token, failing sets an API key itself.
std::string workspace(const TempDir& dir, const TestHttpServer& server)
{
    std::string base = server.url("/");
    base.pop_back();
    auto project = std::make_shared<QEProject>();
    project->setName("Shop");
    project->setBaseUrl(base);
    // setValue takes the value first and the key second. Only the kind of authentication is set
    // here; the token is later looked up under the name TOKEN.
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
    // A placeholder is stored, not the key; the run fills it from VANTOR_VAR_SHOP_KEY.
    failing->setValue("${SHOP_KEY}", "authKeyValue");
    project->insertApis({ok, failing});
    WorkspaceDocument document;
    document.projects().reloadProjects({project});
    const std::string path = dir.file("w.vantor");
    EXPECT_TRUE(writeWorkspaceFile(path, document.workspaceDictionary()));
    return path;
}

// A file that cannot be opened gives an empty string, so a check that a text is absent needs
// another one that shows the file has content.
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
    // Both values are unusual enough that finding one in a text can only mean it was written
    // there.
    const std::string token = "T0k3n-only-here";
    const std::string key = "K3y-only-here";
    ::setenv("VANTOR_VAR_SHOP_KEY", key.c_str(), 1);
    const std::string junit = dir.file("report.xml");
    // Each secret takes its own way in, the token by option and the key by environment variable,
    // which is unset again right after the run.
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
    // Shows that the report was really written, so the searches for the secrets below do not pass
    // on an empty text.
    EXPECT_NE(report.find("failing"), std::string::npos);
    for (const std::string& secret : {token, key}) {
        EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
        EXPECT_EQ(report.find(secret), std::string::npos) << report;
        // The run used --save, so the workspace file is searched after it has been written again.
        EXPECT_EQ(read(path).find(secret), std::string::npos);
    }

    // Without the token the run is refused with the variable's name, and nothing is sent.
    server.clearRequests();
    // Limited to the Api with the bearer token, as the other one would ask for SHOP_KEY.
    const auto missing = runCli({"run", path, "--api", "ok"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.out.find("The bearer token refers to the variable TOKEN, which has no value."), std::string::npos)
        << missing.out;
    EXPECT_EQ(server.requestCount(), 0u);

    // A name with a space is refused, and the message must not repeat the value behind the equals
    // sign.
    const auto bad = runCli({"run", path, "--var", "X Y=secret-ish"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.find("secret-ish"), std::string::npos) << bad.err;

    // curl names the variable and leaves the value to the shell.
    const auto curl = runCli({"curl", path, "--api", "ok", "--var", "TOKEN=" + token});
    ASSERT_EQ(curl.status, 0) << curl.err;
    // The value was passed with --var, and still only the name may be printed.
    EXPECT_EQ(curl.out.find(token), std::string::npos) << curl.out;
    EXPECT_NE(curl.out.find("# Set TOKEN to the bearer token first"), std::string::npos) << curl.out;
    EXPECT_NE(curl.out.find("-X PUT"), std::string::npos) << curl.out;
    // The fixed part is in single quotes and the variable in double quotes, so the shell joins
    // them into one word and expands only ${TOKEN}.
    EXPECT_NE(curl.out.find("--header 'Authorization: Bearer '\"${TOKEN}\""), std::string::npos) << curl.out;
    EXPECT_NE(curl.out.find("--data-raw '{\"a\": 1}'"), std::string::npos) << curl.out;
}

// --env chooses the environment whose variables fill the request's texts; a secret of it comes
// from --var (the file never holds it); an unknown environment or an undefined variable is
// refused with its name, and nothing is sent.
TEST(CliVariables, AnEnvironmentFillsTheRequestAndItsSecretsComeFromTheCommandLine)
{
    AppContext ctx;
    TestHttpServer server;
    TempDir dir;
    std::string base = server.url("/");
    base.pop_back();
    auto project = std::make_shared<QEProject>();
    project->setName("Shop");
    project->setBaseUrl("http://127.0.0.1:1");  // the environment's address wins
    for (const std::string name : {"dev", "prod"}) {
        auto environment = std::make_shared<QEEnvironment>();
        environment->setName(name);
        // Only dev leads to the test server, and USER_ID differs as well, so values taken from the
        // wrong environment would show in the request.
        environment->appendVariable(QEVariable::make("PROJECT_BASEURL", name == "dev" ? base : "http://127.0.0.1:1"));
        environment->appendVariable(QEVariable::make("USER_ID", name == "dev" ? "42" : "7"));
        // The last argument marks the variable as secret; its value is left empty in the
        // workspace.
        environment->appendVariable(QEVariable::make("TOKEN", "", true));
        project->appendEnvironment(environment);
    }
    auto api = std::make_shared<QEApi>();
    api->setName("user");
    // The address and the path are set apart here, and the request must still arrive at /echo.
    api->setUrl("${PROJECT_BASEURL}");
    api->setPath("/echo");
    HeaderList headers;
    // The pairs are spelled out because the type of a list of bare braces could not be deduced.
    for (const auto& [name, value] :
         {std::pair{"Authorization", "Bearer ${TOKEN}"}, std::pair{"X-User", "${USER_ID}"}}) {
        auto header = api->defaultHeader();
        header->setHeaderKey(name);
        header->setHeaderValue(value);
        headers.push_back(header);
    }
    api->insertApiHeaders(headers);
    project->insertApis({api});
    WorkspaceDocument document;
    document.projects().reloadProjects({project});
    const std::string path = dir.file("env.vantor");
    ASSERT_TRUE(writeWorkspaceFile(path, document.workspaceDictionary()));

    const auto run = runCli({"run", path, "--env", "dev", "--var", "TOKEN=t-secret"});
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/echo");
    EXPECT_EQ(server.requests()[0].header("X-User"), "42");
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer t-secret");
    EXPECT_EQ(run.out.find("t-secret"), std::string::npos);

    // No token is given, and curl still succeeds, as it only has to name the variable.
    const auto curl = runCli({"curl", path, "--api", "user", "--env", "dev"});
    EXPECT_EQ(curl.status, 0) << curl.err;
    EXPECT_NE(curl.out.find("X-User: 42"), std::string::npos) << curl.out;
    EXPECT_NE(curl.out.find("TOKEN"), std::string::npos) << curl.out;

    const auto unknown = runCli({"run", path, "--env", "staging"});
    // The message lists the environments that do exist, which helps with a mistyped name.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("No environment named staging in project Shop (it has: dev, prod)"), std::string::npos)
        << unknown.err;
    const auto noToken = runCli({"run", path, "--env", "dev"});
    EXPECT_NE(noToken.status, 0);
    // Both streams are joined, so the test does not depend on which of them carries the refusal.
    EXPECT_NE((noToken.out + noToken.err).find("${TOKEN}"), std::string::npos) << noToken.out << noToken.err;
    // Still the one request of the first run: neither curl nor the refused calls sent anything.
    EXPECT_EQ(server.requests().size(), 1u);
}
