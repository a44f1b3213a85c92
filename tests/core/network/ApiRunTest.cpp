/*
 * Runs stored requests through the real client against a local HTTP server and checks what the
 * server received, what was stored as a result, and what the log, status and notifications say.
 * One shared fixture ties the server, the context and a project together. Requests and parameters
 * are built through its helpers, started, and then completed by turning the context's run loop.
 * Since completions arrive through that loop, a test looks at results after the loop has run.
 * Client settings such as the timeout and the certificate bundle sit in a shared network manager
 * rather than in the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "MemoryTesting.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "export/QEExportEngine.h"
#include "mapping/ApiFieldTrees.h"
#include "mapping/QEMappingEngine.h"
#include "model/QEProject.h"
#include "network/ApiRun.h"
#include "network/QENetworkManager.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"

using namespace vantor;
using namespace std::chrono_literals;
using vantor::test::TestHttpServer;

namespace {

struct RunFixture {
    // The server goes last, after the client has closed its kept-alive connections.
    TestHttpServer server;
    // Declared before the project, so it is built first and is still there when the fixture lets
    // go of the project. The tests take the run loop, the log and the notifications from it.
    AppContext context;
    std::shared_ptr<QEProject> project = std::make_shared<QEProject>();
    std::vector<std::string> notifications;

    // The default options give the server most tests use; the certificate test passes its own. The
    // server is already listening here, because its address becomes the project's base URL.
    explicit RunFixture(TestHttpServer::Options options = {}) : server(options)
    {
        // An empty sink keeps the diagnostic log out of the test output. The test about
        // diagnostics puts a collecting sink in its place. The log of a single Api is separate and
        // is not affected.
        context.log().setSink([](std::string_view) {});
        project->setName("P");
        std::string base = server.url("/");
        // The server's address ends in '/', and the tests write "${PROJECT_BASEURL}/echo". Without
        // this the address would hold two slashes before "echo".
        base.pop_back();
        project->setBaseUrl(base);
        // Records the name of each notification in the order posted, so tests can check order as
        // well as presence. Tests clear the list just before the step they care about, since
        // setting up models may post too.
        context.notifications().observeAll(this, [this](std::string_view n) { notifications.emplace_back(n); });
    }

    std::shared_ptr<QEApi> api(const std::string& name, const std::string& url)
    {
        auto a = std::make_shared<QEApi>();
        a->setName(name);
        a->setUrl(url);
        // The Api has to belong to the project for ${PROJECT_BASEURL} and the common parameters to
        // apply to it.
        project->insertApis({a});
        return a;
    }
    // Adds one parameter to the Api's selected group: to the POST data when `post` is true, else
    // to the query. The parameter is returned so that a test can turn it into a file afterwards.
    std::shared_ptr<QEParam> param(const std::shared_ptr<QEApi>& a, bool post, const std::string& key,
                                   const std::string& value)
    {
        auto group = a->selectedParamGroup();
        auto p = post ? group->defaultPostParam() : group->defaultGetParam();
        p->setParamKey(key);
        p->setParamValue(value);
        // The same flag has to pick both the default parameter and the list it goes into, or a GET
        // parameter would land among the POST data.
        group->insertParams({p}, post);
        return p;
    }
    // Like param(), but for the project's common parameters, which are added to the requests of
    // its Apis unless the group has the same name.
    void common(bool post, const std::string& key, const std::string& value)
    {
        auto p = post ? project->defaultPostParam() : project->defaultGetParam();
        p->setParamKey(key);
        p->setParamValue(value);
        project->insertParams({p}, post);
    }
    // Runs the Apis and waits until none is running.
    bool run(std::vector<std::shared_ptr<QEApi>> apis, std::chrono::milliseconds timeout = 10s)
    {
        // Everything is started before the loop turns, so the Apis given in one call overlap.
        // Tests that need a fixed order on the server call run() once for each Api.
        for (auto& a : apis)
            EXPECT_TRUE(ApiRun::of(*a).start());
        // The result is false when the timeout passes first, which is why callers wrap run() in
        // ASSERT_TRUE: later checks would read unfinished Apis.
        return context.runLoop()->runUntil(
            [&] {
                // Waits for "not running" rather than for success, so failed runs end the wait
                // too.
                return std::none_of(apis.begin(), apis.end(), [](auto& a) { return a->status() == QEApi::kRunning; });
            },
            timeout);
    }
    // Returns the last line of the Api's log without its newline. It still has the time prefix,
    // which callers cut off with substr(22).
    static std::string lastLine(const QEApi& a)
    {
        std::string text = a.log().plainText();
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // With a single line rfind gives npos, and npos + 1 wraps to 0, so the whole text is
        // returned.
        return text.substr(text.rfind('\n') + 1);
    }
};

}  // namespace

// Checks the address alone, without sending anything: how the URL, the group's parameters and the
// common ones are joined, and what is escaped.
TEST(RequestAddress, IsBuiltAsWrittenAndEscapedAsAWhole)
{
    AppContext context;
    auto project = std::make_shared<QEProject>();
    project->setBaseUrl("http://h.example");
    // Builds a new project and Api for each case, so parameters of one case can't leak into the
    // next. The group's parameters come first in the address, then the common ones.
    auto make = [&](const std::string& url, std::vector<std::pair<std::string, std::string>> group,
                    std::vector<std::pair<std::string, std::string>> common) {
        auto p = std::make_shared<QEProject>();
        p->setBaseUrl("http://h.example");
        auto api = std::make_shared<QEApi>();
        api->setUrl(url);
        p->insertApis({api});
        for (auto& [k, v] : group) {
            auto param = api->selectedParamGroup()->defaultGetParam();
            param->setParamKey(k);
            param->setParamValue(v);
            api->selectedParamGroup()->insertParams({param}, false);
        }
        for (auto& [k, v] : common) {
            auto param = p->defaultGetParam();
            param->setParamKey(k);
            param->setParamValue(v);
            p->insertParams({param}, false);
        }
        auto address = api->requestUrlString();
        // An Api without a usable address gives an empty optional; the marker makes that case
        // comparable as a string.
        return address.value_or("<none>");
    };
    const std::string b = "http://h.example";
    // The URL already ends in '?', so the first parameter follows directly and the next is joined
    // with '&'.
    EXPECT_EQ(make("${PROJECT_BASEURL}/a?", {{"a", "1"}}, {{"b", "2"}}), b + "/a?a=1&b=2");
    EXPECT_EQ(make("${PROJECT_BASEURL}/a?", {}, {{"b", "2"}}), b + "/a?b=2");
    // The group's "k" replaces the common "k", while "K" is kept: names are compared with their
    // case.
    EXPECT_EQ(make("${PROJECT_BASEURL}/a?", {{"k", "group"}}, {{"k", "common"}, {"K", "upper"}}),
              b + "/a?k=group&K=upper");
    // Without a '?' in the URL, one is put in before the first parameter.
    EXPECT_EQ(make("${PROJECT_BASEURL}/x", {{"k", "v"}}, {}), b + "/x?k=v");
    // Names and values are escaped one by one: nothing in them ends or splits the query.
    EXPECT_EQ(make("${PROJECT_BASEURL}/s?", {{"q", "a b&c=d"}}, {}), b + "/s?q=a%20b%26c%3Dd");
    // Escaping covers what would change the query's meaning: '#' becomes %23, '+' %2B, '?' %3F and
    // '%' %25. '/' and ':' may stand in a query and stay as they are.
    EXPECT_EQ(make("${PROJECT_BASEURL}/s?", {{"a#b", "1+1?%"}}, {{"c", "x/y:z"}}), b + "/s?a%23b=1%2B1%3F%25&c=x/y:z");
    EXPECT_EQ(make("${PROJECT_BASEURL}${PROJECT_BASEURL}", {}, {}), b + b);
    // Text typed into the URL itself is treated differently from parameters: '?' and '=' keep
    // their role, while 'é' becomes its two UTF-8 bytes %C3%A9 and the bare '%' becomes %25.
    EXPECT_EQ(make("http://x/é?p=100%\"<>", {}, {}), "http://x/%C3%A9?p=100%25%22%3C%3E");
    // Parameters alone make no address: an empty URL gives none, even with a base URL in the
    // project.
    EXPECT_EQ(make("", {{"a", "1"}}, {}), "<none>");

    auto api = std::make_shared<QEApi>();
    api->setUrl("http://x");
    api->setPath("/p?");
    // This Api belongs to no project. The path is appended to the URL, and the trailing '?' stays
    // although no parameter follows.
    EXPECT_EQ(api->requestUrlString(), std::optional<std::string>("http://x/p?"));
}

TEST(ApiRun, BodiesAsTheServerReceivesThem)
{
    RunFixture f;
    test::TempDir dir;
    // The name's extension matters: the part's content type is expected to be image/png although
    // the data is no real image.
    test::writeFile(dir.file("photo.png"), "PNGDATA");
    f.common(true, "device", "d1");
    // Has the same name as a value in the form's group, where it must give way. The upload has no
    // "name" of its own, so there it is sent.
    f.common(true, "name", "common-name");

    // No POST data in the group: a GET, and the common POST data are not sent.
    auto get = f.api("get", "${PROJECT_BASEURL}/echo?");
    f.param(get, false, "q", "1");
    // Values only: URL-encoded, group values then the common ones it does not override.
    auto form = f.api("form", "${PROJECT_BASEURL}/echo");
    f.param(form, true, "name", "Zoë & co");
    f.param(form, true, "age", "3");
    // A file: multipart, values first, then the file.
    auto upload = f.api("upload", "${PROJECT_BASEURL}/echo");
    auto file = f.param(upload, true, "photo", "");
    // The parameter is already in the group; changing its type to a file is what turns the whole
    // request into multipart.
    file->setParamType("File");
    file->setFilename(dir.file("photo.png"));
    f.param(upload, true, "title", "t");

    // One at a time, so that requests[0], [1] and [2] below are the GET, the form and the upload
    // for certain.
    ASSERT_TRUE(f.run({get}));
    ASSERT_TRUE(f.run({form}));
    ASSERT_TRUE(f.run({upload}));
    auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query, "q=1");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    // In "Zoë & co" the 'ë' becomes %C3%AB, a space %20 rather than '+', and '&' %26. The common
    // "name" is left out and "device" comes last.
    EXPECT_EQ(requests[1].body, "name=Zo%C3%AB%20%26%20co&age=3&device=d1");
    auto parts = test::parseMultipart(requests[2].body, requests[2].header("Content-Type"));
    // Two group parameters plus two common ones. The photo was added first but arrives as the last
    // part, because files follow the values.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].name, "title");
    EXPECT_EQ(parts[1].name, "device");
    EXPECT_EQ(parts[2].name, "name");
    EXPECT_EQ(parts[3].name, "photo");
    EXPECT_EQ(parts[3].fileName, std::optional<std::string>("photo.png"));
    EXPECT_EQ(parts[3].contentType, "image/png");
    EXPECT_EQ(parts[3].data, "PNGDATA");
    for (auto& a : {get, form, upload})
        EXPECT_EQ(a->status(), QEApi::kSucceeded) << a->name();
}

TEST(ApiRun, QueryNamesAndValuesArriveIntactBesideTheCommonParameters)
{
    RunFixture f;
    f.common(false, "device", "d1");
    f.common(false, "token", "t&k=#1");
    auto api = f.api("search", "${PROJECT_BASEURL}/echo?");
    // Each pair holds characters that could split, end or be decoded out of a query. "100%25" is
    // meant literally: it has to travel as 100%2525, or the server would decode it to "100%".
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"q", "a b#c|d"},  {"amp&name", "x&y"}, {"eq=name", "1=1"}, {"plus", "1+1 2"},
        {"pct", "100%25"}, {"ask?", "why?"},    {"hash#", "#top"},  {"ü", "Grüße / ok:@"},
    };
    for (const auto& [k, v] : pairs)
        f.param(api, false, k, v);
    ASSERT_TRUE(f.run({api}));
    auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const httplib::Params received = [&] {
        httplib::Params params;
        // The raw query is decoded with the server library's own parser, so the check is on what a
        // server understands and not on one spelling of the escapes.
        httplib::detail::parse_query_text(requests[0].query, params);
        return params;
    }();
    std::vector<std::pair<std::string, std::string>> got(received.begin(), received.end());
    auto expected = pairs;
    expected.emplace_back("device", "d1");
    expected.emplace_back("token", "t&k=#1");
    // The decoded parameters are kept sorted by name, not in the order sent. Both lists are sorted
    // so that only their contents are compared.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << requests[0].query;
}

TEST(ApiRun, HeadersTheLaterValueWins)
{
    RunFixture f;
    auto a = f.api("h", "${PROJECT_BASEURL}/echo");
    // Adds headers in call order, which is what decides between two of the same name.
    auto add = [&](const char* k, const char* v) {
        auto h = a->defaultHeader();
        h->setHeaderKey(k);
        h->setHeaderValue(v);
        a->insertApiHeaders({h});
    };
    add("X-Token", "first");
    add("X-Token", "second");
    add("X-Empty", "");
    ASSERT_TRUE(f.run({a}));
    auto r = f.server.requests().at(0);
    // Counting matters here: if both were sent, a server could take the first or join them.
    EXPECT_EQ(r.headerCount("X-Token"), 1u);
    EXPECT_EQ(r.header("X-Token"), "second");
}

TEST(ApiRun, SuccessfulRunsWhateverTheStatus)
{
    RunFixture f;
    auto ok = f.api("ok", "${PROJECT_BASEURL}/echo?a=1");
    auto missing = f.api("missing", "${PROJECT_BASEURL}/status/404");
    // Both run together, so nothing here may rely on which one finishes first.
    ASSERT_TRUE(f.run({ok, missing}));
    EXPECT_EQ(ok->status(), QEApi::kSucceeded);
    // The status says that a response arrived, not that the server was content: 404 is a success
    // here. runOutcome() tells the two apart below.
    EXPECT_EQ(missing->status(), QEApi::kSucceeded);
    EXPECT_EQ(missing->selectedResult()->responseStatus(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(missing->selectedResult()->responseJsonString(), "status 404");
    EXPECT_NE(ok->selectedResult()->responseHeaders().find("Content-Type:  application/json\n"), std::string::npos);
    // A JSON response has its field trees in place when the run is over.
    EXPECT_FALSE(ApiFieldTrees::of(*ok).fields().empty());

    // The log: a blank line, the start, then the success in green with the status line.
    const auto& runs = ok->log().runs();
    const std::string text = ok->log().plainText();
    EXPECT_EQ(text.front(), '\n');
    EXPECT_NE(text.find("]:Request started...\n["), std::string::npos);
    EXPECT_NE(text.find("]:Request success...HTTP/1.1 200 OK\n"), std::string::npos);
    // The time prefix is a run of its own, so the last run holds the message alone and its colour
    // and weight can be checked.
    const TextRun& success = runs.back();
    EXPECT_EQ(success.text, "Request success...HTTP/1.1 200 OK\n");
    EXPECT_EQ(success.color, std::optional<RgbColor>(QEApi::kSuccessGreen));
    EXPECT_FALSE(success.bold);
    EXPECT_EQ(success.fontSize, 12);

    // An error status is stored like any response, but it does not pass for a success: its
    // line is in the failure colour and the outcome says what it is.
    EXPECT_EQ(runOutcome(*ok), RunOutcome::Success);
    EXPECT_EQ(runOutcome(*missing), RunOutcome::HttpError);
    for (const TextRun& run : missing->log().runs()) {
        if (run.text.starts_with("Request success...")) {
            EXPECT_EQ(run.color, std::optional<RgbColor>(QEApi::kFailureRed));
        }
    }
}

TEST(ApiRun, WhatCameBackDecidesTheOutcomeAndItsLogLine)
{
    RunFixture f;
    // The length is given because the data holds NUL bytes; without it the string would end after
    // the first 8 bytes. The 16 bytes are the ones the log line is expected to report.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    f.server.Get("/png", [&](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
    f.server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
        // Declared as JSON but cut off, so it gets as far as the parser and fails there, unlike
        // the image.
        res.set_content("{\"a\":", "application/json");
    });
    // No body and no content type: the log has to put words in place of both.
    f.server.Get("/nothing", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    f.server.Get("/teapot", [](const httplib::Request&, httplib::Response& res) {
        res.status = 418;
        res.set_content("{\"error\":\"teapot\"}", "application/json");
    });
    struct Case {
        const char* path;
        RunOutcome outcome;
        // The message after the time prefix, without the newline.
        std::string lastLine;
        RgbColor color;
        bool bold;
    };
    const Case cases[] = {
        {"/png", RunOutcome::NotJson, "Response is not JSON (image/png, 16 bytes)...", QEApi::kNotJsonGrey, false},
        {"/nothing", RunOutcome::NotJson, "Response is not JSON (no content type, empty)...", QEApi::kNotJsonGrey,
         false},
        {"/broken", RunOutcome::NotJson, "Json parse failed...", QEApi::kFailureRed, true},
        // An error body in JSON is worth mapping: stored, and only the status tells the error.
        {"/teapot", RunOutcome::HttpError, "Request success...HTTP/1.1 418 I'm a teapot", QEApi::kFailureRed, false},
        {"/status/503", RunOutcome::HttpError, "Response is not JSON (text/plain, 10 bytes)...", QEApi::kNotJsonGrey,
         false},
    };
    for (const Case& c : cases) {
        auto a = f.api(c.path, std::string("${PROJECT_BASEURL}") + c.path);
        ASSERT_TRUE(f.run({a}));
        EXPECT_EQ(a->status(), QEApi::kSucceeded) << c.path;
        // An error status outranks the kind of body: /status/503 sends plain text and its last
        // line says so, yet the outcome is HttpError and not NotJson.
        EXPECT_EQ(runOutcome(*a), c.outcome) << c.path;
        // Each line starts with a prefix of 22 characters, '[' + 19 for the time + "]:". A shorter
        // line would make substr throw, so an empty log fails here as well.
        EXPECT_EQ(f.lastLine(*a).substr(22), c.lastLine) << c.path;
        EXPECT_EQ(a->log().runs().back().color, std::optional<RgbColor>(c.color)) << c.path;
        EXPECT_EQ(a->log().runs().back().bold, c.bold) << c.path;
        // The same outcome is read off the stored result when the workspace is opened again.
        auto loaded = QEApi::fromDict(a->toDict());
        // The loaded copy is attached to the project without being inserted, so the project's list
        // still holds just the Api that ran.
        loaded->setProject(f.project.get());
        EXPECT_EQ(runOutcome(*loaded), c.outcome) << c.path;
    }
}

TEST(ApiRun, ABodyThatIsNotJsonStillSucceeds)
{
    RunFixture f;
    f.server.Get("/html", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("<html>boom</html>", "text/html");
    });
    auto a = f.api("html", "${PROJECT_BASEURL}/html");
    // Creating the Api may have posted notifications; the order below is to cover the run alone.
    f.notifications.clear();
    ASSERT_TRUE(f.run({a}));
    EXPECT_EQ(a->status(), QEApi::kSucceeded);
    EXPECT_EQ(a->selectedResult()->responseStatus(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(f.lastLine(*a).substr(22), "Response is not JSON (text/html, 17 bytes)...");
    EXPECT_EQ(runOutcome(*a), RunOutcome::HttpError);
    EXPECT_TRUE(ApiFieldTrees::of(*a).fields().empty());
    // Parse failure, then the status, then the end of the run.
    auto pos = [&](std::string_view n) {
        // Distance from the end of the list to the last posting of the name: 0 is the newest, and
        // a larger number means posted earlier.
        return std::find(f.notifications.rbegin(), f.notifications.rend(), n) - f.notifications.rbegin();
    };
    EXPECT_GT(pos("QENOTIFICATION_API_PARSE_FALED"), pos("QENOTIFICATION_API_STATUS_CHANGED"));  // counted from the end
    EXPECT_EQ(f.notifications.back(), "QEAPI_REQUEST_FINISHED_NOTIFICATION");
}

// A valid response too large for the memory left: the log says that memory ran out and how
// large the response was, never that it failed to parse. The run still stored the response,
// and its outcome and field trees say the same. The client checks most documents on its own
// without the reader's buffers; this one it leaves to the reader (nesting near the reader's
// limit), which is what runs out of memory.
TEST(ApiRun, NotEnoughMemoryToReadTheResponseIsNoParseFailure)
{
    // The limit on address space would hit the sanitizer's own reservations first.
    if (test::kAddressSanitizer)
        GTEST_SKIP() << "an address-space limit does not mix with the sanitizer's shadow memory";
    constexpr std::size_t kBytes = std::size_t{80} << 20;
    constexpr std::size_t kLevels = 505;
    // Leaves room for 505 opening and 505 closing brackets, so the wrapped document comes to 80
    // MiB in all.
    const std::string dense = test::denseJsonArray(kBytes - 2 * kLevels);
    // The same lack of memory is met on two paths: the nested document needs the reader, which
    // fails, while the flat one has been checked by the client before that.
    for (const bool leftToTheReader : {true, false}) {
        SCOPED_TRACE(leftToTheReader ? "left to the reader" : "checked by the client");
        TestHttpServer server;
        const std::string body =
            leftToTheReader ? std::string(kLevels, '[') + dense + std::string(kLevels, ']') : dense;
        server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/json; charset=utf-8");
        });
        // Room to receive the body, none for the parser's buffers.
        const int code = test::runWithAddressSpaceHeadroom(3 * kBytes, [&] {
            // The fixture isn't used, since everything the client needs has to be set up inside
            // the limited function. What goes wrong is reported through the returned number.
            AppContext context;
            context.log().setSink([](std::string_view) {});
            auto project = std::make_shared<QEProject>();
            project->setBaseUrl(server.url("/").substr(0, server.url("/").size() - 1));
            auto api = std::make_shared<QEApi>();
            api->setName("big");
            api->setUrl("${PROJECT_BASEURL}/big");
            project->insertApis({api});
            bool parseFailedPosted = false;
            context.notifications().observe<ApiParseFailedNotification>(&parseFailedPosted,
                                                                        [&](const auto&) { parseFailedPosted = true; });
            ApiRun::of(*api).start();
            // 99 marks a run that did not end in time; it can't be mistaken for a sum of the flags
            // below, which reaches 15 at most.
            if (!context.runLoop()->runUntil([&] { return api->status() != QEApi::kRunning; }, 60s))
                return 99;
            // One bit for each group of checks, so a single number tells which failed: 6 means the
            // log and the outcome.
            int failures = 0;
            const std::string log = api->log().plainText();
            // Running out of memory while reading must not cost the user the response: the full
            // body is stored either way.
            if (api->status() != QEApi::kSucceeded ||
                api->selectedResult()->responseBody().view().size() != body.size())
                failures |= 1;
            const bool saysMemory =
                log.find("Not enough memory to read the response of 80 MB...\n") != std::string::npos;
            // The memory message has to appear on the reader's path and be absent on the other. On
            // both, no parse failure may be logged or posted.
            if (saysMemory != leftToTheReader || log.find("Json parse failed") != std::string::npos ||
                log.find("not JSON") != std::string::npos || parseFailedPosted)
                failures |= 2;
            // A document the client vouched for is a success, whatever memory is left for its trees.
            if (runOutcome(*api) != (leftToTheReader ? RunOutcome::Unread : RunOutcome::Success))
                failures |= 4;
            const FieldTreesPtr trees = ApiFieldTrees::of(*api).trees();
            // Building the trees runs out of memory on both paths, even for the document that
            // counts as a success, and they report the whole body as unread.
            if (!trees->outOfMemory() || trees->unreadBytes() != body.size())
                failures |= 8;
            if (failures)
                std::fprintf(stderr, "%s\n", log.c_str());
            return failures;
        });
        EXPECT_EQ(code, 0) << "1: the run, 2: the log, 4: the outcome, 8: the field trees";
    }
}

TEST(ApiRun, FailureDescriptions)
{
    RunFixture f;
    test::TempDir dir;
    // Short enough for the stalled request to give up well within run()'s 10 seconds. The expected
    // text names this value as "1 s".
    QENetworkManager::shared().setRequestTimeout(1);
    auto timeout = f.api("timeout", "${PROJECT_BASEURL}/stall");
    // A port nobody listens on, so the connection is refused at once instead of timing out.
    const std::string closed = "127.0.0.1:" + std::to_string(TestHttpServer::closedPort());
    auto refused = f.api("refused", "http://" + closed + "/x");
    auto badUrl = f.api("bad", "ht!tp://x");
    auto loop = f.api("loop", "${PROJECT_BASEURL}/loop");
    auto auth = f.api("auth", "${PROJECT_BASEURL}/auth/basic");
    auto noUrl = f.api("nourl", "");
    auto upload = f.api("upload", "${PROJECT_BASEURL}/echo");
    auto file = f.param(upload, true, "f", "");
    file->setParamType("File");
    // This file is never created. The run has to fail on it and name its path.
    file->setFilename(dir.file("gone.bin"));

    // The ".invalid" domain is reserved and never resolves, so the lookup fails on any network.
    auto nowhere = f.api("nowhere", "http://no-such-host.invalid/x");

    // Quick failures and slow ones run side by side, which also shows that one failing request
    // does not disturb the others.
    ASSERT_TRUE(f.run({timeout, refused, badUrl, loop, auth, noUrl, upload, nowhere}));
    const std::string server = "127.0.0.1:" + std::to_string(f.server.port());
    const std::pair<std::shared_ptr<QEApi>, std::string> expected[] = {
        // The fixed text, then what exactly went wrong and with which host.
        {timeout, "The request timed out: no progress from " + server + " for 1 s"},
        {refused, "A connection failure occurred: connection refused by " + closed},
        {nowhere, "A connection failure occurred: could not resolve host no-such-host.invalid"},
        {badUrl, "Unable to create request (bad url?)"},
        {loop,
         "The request failed because it redirected too many times: Maximum (20) redirects followed (" + server + ")"},
        {auth, "Authentication needed"},
        {noUrl, "Please specify url first."},
        {upload, "No file exists at " + dir.file("gone.bin")},
    };
    for (const auto& [api, description] : expected) {
        EXPECT_EQ(api->status(), QEApi::kFailed) << api->name();
        EXPECT_EQ(f.lastLine(*api).substr(22), "Request failed..." + description) << api->name();
        EXPECT_EQ(api->log().runs().back().color, std::optional<RgbColor>(QEApi::kFailureRed));
        EXPECT_EQ(runOutcome(*api), RunOutcome::Failed);
        // No response, no result: a failed first run records nothing.
        EXPECT_TRUE(api->results().empty()) << api->name();
    }
    // Every kind of failure has to give its place back, or later requests would wait for a free
    // one.
    EXPECT_EQ(QENetworkManager::shared().requestsInFlight(), 0u);
}

TEST(ApiRun, UntrustedCertificateIsATlsFailure)
{
    RunFixture f(TestHttpServer::Options{true, {"127.0.0.1", "localhost"}});
    auto a = f.api("tls", "${PROJECT_BASEURL}/echo");
    // The first run must end in a failure: the client doesn't know the authority behind the
    // server's certificate yet.
    ASSERT_TRUE(f.run({a}));
    const std::string line = f.lastLine(*a).substr(22);
    EXPECT_TRUE(
        line.starts_with("Request failed...A connection failure occurred: SSL problem (Possible causes may "
                         "include a bad/expired/self-signed certificate, clock set to wrong date): the TLS "
                         "certificate of 127.0.0.1 is not trusted ("))
        << line;
    // The bundle makes the server's certificate trusted. The same Api is run again, so the
    // certificate settings are the only change between failure and success.
    QENetworkManager::shared().setClientOptions({4, f.server.caBundlePath()});
    ASSERT_TRUE(f.run({a}));
    EXPECT_EQ(a->status(), QEApi::kSucceeded);
}

TEST(ApiRun, AtMostFourInFlightAndAllFinish)
{
    RunFixture f;
    std::vector<std::shared_ptr<QEApi>> apis;
    // Ten requests of 150 ms each are more than the limit, and slow enough to overlap.
    for (int i = 0; i < 10; ++i)
        apis.push_back(f.api("slow" + std::to_string(i), "${PROJECT_BASEURL}/delay/150"));
    ASSERT_TRUE(f.run(apis));
    // Exactly four: more would break the limit, and fewer would mean that the requests are not run
    // in parallel as far as allowed.
    EXPECT_EQ(f.server.maxInFlight(), 4);
    for (auto& a : apis)
        EXPECT_EQ(a->status(), QEApi::kSucceeded);
}

TEST(ApiRun, CookiesGzipAndCharsets)
{
    RunFixture f;
    auto set = f.api("set", "${PROJECT_BASEURL}/cookie/set?session=abc");
    auto echo = f.api("echo", "${PROJECT_BASEURL}/cookie/echo");
    // The cookie has to be stored before the second request is built, so the two can't share one
    // run() call.
    ASSERT_TRUE(f.run({set}));
    ASSERT_TRUE(f.run({echo}));
    EXPECT_NE(echo->selectedResult()->responseJsonString().find("session=abc"), std::string::npos);

    auto gz = f.api("gz", "${PROJECT_BASEURL}/gzip");
    auto latin = f.api("latin", "${PROJECT_BASEURL}/latin1");
    auto utf8 = f.api("utf8", "${PROJECT_BASEURL}/utf8");
    f.server.Get("/json-nocharset", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"city\":\"Z\xC3\xBCrich\"}", "application/json");
    });
    auto json = f.api("json", "${PROJECT_BASEURL}/json-nocharset");
    ASSERT_TRUE(f.run({gz, latin, utf8, json}));
    EXPECT_EQ(gz->selectedResult()->responseJsonString(), R"({"compressed":"gzip"})");
    // The server sends this text in Latin-1, where 'é' is one byte. The stored text has the two
    // UTF-8 bytes, so it was converted by the charset named in the response.
    EXPECT_NE(latin->selectedResult()->responseJsonString().find("caf\xC3\xA9"), std::string::npos);
    EXPECT_NE(utf8->selectedResult()->responseJsonString().find("caf\xC3\xA9"), std::string::npos);
    // JSON without a named charset is UTF-8.
    EXPECT_EQ(json->selectedResult()->responseJsonString(), "{\"city\":\"Z\xC3\xBCrich\"}");
}

TEST(ApiRun, ResultsAreMadeOrReused)
{
    RunFixture f;
    auto a = f.api("a", "${PROJECT_BASEURL}/echo");
    ASSERT_TRUE(f.run({a}));  // the first run makes Result whatever the setting says
    ASSERT_EQ(a->results().size(), 1u);
    EXPECT_EQ(a->selectedResult()->name(), "Result");
    auto second = a->defaultApiResult();
    a->insertResults({second});
    // Inserting a result does not select it; the switch makes it the one the next run writes to.
    a->switchResult(second);
    ASSERT_TRUE(f.run({a}));  // "0": the selected one is overwritten
    EXPECT_EQ(a->results().size(), 2u);
    EXPECT_EQ(a->selectedResult(), second);
    EXPECT_FALSE(second->responseJsonString().empty());

    // From here a run adds a result instead of overwriting the selected one, and selects what it
    // added.
    a->setAutoCreateNewResult("1");
    ASSERT_TRUE(f.run({a}));
    ASSERT_EQ(a->results().size(), 3u);
    // The number is 2 although this is the third result.
    EXPECT_EQ(a->selectedResult()->name(), "Result_2");
    EXPECT_EQ(a->selectedResult()->groupName(), std::optional<std::string>("Group"));
}

TEST(ApiRun, StartingARunningApiChangesNothing)
{
    RunFixture f;
    auto a = f.api("slow", "${PROJECT_BASEURL}/delay/200");
    // The loop isn't turned after this, so the run can't complete and the Api is still running at
    // the second start().
    ASSERT_TRUE(ApiRun::of(*a).start());
    const auto logSize = a->log().plainText().size();
    f.notifications.clear();
    // A refused start has no side effects: no log line, no notification, and the first run goes on
    // to its normal end.
    EXPECT_FALSE(ApiRun::of(*a).start());
    EXPECT_EQ(a->log().plainText().size(), logSize);
    EXPECT_TRUE(f.notifications.empty());
    f.context.runLoop()->runUntil([&] { return a->status() != QEApi::kRunning; }, 5s);
    EXPECT_EQ(a->status(), QEApi::kSucceeded);
}

TEST(ApiRun, CancelWinsOverAResponseAlreadyOnItsWay)
{
    RunFixture f;
    auto a = f.api("a", "${PROJECT_BASEURL}/echo?first");
    ASSERT_TRUE(f.run({a}));
    // Kept to compare after the cancelled run. The second URL has another query, so a response
    // that slipped through would show in the echoed body.
    const std::string firstBody = a->selectedResult()->responseJsonString();
    const auto firstDuration = a->selectedResult()->processTime();

    const auto firstStart = a->selectedResult()->dateline();
    a->setUrl("${PROJECT_BASEURL}/echo?second");
    ASSERT_TRUE(ApiRun::of(*a).start());
    // Wait until the answer has been sent, and give the client time to queue its completion.
    for (int i = 0; i < 200 && f.server.responsesSent() < 2; ++i)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(100ms);
    ApiRun::of(*a).cancel();
    // Gives the queued completion its chance to arrive. The checks below mean something only
    // because it has been through the loop and was dropped.
    f.context.runLoop()->runFor(200ms);
    EXPECT_EQ(a->status(), QEApi::kIdle);
    EXPECT_EQ(f.lastLine(*a).substr(22), "Request Canceled...");
    EXPECT_EQ(a->log().runs().back().color, std::optional<RgbColor>(QEApi::kCancelOrange));
    // The result is exactly as before the run.
    EXPECT_EQ(a->selectedResult()->responseJsonString(), firstBody);
    EXPECT_EQ(a->selectedResult()->processTime(), firstDuration);
    EXPECT_EQ(a->selectedResult()->dateline(), firstStart);

    // Stop on an idle Api logs and sets status 0 all the same.
    ApiRun::of(*a).cancel();
    EXPECT_EQ(f.lastLine(*a).substr(22), "Request Canceled...");
    EXPECT_EQ(a->status(), QEApi::kIdle);
}

// A recorded response is the user's data: a run that brings no response back, or that is
// stopped, leaves every stored result as it was, whatever the result setting says.
TEST(ApiRun, AFailedOrCancelledRunLeavesTheRecordedResponseAlone)
{
    RunFixture f;
    auto a = f.api("users", "${PROJECT_BASEURL}/echo?recorded");
    ASSERT_TRUE(f.run({a}));
    ASSERT_EQ(a->results().size(), 1u);
    // A snapshot of every stored field, so the comparisons below catch any change and not just one
    // in the body.
    const JsonValue recorded = a->selectedResult()->toDict();
    ASSERT_NE(a->selectedResult()->responseJsonString(), "");
    auto unchanged = [&](const char* what) {
        ASSERT_EQ(a->results().size(), 1u) << what;
        EXPECT_EQ(a->selectedResult()->toDict(), recorded) << what;
        EXPECT_FALSE(ApiFieldTrees::of(*a).fields().empty()) << what;
    };

    // "1" would add a result and "0" would overwrite the selected one; neither may happen before a
    // response is there.
    for (const char* setting : {"0", "1"}) {
        a->setAutoCreateNewResult(setting);
        // Offline: the connection is refused.
        a->setUrl("http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/users");
        ASSERT_TRUE(f.run({a}));
        EXPECT_EQ(a->status(), QEApi::kFailed);
        unchanged("refused");

        // Stopped while the server takes its time.
        a->setUrl("${PROJECT_BASEURL}/delay/400");
        ASSERT_TRUE(ApiRun::of(*a).start());
        // Checked while the request is under way: starting a run must not clear the old result in
        // advance.
        unchanged("running");
        // 50 ms is enough to send the request, but far from the 400 ms the server waits.
        f.context.runLoop()->runFor(50ms);
        ApiRun::of(*a).cancel();
        // Long enough for the server's late answer to come in, so an answer that was wrongly
        // accepted would show in the next check.
        f.context.runLoop()->runFor(600ms);
        EXPECT_EQ(a->status(), QEApi::kIdle);
        unchanged("cancelled");
    }

    // A response that does come back is what replaces it, all of it at once.
    a->setAutoCreateNewResult("0");
    a->setUrl("${PROJECT_BASEURL}/status/404");
    ASSERT_TRUE(f.run({a}));
    ASSERT_EQ(a->results().size(), 1u);
    EXPECT_EQ(a->selectedResult()->responseStatus(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(a->selectedResult()->responseJsonString(), "status 404");
    EXPECT_NE(a->selectedResult()->dateline(), recorded.find("dateline")->string());
}

// The diagnostics say what a bug report needs (addresses, sizes, failures) at every level, and
// never what came back or what an export wrote: a body may be an image or personal data.
TEST(ApiRun, DiagnosticsNeverCarryBodiesOrGeneratedSources)
{
    RunFixture f;
    std::vector<std::string> lines;
    // Replaces the fixture's silent sink before anything is sent, so the lines of the request, the
    // mapping and the export are all collected.
    f.context.log().setSink([&](std::string_view line) { lines.emplace_back(line); });
    f.server.Get("/private", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"privateMarker":"do not log me"})", "application/json");
    });
    auto a = f.api("private", "${PROJECT_BASEURL}/private");
    ASSERT_TRUE(f.run({a}));
    ASSERT_EQ(a->status(), QEApi::kSucceeded);
    const FieldTreesPtr trees = ApiFieldTrees::of(*a).trees();
    ASSERT_FALSE(ApiFieldTrees::of(*a).fields().empty());
    // Maps the response's field so that there are beans to export; otherwise the check on
    // generated sources would have little to find.
    ASSERT_TRUE(QEMappingEngine::smartMapJsonField(ApiFieldTrees::of(*a).fields().front(),
                                                   ApiFieldTrees::of(*a).beanFields().front(), *f.project));

    test::TempDir dir;
    ExportRequest request;
    request.beans = f.project->beans()->allChildren();
    request.apis = {a};
    // Both languages are written, because the loop below looks for a marker of each: "@interface"
    // and "public class".
    request.objc = request.java = true;
    request.destination = dir.path().string();
    ASSERT_TRUE(QEExportEngine::exportProject(*f.project, request).ok);

    bool sawAddress = false;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("privateMarker"), std::string::npos) << line;
        EXPECT_EQ(line.find("do not log me"), std::string::npos) << line;
        EXPECT_EQ(line.find("@interface"), std::string::npos) << line;
        EXPECT_EQ(line.find("public class"), std::string::npos) << line;
        // Guards against passing on an empty log: at least one line has to name the address that
        // was asked for.
        sawAddress = sawAddress || line.find("/private") != std::string::npos;
    }
    EXPECT_TRUE(sawAddress);  // what was asked for is still there for a bug report
}
