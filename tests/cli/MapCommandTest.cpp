/*
 * Runs the map command on a small workspace file and checks the rows it prints, the Beans it saves
 * and the way it fails. Each test writes its own workspace into a temporary directory, calls
 * runCli with that path and, where something was saved, loads the file again to look at it. The
 * last test also covers generate and run, with a body too large for the address space they are
 * given.
 */
#include <gtest/gtest.h>

#include "CliRunner.h"
#include "MemoryTesting.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "json/JsonReader.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceDocument.h"

using namespace vantor;
using vantor::test::runCli;
using vantor::test::TempDir;

namespace {

// The two items differ on purpose: tags holds a string in the first and is empty in the second.
const char* kBody = R"({"code":0,"data":{"items":[{"id":1,"tags":["a"]},{"id":2,"tags":[]}]}})";

// A workspace with one project, no Beans, and an Api "list" whose result holds kBody.
std::string writeWorkspace(const TempDir& dir)
{
    WorkspaceDocument document;
    auto project = std::make_shared<QEProject>();
    project->setName("Shop");
    auto api = std::make_shared<QEApi>();
    api->setName("list");
    api->setUrl("${PROJECT_BASEURL}/list");
    project->insertApis({api});
    // The result is both inserted and switched to, because map is mostly called without --body
    // here and has to find the response in the workspace.
    auto result = api->defaultApiResult();
    result->setResponseJsonString(kBody);
    api->insertResults({result});
    api->switchResult(result);
    document.projects().reloadProjects({project});
    const std::string path = dir.file("w.vantor");
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string cannot do.
    EXPECT_TRUE(writeWorkspaceFile(path, document.workspaceDictionary()));
    return path;
}

}  // namespace

