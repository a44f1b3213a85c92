#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "CliRunner.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceDocument.h"

using namespace vantor;
using vantor::test::ReceivedRequest;
using vantor::test::runCli;
using vantor::test::TempDir;
using vantor::test::TestHttpServer;
using vantor::test::writeFile;

namespace {

// Texts that a shell, a URL, a form body or curl's -F syntax would all like to read as
// something else.
const std::string kQuoted = R"(it's "quoted" & spaced = 1+1 %20 #no-fragment; a,b)";
const std::string kForeign = "Zürich 東京 ☃";
const std::string kShellTrap = "$(touch PWNED) `touch PWNED` \\ '";
// The test server decodes percent signs in header values, so headers do without them.
const std::string kQuotedHeader = R"(it's "quoted" & spaced; a,b)";

std::shared_ptr<QEParam> param(const std::string& key, const std::string& value, bool isPost,
                               const std::string& file = {})
{
    auto p = std::make_shared<QEParam>();
    p->setName(key);
    p->setParamKey(key);
    p->setMethod(isPost ? "Post" : "Get");
    if (!file.empty()) {
        p->setParamType("File");
        p->setFilename(file);
    } else {
        p->setParamValue(value);
    }
    return p;
}

std::shared_ptr<QEApi> api(const std::string& name, const std::vector<std::shared_ptr<QEParam>>& params)
{
    auto a = std::make_shared<QEApi>();
    a->setName(name);
    a->setUrl("${PROJECT_BASEURL}/echo?");
    for (const auto& p : params)
        a->selectedParamGroup()->appendParam(p, p->isPost());
    HeaderList headers;
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"X-Note", kQuotedHeader},
             {"X-Place", kForeign},
             {"X-Trap", kShellTrap},
             {"X-Twice", "first"},
             {"x-twice", "second"},              // replaces the first
             {"X-Empty", ""},                    // never sent
             {"X-Broken", "line\r\nX-Evil: 1"},  // no request can carry it
             {"Content-Type", "text/plain"},     // a form says what it is itself
         }) {
        auto h = std::make_shared<QEApiHeader>();
        h->setHeaderKey(key);
        h->setHeaderValue(value);
        headers.push_back(h);
    }
    a->insertApiHeaders(headers);
    return a;
}

