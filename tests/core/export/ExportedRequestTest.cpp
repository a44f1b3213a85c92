/*
 * Builds small projects in memory, has each one exported as an Objective-C and a Java client, runs
 * those clients against a local HTTP server and compares what arrived with what a run of the
 * project would send. The tests share one path: projectWith and exportApi fill a project, an
 * ExportedClient is constructed from it for one language, run() makes the named calls in order,
 * and server.requests() holds the result. The project has to be complete before the client is
 * constructed. One server serves both languages, so its record is cleared before each run and
 * requests can be matched to calls by position.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AddressCases.h"
#include "ExportFixtures.h"
#include "ExportedClients.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "network/ApiRequest.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;
namespace fs = std::filesystem;

// What the exported clients send, seen by the server: both languages are exported, compiled
// and driven through their demo methods, and every request is checked where it arrives.

namespace {

using Language = ExportedClient::Language;
// The language loops of all the tests go over this array, so an entry added here is built and run
// by each of them.
constexpr Language kLanguages[] = {Language::ObjC, Language::Java};

// Goes through the dictionary form that QEProject::fromDict reads. Both lists are arrays, which
// keep the order of the pairs, and the tests rely on that order in the addresses and form fields
// they expect. The flag given to exportParam tells the two kinds apart: false for query
// parameters, true for POST data.
std::shared_ptr<QEProject> projectWith(const std::string& baseUrl,
                                       const std::vector<std::pair<std::string, std::string>>& commonGet,
                                       const std::vector<std::pair<std::string, std::string>>& commonPost = {})
{
    JsonValue dict = JsonValue::object();
    dict.set("name", "Client");
    dict.set("baseUrl", baseUrl);
    JsonValue get = JsonValue::array();
    for (const auto& [key, value] : commonGet)
        get.push_back(exportParam(key, value, false)->toDict());
    dict.set("commonGetParams", std::move(get));
    JsonValue post = JsonValue::array();
    for (const auto& [key, value] : commonPost)
        post.push_back(exportParam(key, value, true)->toDict());
    dict.set("commonPostDatas", std::move(post));
    return QEProject::fromDict(dict);
}

// Ends without a slash, so a path such as "/echo" can follow directly. The normalising test adds a
// slash of its own and also uses the length of this string to cut an address down to its target.
std::string serverRoot(const TestHttpServer& server)
{
    return "http://127.0.0.1:" + std::to_string(server.port());
}

}  // namespace

// Rows are handled by their index in the table: the index names the Api, is stored in the batch
// and later finds the expected target. If rows 0 and 2 share base URL and common parameters and
// row 1 does not, the batches are {0, 2} and {1}, and the first project holds row0 and row2.
TEST(ExportedRequests, EveryRowOfTheAddressTableReachesItsTarget)
{
    AppContext ctx;
    // The sink ignores the text it is given, which keeps log messages out of the test output.
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    TestHttpServer server;
    const std::string root = serverRoot(server);

    // Rows with the same base URL and common parameters share one project (one compile per
    // language), each row an Api of its own.
    struct Batch {
        std::string baseUrl;
        std::vector<std::pair<std::string, std::string>> common;
        std::vector<std::size_t> rows;
    };
    std::vector<Batch> batches;
    const auto& cases = addressCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The base URLs are compared as the table writes them, before the server's root is put in.
        // The common parameters are compared as an ordered list, so the same pairs in another
        // order start a new batch.
        auto same = std::find_if(batches.begin(), batches.end(), [&](const Batch& b) {
            return b.baseUrl == cases[i].baseUrl && b.common == cases[i].common;
        });
        // insert returns an iterator to the new batch. The old one could not be used on, because
        // growing the vector may move its elements.
        if (same == batches.end())
            same = batches.insert(batches.end(), Batch{cases[i].baseUrl, cases[i].common, {}});
        same->rows.push_back(i);
    }

    for (std::size_t b = 0; b < batches.size(); ++b) {
        auto project = projectWith(withServer(batches[b].baseUrl, root), batches[b].common);
        std::vector<DemoCall> calls;
        for (std::size_t i : batches[b].rows) {
            const AddressCase& row = cases[i];
            std::vector<std::shared_ptr<QEParam>> params;
            for (const auto& [key, value] : row.group)
                params.push_back(exportParam(key, value, false));
            // One string serves for all three names of the Api and for the demo call below, so the
            // call finds its Api without a second table.
            const std::string name = "row" + std::to_string(i);
            exportApi(*project, name, name, name, withServer(row.url, root), withServer(row.path, root),
                      {exportGroup("G", params)});
            // Calls are added in the order of the rows, which is what lets the received requests
            // be compared with the rows one by one.
            calls.emplace_back(name, "G");
        }
        for (Language language : kLanguages) {
            // The directory name joins batch number and language, so no two clients of this test
            // are written to the same place.
            const ExportedClient client(language, *project,
                                        dir.path() / (std::to_string(b) + ExportedClient::name(language)));
            // A failed build is reported with its output and only this client is skipped; the
            // other language and the later batches still run.
            EXPECT_TRUE(client.built()) << client.buildOutput();
            if (!client.built())
                continue;
            // Without this the requests of the previous client would still be in the list and
            // shift every comparison.
            server.clearRequests();
            const ExportedClient::Run run = client.run(calls);
            ASSERT_EQ(run.status, 0) << run.log;
            // Each call's request, by the row it stands for.
            std::vector<std::string> got, want;
            for (const auto& r : server.requests())
                got.push_back(r.method + " " + r.target);
            // Every parameter of these projects is exported as a query parameter, so GET is
            // expected throughout. Comparing whole lists also catches a missing, extra or
            // reordered request.
            for (std::size_t i : batches[b].rows)
                want.push_back("GET " + cases[i].target);
            EXPECT_EQ(got, want) << ExportedClient::name(language) << run.log;
        }
    }
}

TEST(ExportedRequests, AnApiWithoutParametersIsExportedAndCalled)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    TestHttpServer server;
    auto project = projectWith(serverRoot(server), {});
    // The group exists but has no parameters, and the target expected below is the bare path, with
    // no "?" at its end.
    exportApi(*project, "status", "status", "STATUS", "${PROJECT_BASEURL}", "/status/204", {exportGroup("Group", {})});
    exportApi(*project, "search", "search", "SEARCH", "${PROJECT_BASEURL}", "/echo",
              {exportGroup("Group", {exportParam("q", "x", false)})});
    for (Language language : kLanguages) {
        const ExportedClient client(language, *project, dir.path() / ExportedClient::name(language));
        EXPECT_TRUE(client.built()) << client.buildOutput();
        if (!client.built())
            continue;
        server.clearRequests();
        const ExportedClient::Run run = client.run({{"status", "Group"}, {"search", "Group"}});
        ASSERT_EQ(run.status, 0) << run.log;
        // The client prints one line per call, here the status of each answer in call order: 204
        // for the first path, 200 for the echo.
        EXPECT_EQ(run.lines, (std::vector<std::string>{"204", "200"})) << ExportedClient::name(language) << run.log;
        const auto requests = server.requests();
        // Asserted before the indexing below, since reading past the end of the vector would be
        // undefined.
        ASSERT_EQ(requests.size(), 2u) << ExportedClient::name(language);
        EXPECT_EQ(requests[0].target, "/status/204") << ExportedClient::name(language);
        EXPECT_EQ(requests[1].target, "/echo?q=x") << ExportedClient::name(language);
    }
}

TEST(ExportedRequests, HeadersGoOutAsARunSendsThem)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    TestHttpServer server;
    auto project = projectWith(serverRoot(server), {});
    auto get = exportApi(*project, "get", "get", "GET_API", "${PROJECT_BASEURL}", "/echo",
                         {exportGroup("Group", {exportParam("q", "1", false)})});
    // Eight headers go in and four are expected out. The one without a name, the one without a
    // value and the one with a blank in its name are dropped, and "x-key" takes the place of
    // "X-Key" because header names ignore case. That leaves x-key, Accept, Content-Type and
    // X-Quote, whose quotes and backslash must survive being written into source code.
    exportHeaders(*get, {{"X-Key", "first"},
                         {"", "no name"},
                         {"X-Empty", ""},
                         {"Bad Name", "a blank in the name"},
                         {"Accept", "text/plain"},
                         {"x-key", "second"},
                         {"Content-Type", "text/plain"},
                         {"X-Quote", "say \"hi\" \\ there"}});
    auto post = exportApi(*project, "post", "post", "POST_API", "${PROJECT_BASEURL}", "/echo",
                          {exportGroup("Group", {exportParam("name", "ada", true)})});
    exportHeaders(*post, {{"Content-Type", "application/json"}, {"X-Key", "posted"}});

    // What the run sends, in the run's words.
    const auto sent = [](const QEApi& api) { return buildApiRequest(api).request.headers(); };
    // These counts pin the run's own behaviour first. Were the list empty, the loop over it
    // further down would check nothing and still pass.
    ASSERT_EQ(sent(*get).size(), 4u);
    ASSERT_EQ(sent(*post).size(), 1u);

    for (Language language : kLanguages) {
        const char* name = ExportedClient::name(language);
        const ExportedClient client(language, *project, dir.path() / name);
        EXPECT_TRUE(client.built()) << client.buildOutput();
        if (!client.built())
            continue;
        server.clearRequests();
        const ExportedClient::Run run = client.run({{"get", "Group"}, {"post", "Group"}});
        ASSERT_EQ(run.status, 0) << run.log;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u) << name << run.log;

        const ReceivedRequest& g = requests[0];
        EXPECT_EQ(g.method, "GET") << name;
        // Checks that each header of the run arrives with its value. Headers the client's HTTP
        // library adds by itself do not disturb this.
        for (const auto& [header, value] : sent(*get))
            EXPECT_EQ(g.header(header), value) << name << ": " << header;
        // The later header of a name replaced the earlier one; the others stayed home.
        EXPECT_EQ(g.headerCount("X-Key"), 1u) << name;
        EXPECT_EQ(g.headerCount("Bad Name"), 0u) << name;
        EXPECT_EQ(g.headerCount("X-Empty"), 0u) << name;

        const ReceivedRequest& p = requests[1];
        EXPECT_EQ(p.method, "POST") << name;
        EXPECT_EQ(p.header("X-Key"), "posted") << name;
        // A form says what it is itself.
        EXPECT_EQ(p.header("Content-Type").rfind("multipart/form-data", 0), 0u)
            << name << ": " << p.header("Content-Type");
        // The prefix check above leaves room for the boundary that follows the type. The count
        // shows that the application/json set on the Api was not sent beside it.
        EXPECT_EQ(p.headerCount("Content-Type"), 1u) << name;
    }
}

TEST(ExportedRequests, PostOrGetAndTheCommonPostDataAsARunSendsThem)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    TestHttpServer server;
    auto project = projectWith(serverRoot(server), {{"token", "t"}}, {{"device", "phone"}});
    // Its only POST field is one the project sends in common: still a POST with the common data.
    exportApi(*project, "commonOnly", "commonOnly", "COMMON_ONLY", "${PROJECT_BASEURL}", "/echo",
              {exportGroup("Group", {exportParam("device", "tablet", true)})});
    // POST fields of its own come first, then the common ones.
    exportApi(*project, "own", "own", "OWN", "${PROJECT_BASEURL}", "/echo",
              {exportGroup("Group", {exportParam("caption", "hello", true), exportParam("q", "1", false)})});
    // No POST data in the group: a GET without a body; the common POST data stay home.
    exportApi(*project, "get", "get", "GET_API", "${PROJECT_BASEURL}", "/echo",
              {exportGroup("Group", {exportParam("q", "2", false)})});

    // Turns a form into name and value pairs in the order they arrived, so the comparisons below
    // test order as well as content. The Content-Type is passed along because it carries the
    // boundary that separates the parts.
    const auto fields = [](const ReceivedRequest& r) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& part : parseMultipart(r.body, r.header("Content-Type")))
            out.emplace_back(part.name, part.data);
        return out;
    };
    using Fields = std::vector<std::pair<std::string, std::string>>;
    for (Language language : kLanguages) {
        const char* name = ExportedClient::name(language);
        const ExportedClient client(language, *project, dir.path() / name);
        EXPECT_TRUE(client.built()) << client.buildOutput();
        if (!client.built())
            continue;
        server.clearRequests();
        const ExportedClient::Run run = client.run({{"commonOnly", "Group"}, {"own", "Group"}, {"get", "Group"}});
        ASSERT_EQ(run.status, 0) << run.log;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 3u) << name << run.log;

        EXPECT_EQ(requests[0].method, "POST") << name;
        EXPECT_EQ(requests[0].target, "/echo?token=t") << name;
        // The demo sets the common fields to the project's values.
        EXPECT_EQ(fields(requests[0]), (Fields{{"device", "phone"}})) << name;

        EXPECT_EQ(requests[1].method, "POST") << name;
        // The Api's own parameter comes before the project's common one, as caption comes before
        // device in the form.
        EXPECT_EQ(requests[1].target, "/echo?q=1&token=t") << name;
        EXPECT_EQ(fields(requests[1]), (Fields{{"caption", "hello"}, {"device", "phone"}})) << name;

        EXPECT_EQ(requests[2].method, "GET") << name;
        EXPECT_EQ(requests[2].target, "/echo?q=2&token=t") << name;
        EXPECT_EQ(requests[2].body, "") << name;
    }
}

TEST(ExportedRequests, AddressesGoOutAsTheRunWritesThemWithoutNormalising)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    TestHttpServer server;
    // A base URL ending in "/" before a url that brings its own: the run joins only url and
    // path, so the address keeps "//"; a path with a dot segment is sent as written too.
    auto project = projectWith(serverRoot(server) + "/", {});
    auto doubled = exportApi(*project, "doubled", "doubled", "DOUBLED", "${PROJECT_BASEURL}/echo?", "",
                             {exportGroup("Group", {exportParam("k", "v", false)})});
    auto dotted = exportApi(*project, "dotted", "dotted", "DOTTED", "${PROJECT_BASEURL}", "/a/../echo",
                            {exportGroup("Group", {exportParam("k", "w", false)})});
    // The expected targets are taken from the run's own address with the server's root cut off.
    // For the first Api the root, the slash of the base URL, "/echo?" and "k=v" join to leave
    // "//echo?k=v".
    std::vector<std::string> want;
    for (const auto& api : {doubled, dotted})
        want.push_back(api->requestUrlString()->substr(serverRoot(server).size()));
    // Fixes the run's side to literal values, so that run and clients cannot drift together
    // unnoticed.
    ASSERT_EQ(want, (std::vector<std::string>{"//echo?k=v", "/a/../echo?k=w"}));
    for (Language language : kLanguages) {
        const ExportedClient client(language, *project, dir.path() / ExportedClient::name(language));
        EXPECT_TRUE(client.built()) << client.buildOutput();
        if (!client.built())
            continue;
        server.clearRequests();
        const ExportedClient::Run run = client.run({{"doubled", "Group"}, {"dotted", "Group"}});
        std::vector<std::string> got;
        for (const auto& r : server.requests())
            got.push_back(r.target);
        EXPECT_EQ(got, want) << ExportedClient::name(language) << run.log;
    }
}

// Methods other than GET and POST, a raw JSON body and authentication go out of the exported
// clients as a run sends them; the secrets come from the clients' configuration (here the
// environment, VANTOR_VAR_<NAME>), never from the generated sources.
TEST(ExportedRequests, MethodsRawBodiesAndAuthenticationAsARunSendsThem)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    TestHttpServer server;
    const std::string token = "tok-EN.42/x";
    // The quote has to be escaped in source code, and the colon is also the character that
    // separates user and password in Basic authentication.
    const std::string password = "p\"w:d";
    ::setenv("VANTOR_VAR_TOKEN", token.c_str(), 1);
    ::setenv("VANTOR_VAR_PASSWORD", password.c_str(), 1);
    ::setenv("VANTOR_VAR_SHOP_KEY", "k&1", 1);
    // buildApiRequest reads its variables here while the clients read the environment. Both need
    // the same values, since the Basic header of a client is compared with the one the run builds.
    ctx.service<RequestVariables>().values = {{"TOKEN", token}, {"PASSWORD", password}, {"SHOP_KEY", "k&1"}};

    auto project = projectWith(serverRoot(server), {{"lang", "en"}});
    // Set on the project, so it holds for the three raw body Apis, which set no authType of their
    // own.
    project->setValue("bearer", "authType");
    // The body is compared byte for byte. The two UTF-8 bytes, the escaped quotes, the line break
    // and the trailing zero of 2.50 would show any client that parsed and rewrote the JSON or
    // changed its encoding.
    const std::string json = "{\"name\": \"caf\xC3\xA9 \\\"x\\\"\",\n \"n\": [1, 2.50]}";
    std::vector<std::shared_ptr<QEApi>> apis;
    for (const std::string method : {"PUT", "PATCH", "DELETE"}) {
        auto api = exportApi(*project, "send" + method, "send" + method, "SEND_" + method, "${PROJECT_BASEURL}",
                             "/echo", {exportGroup("Group", {exportParam("id", "7", false)})});
        api->setValue(method, "requestMethod");
        // The body settings belong to the parameter group, not the Api. The group's query
        // parameter stays in use beside the raw body: id=7 is still expected in the target.
        api->selectedParamGroup()->setValue("raw", "bodyKind");
        api->selectedParamGroup()->setValue("application/json", "bodyContentType");
        api->selectedParamGroup()->setValue(json, "bodyText");
        exportHeaders(*api, {{"X-Trace", "on"}});
        apis.push_back(api);
    }
    // Basic with the project's bearer overridden, and an API key in the query of its own name.
    auto basic = exportApi(*project, "basic", "basic", "BASIC", "${PROJECT_BASEURL}", "/echo",
                           {exportGroup("Group", {exportParam("name", "ada", true)})});
    basic->setValue("PUT", "requestMethod");
    basic->setValue("basic", "authType");
    basic->setValue("ada", "authUser");
    auto keyed = exportApi(*project, "keyed", "keyed", "KEYED", "${PROJECT_BASEURL}", "/echo",
                           {exportGroup("Group", {exportParam("q", "1", false)})});
    keyed->setValue("HEAD", "requestMethod");
    keyed->setValue("apikey", "authType");
    keyed->setValue("api_key", "authKeyName");
    keyed->setValue("query", "authKeyPlacement");
    // A reference to the variable, resolved when the request is made. Its value k&1 contains a
    // character that has a meaning in a query.
    keyed->setValue("${SHOP_KEY}", "authKeyValue");
    apis.push_back(basic);
    apis.push_back(keyed);

    // What the runs send, seen by the same server.
    for (const auto& api : apis) {
        const ApiRequest built = buildApiRequest(*api);
        ASSERT_FALSE(built.refusal) << *built.refusal;
    }

    for (Language language : kLanguages) {
        const char* name = ExportedClient::name(language);
        // Adds the language to every failure message in this pass, so the checks below need not
        // stream it themselves.
        SCOPED_TRACE(name);
        const ExportedClient client(language, *project, dir.path() / name);
        ASSERT_TRUE(client.built()) << client.buildOutput();
        // Looks through the files under the client's "out" directory after the build and before
        // the run, for values that may only come from the environment.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path() / name / "out")) {
            if (!entry.is_regular_file())
                continue;
            const std::string text = readFile(entry.path());
            EXPECT_EQ(text.find(token), std::string::npos) << entry.path();
            // The quote would stand with a backslash before it in an Objective-C or Java string
            // literal, so the password is searched for in that form.
            EXPECT_EQ(text.find("p\\\"w:d"), std::string::npos) << entry.path();
        }
        server.clearRequests();
        const ExportedClient::Run run = client.run({{"sendPUT", "Group"},
                                                    {"sendPATCH", "Group"},
                                                    {"sendDELETE", "Group"},
                                                    {"basic", "Group"},
                                                    {"keyed", "Group"}});
        ASSERT_EQ(run.status, 0) << run.log;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 5u) << run.log;
        const char* methods[] = {"PUT", "PATCH", "DELETE"};
        // The first three requests differ only in their method, because the calls above follow the
        // order of this array.
        for (int i = 0; i < 3; ++i) {
            const ReceivedRequest& r = requests[static_cast<std::size_t>(i)];
            EXPECT_EQ(r.method, methods[i]);
            EXPECT_EQ(r.target, "/echo?id=7&lang=en");
            EXPECT_EQ(r.body, json);
            EXPECT_EQ(r.header("Content-Type"), "application/json");
            EXPECT_EQ(r.header("Authorization"), "Bearer " + token);
            EXPECT_EQ(r.header("X-Trace"), "on");
        }
        EXPECT_EQ(requests[3].method, "PUT");
        EXPECT_EQ(requests[3].header("Authorization"), buildApiRequest(*basic).request.header("Authorization"));
        // Only looks for the value, as the boundary text makes the whole form body hard to
        // predict.
        EXPECT_NE(requests[3].body.find("ada"), std::string::npos);
        EXPECT_EQ(requests[4].method, "HEAD");
        // Own parameter first, then the common one, then the key. The "&" in k&1 becomes %26,
        // giving k%261; unescaped it would end the value at "k" and begin another parameter.
        EXPECT_EQ(requests[4].target, "/echo?q=1&lang=en&api_key=k%261");
        // With the key in the query, the project's bearer must not be sent as well.
        EXPECT_EQ(requests[4].header("Authorization"), "");
    }
    ::unsetenv("VANTOR_VAR_TOKEN");
    ::unsetenv("VANTOR_VAR_PASSWORD");
    ::unsetenv("VANTOR_VAR_SHOP_KEY");
}