TEST(CliMap, PrintsTheAlignedRowsAsTextAndJson)
{
    AppContext ctx;
    TempDir dir;
    const std::string path = writeWorkspace(dir);

    auto text = runCli({"map", path, "--api", "list"});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string first = text.out.substr(0, text.out.find('\n'));
    // "_root_  Object" is 6 + 2 + 6 = 14 characters; the padding up to the bar is left out of the
    // comparison.
    EXPECT_EQ(first.substr(0, 14), "_root_  Object");
    // The bar parses the row into its JSON side and its Bean side. With no Beans in the project,
    // the right side of the root is Undefined.
    EXPECT_EQ(first.substr(first.find('|')), "|  _root_  Object  Undefined");
    EXPECT_NE(text.out.find("  code  Number  0"), std::string::npos);

    auto json = runCli({"map", path, "--project", "Shop", "--api", "list", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    auto rows = parseJson(json.out);
    ASSERT_TRUE(rows && rows->isArray());
    // Row 0 is _root_ and row 1 its first member, code, hence the depth of 1 below.
    const JsonValue& code = (*rows)[1];
    EXPECT_EQ(code.find("depth")->stringView(), "1");
    EXPECT_EQ(code.find("json")->find("name")->stringView(), "code");
    EXPECT_EQ(code.find("json")->find("value")->stringView(), "0");
    // The key starts with the name of the Api, then follows the path from the root.
    EXPECT_EQ(code.find("json")->find("key")->stringView(), "list/_root_/code");
    EXPECT_EQ(code.find("bean")->find("type")->stringView(), "Empty");  // a placeholder, as a field
    EXPECT_EQ(code.find("bean")->find("status")->stringView(), "0");
}

TEST(CliMap, SmartAndSaveTurnTheResponseIntoBeans)
{
    AppContext ctx;
    TempDir dir;
    const std::string path = writeWorkspace(dir);

    auto mapped = runCli({"map", path, "--api", "list", "--smart", "--save"});
    ASSERT_EQ(mapped.status, 0) << mapped.err;
    // A fresh document reads the file, so the checks see what --save wrote.
    WorkspaceDocument document;
    ASSERT_TRUE(document.loadFile(path));
    auto project = document.projects().projects().at(0);
    // The strings in tags add no Bean, which leaves the root object, data and items.
    EXPECT_EQ(project->beans()->allChildren().size(), 3u);  // _root_, data, items
    // The key of an array's Bean carries no index: one Bean serves both items.
    EXPECT_EQ(project->beanForMappingKey("list/_root_/data/items")->beanName(), "items");

    // A later response that lost a field shows it as failed.
    test::writeFile(dir.file("later.json"), R"({"code":0,"data":{"items":[{"tags":["x"]}]}})");
    // --body takes the place of the stored response. Without --smart the Beans stay as the call
    // above saved them, so the two sides can differ.
    auto later = runCli({"map", path, "--api", "list", "--body", dir.file("later.json")});
    ASSERT_EQ(later.status, 0) << later.err;
    // The left side is Empty because the new item has no id; the right side still shows the Bean's
    // field, marked Fail.
    EXPECT_NE(later.out.find("Empty  Empty          |          id  Number  Fail"), std::string::npos) << later.out;
}

TEST(CliMap, Failures)
{
    AppContext ctx;
    TempDir dir;
    const std::string path = writeWorkspace(dir);
    test::writeFile(dir.file("bad.json"), "<html>oops</html>");

    // Text that cannot be parsed ends with status 2, whereas a wrong name or path below ends with
    // 1.
    auto bad = runCli({"map", path, "--api", "list", "--body", dir.file("bad.json")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "Json parse failed\n");

    auto noApi = runCli({"map", path, "--api", "nope"});
    EXPECT_EQ(noApi.status, 1);
    EXPECT_EQ(noApi.err, "No Api named nope in project Shop\n");

    auto noFile = runCli({"map", dir.file("missing.vantor"), "--api", "list"});
    EXPECT_EQ(noFile.status, 1);
    EXPECT_EQ(noFile.err, "Fail to open file " + dir.file("missing.vantor") + "\n" + dir.file("missing.vantor") +
                              ": No such file or directory\n");
}

// A valid response or sample too large for the memory left is reported as such by every
// command that reads one, never as a parse failure: map and generate on standard error, run in
// the log it prints (and with --check it fails, as nothing could be checked).
TEST(CliMap, NotEnoughMemoryToReadAResponseIsNoParseFailure)
{
    if (test::kAddressSanitizer)
        GTEST_SKIP() << "an address-space limit does not mix with the sanitizer's shadow memory";
    // 80 << 20 is 83,886,080 bytes, which the messages below give as 80 MB.
    constexpr std::size_t kBytes = std::size_t{80} << 20;
    AppContext ctx;
    TempDir dir;
    test::TestHttpServer server;
    const std::string body = test::denseJsonArray(kBytes);
    test::writeFile(dir.file("body.json"), body);
    server.Get("/list", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/json; charset=utf-8");
    });
    std::string path;
    {
        // The Api of the workspace asks the test server.
        path = writeWorkspace(dir);
        WorkspaceDocument document;
        ASSERT_TRUE(document.loadFile(path));
        // The final slash is cut off because the Api's URL, ${PROJECT_BASEURL}/list, brings its
        // own.
        document.projects().projects().at(0)->setBaseUrl(server.url("/").substr(0, server.url("/").size() - 1));
        ASSERT_TRUE(writeWorkspaceFile(path, document.workspaceDictionary()));
    }
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string text;  // on standard error, or for run on standard output
    };
    const std::vector<Case> cases = {
        {{"map", path, "--api", "list", "--body", dir.file("body.json")},
         2,
         "Not enough memory to read the response of 80 MB\n"},
        {{"generate", dir.file("body.json"), "--lang", "java", "--name", "Big", "--out", dir.file("out")},
         2,
         "Not enough memory to read the sample of 80 MB\n"},
        {{"run", path, "--api", "list", "--check"}, 3, "list: Not enough memory to read the response of 80 MB\n"},
    };
    // Each case gets a headroom of 3 * 80 = 240 MiB. The lambda hands its findings back as bits of
    // one number: 6, for example, means that the message was not found and that a parse failure
    // was named.
    for (const Case& c : cases) {
        // Room for the text and a copy of it, none for the reader's buffers.
        const int code = test::runWithAddressSpaceHeadroom(3 * kBytes, [&] {
            AppContext child;
            child.log().setSink([](std::string_view) {});
            const test::CliResult result = runCli(c.args);
            // run writes its log to standard output, so its message is looked for there.
            const std::string& shown = c.args[0] == "run" ? result.out : result.err;
            int failures = 0;
            if (result.status != c.status)
                failures |= 1;
            if (shown.find(c.text) == std::string::npos)
                failures |= 2;
            if (result.out.find("parse failed") != std::string::npos ||
                result.err.find("parse failed") != std::string::npos)
                failures |= 4;
            return failures;
        });
        EXPECT_EQ(code, 0) << c.args[0] << " (1: exit status, 2: the message, 4: a parse failure named)";
    }
}