std::string writeWorkspace(const TempDir& dir, const TestHttpServer& server, const std::string& uploadPath)
{
    std::string base = server.url("/");
    base.pop_back();
    auto project = std::make_shared<QEProject>();
    project->setName("Shop");
    project->setBaseUrl(base);
    project->insertParams({param("app", kForeign, false), param("q", "common loses to the group", false)}, false);
    project->insertParams({param("device", kQuoted, true)}, true);
    project->insertApis({
        api("get", {param("q", kQuoted, false), param("trap", kShellTrap, false)}),
        api("form", {param("q", kQuoted, false), param("name", kForeign, true), param("note", kQuoted, true),
                     param("trap", kShellTrap, true)}),
        api("upload",
            {param("photo", "", true, uploadPath), param("caption", kQuoted, true), param("city", kForeign, true)}),
    });
    WorkspaceDocument document;
    document.projects().reloadProjects({project});
    const std::string path = dir.file("w.vantor");
    EXPECT_TRUE(writeWorkspaceFile(path, document.workspaceDictionary()));
    return path;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// A request with its multipart boundary (random per request) replaced by a fixed word, and
// without what the server adds about the connection.
ReceivedRequest normalized(ReceivedRequest r)
{
    std::erase_if(r.headers, [](const auto& h) {
        return h.first == "REMOTE_ADDR" || h.first == "REMOTE_PORT" || h.first == "LOCAL_ADDR" ||
               h.first == "LOCAL_PORT";
    });
    const std::string type = r.header("Content-Type");
    const std::size_t at = type.find("boundary=");
    if (at != std::string::npos) {
        const std::string boundary = type.substr(at + 9);
        replaceAll(r.body, boundary, "BOUNDARY");
        for (auto& [name, value] : r.headers)
            replaceAll(value, boundary, "BOUNDARY");
    }
    return r;
}

int runShell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// What curl sends with the printed command is, byte for byte (but for the multipart boundary),
// what a run sends for the same Api: address, method, every header, the body.
TEST(CliCurl, TheCommandSendsWhatRunSends)
{
    AppContext ctx;
    TestHttpServer server;
    TempDir dir;
    const std::string upload = dir.file(R"(my "report" it's.bin)");
    writeFile(upload, std::string("binary\0data\xff\n", 14));
    const std::string path = writeWorkspace(dir, server, upload);

    for (const std::string name : {"get", "form", "upload"}) {
        SCOPED_TRACE(name);
        server.clearRequests();
        const auto run = runCli({"run", path, "--api", name});
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        const auto curl = runCli({"curl", path, "--api", name});
        ASSERT_EQ(curl.status, 0) << curl.err;
        ASSERT_FALSE(curl.out.empty());
        const std::string command = curl.out.substr(0, curl.out.size() - 1);  // the final line break
        // From the temporary folder, so that a value that escaped its quotes would leave a file there.
        ASSERT_EQ(
            runShell("cd " + dir.path().string() + " && " + command + " --silent --show-error --output /dev/null"), 0)
            << command;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "PWNED")) << command;

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        const ReceivedRequest byRun = normalized(requests[0]);
        const ReceivedRequest byCurl = normalized(requests[1]);
        EXPECT_EQ(byCurl.method, byRun.method);
        EXPECT_EQ(byCurl.target, byRun.target);
        EXPECT_EQ(byCurl.headers, byRun.headers);
        EXPECT_EQ(byCurl.body, byRun.body);

        // And it is the request the Api describes.
        EXPECT_EQ(byRun.header("X-Note"), kQuotedHeader);
        EXPECT_EQ(byRun.header("X-Place"), kForeign);
        EXPECT_EQ(byRun.header("X-Trap"), kShellTrap);
        EXPECT_EQ(byRun.header("X-Twice"), "second");
        EXPECT_EQ(byRun.headerCount("X-Evil"), 0u);
        EXPECT_EQ(byRun.header("User-Agent"), "Vantor/" VANTOR_VERSION);
        EXPECT_NE(byRun.target.find("app=Z%C3%BCrich%20%E6%9D%B1%E4%BA%AC%20%E2%98%83"), std::string::npos)
            << byRun.target;
        if (name != "upload") {
            // The group's q, escaped so that nothing in it ends or splits the value; the
            // project's q stays home.
            EXPECT_NE(byRun.target.find(
                          "q=it's%20%22quoted%22%20%26%20spaced%20%3D%201%2B1%20%2520%20%23no-fragment;%20a,b&"),
                      std::string::npos)
                << byRun.target;
            EXPECT_EQ(byRun.target.find("common%20loses"), std::string::npos) << byRun.target;
        }
        if (name == "form") {
            EXPECT_EQ(byRun.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
            EXPECT_EQ(
                byRun.body.rfind("name=Z%C3%BCrich%20%E6%9D%B1%E4%BA%AC%20%E2%98%83&note=it%27s%20%22quoted%22", 0), 0u)
                << byRun.body;
            EXPECT_NE(byRun.body.find("&device=it%27s"), std::string::npos) << byRun.body;
        }
    }

    const auto requests = server.requests();
    const ReceivedRequest upload1 = requests.back();
    EXPECT_EQ(upload1.method, "POST");
    const auto parts = vantor::test::parseMultipart(upload1.body, upload1.header("Content-Type"));
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].name, "caption");
    EXPECT_EQ(parts[0].data, kQuoted);
    EXPECT_EQ(parts[1].data, kForeign);
    EXPECT_EQ(parts[2].name, "device");  // the project's common POST data after the group's
    EXPECT_EQ(parts[3].name, "photo");   // files after all values
    // The quotes of a file name travel escaped in the part's header (both clients use libcurl).
    EXPECT_EQ(parts[3].fileName.value_or(""), "my %22report%22 it's.bin");
    EXPECT_EQ(parts[3].data, std::string("binary\0data\xff\n", 14));
}

TEST(CliCurl, RefusesWhatItCannotDescribe)
{
    AppContext ctx;
    TestHttpServer server;
    TempDir dir;
    const std::string path = writeWorkspace(dir, server, dir.file("x.bin"));

    auto unknown = runCli({"curl", path, "--api", "nope"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "No Api named nope in project Shop\n");

    // An Api without url has no request to describe.
    WorkspaceDocument document;
    ASSERT_TRUE(document.loadFile(path));
    document.projects().projects().at(0)->apis()->allChildren().at(0)->setUrl("");
    ASSERT_TRUE(writeWorkspaceFile(path, document.workspaceDictionary()));
    auto none = runCli({"curl", path, "--api", "get"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "Please specify url first.\n");
    EXPECT_EQ(none.out, "");

    EXPECT_NE(runCli({"curl", path}).status, 0);  // --api is required
}

// An address is always an address to curl, even one that looks like an option.
TEST(CliCurl, AnAddressNeverBecomesAnOption)
{
    AppContext ctx;
    TestHttpServer server;
    TempDir dir;
    const std::string path = writeWorkspace(dir, server, dir.file("x.bin"));
    WorkspaceDocument document;
    ASSERT_TRUE(document.loadFile(path));
    document.projects().projects().at(0)->apis()->allChildren().at(0)->setUrl("--output=PWNED");
    ASSERT_TRUE(writeWorkspaceFile(path, document.workspaceDictionary()));

    const auto curl = runCli({"curl", path, "--api", "get"});
    ASSERT_EQ(curl.status, 0) << curl.err;
    const std::string command = curl.out.substr(0, curl.out.size() - 1);
    // curl's status 3 is a malformed address; an unknown option would be 2.
    EXPECT_EQ(runShell("cd " + dir.path().string() + " && " + command + " --silent --max-time 5 2>/dev/null"), 3)
        << command;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "PWNED")) << command;
    // The run refuses the same address.
    EXPECT_NE(runCli({"run", path, "--api", "get"}).status, 0);
    EXPECT_EQ(server.requestCount(), 0u);
}
