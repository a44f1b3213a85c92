/*
 * Imports curl commands and a recorded HAR session through the command line and judges the
 * workspaces that result. For curl commands, the real curl and a run of the imported Api each send
 * a request to a local server, and the two are compared once their expected differences are
 * removed. For the session, the summary, the workspace shown as JSON, a golden file and exported
 * Java sources are checked. Sources that are refused must leave an existing workspace as it was
 * and must not create a new one.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "CliRunner.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "runtime/AppContext.h"

using namespace vantor;
using vantor::test::readFile;
using vantor::test::ReceivedRequest;
using vantor::test::runCli;
using vantor::test::TempDir;
using vantor::test::TestHttpServer;
using vantor::test::writeFile;

namespace {

const std::string kFixtures = std::string(VANTOR_TEST_SOURCE_DIR) + "/tests/core/import/fixtures/";

// std::system returns a wait status, not the exit code, so the code is taken out of it. A command
// ended by a signal gives -1, which cannot pass for success.
int runShell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. An empty search text would match at every position and never end, hence the
// early return.
void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// What the request says, but for what each client adds by itself (its name, what it accepts, a
// charset behind the form's type) and the multipart boundary, which is random.
struct Said {
    // said() fills the members by position, so their order here must match the order there.
    std::string method;
    std::string target;
    // Compared as a list, so the order of the headers and any repeats count.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// The boundary is taken from the Content-Type header, where it follows the nine characters of
// "boundary=", and replaced in the body. The header needs no such change, since everything from
// its first semicolon on is cut below.
Said said(const ReceivedRequest& r)
{
    Said s{r.method, r.target, {}, r.body};
    const std::string type = r.header("Content-Type");
    if (const std::size_t at = type.find("boundary="); at != std::string::npos)
        replaceAll(s.body, type.substr(at + 9), "BOUNDARY");
    for (const auto& [name, value] : r.headers) {
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT" ||
            name == "User-Agent" || name == "Accept" || name == "Accept-Encoding")
            continue;
        // "application/x-www-form-urlencoded; charset=utf-8" becomes
        // "application/x-www-form-urlencoded". Without a semicolon, find gives npos and substr
        // keeps the whole value.
        s.headers.emplace_back(name, name == "Content-Type" ? value.substr(0, value.find(';')) : value);
    }
    return s;
}

std::string workspaceJson(const std::string& path)
{
    const auto shown = runCli({"show", path, "--json"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    return shown.out;
}

}  // namespace

// A command a user wrote for the real curl, imported, is run by the system as curl runs it: the
// same method, address, headers and body reach the server.
TEST(CliImport, ARunOfTheImportedCommandSendsWhatCurlSends)
{
    AppContext ctx;
    TestHttpServer server;
    TempDir dir;
    const std::string photo = dir.file("photo.png");
    // The length is given because the data holds a zero byte, where a plain C string would end: 4
    // + 1 + 4 = 9 bytes.
    writeFile(photo, std::string("\x89PNG\0data", 9));
    const std::string echo = server.url("/echo");
    ::setenv("TOKEN", "tok-123", 1);
    // Every command must reach /echo, because the run below asks for the Api by the name echo.
    const std::string commands[] = {
        "curl -sS -X PUT -H 'Content-Type: application/json' -H 'X-Trace: a b' -d '{\"n\": [1, 2]}' '" + echo +
            "?q=a%20b&z=1'",
        "curl -sS -u alice:pw -d 'a=1' -d 'b=x%20y' " + echo,
        "curl -sS -F caption=hi -F 'photo=@" + photo + "' " + echo,
        "curl -sS -H \"Authorization: Bearer $TOKEN\" -G --data-urlencode 'q=a&b' " + echo,
        "curl -sS --json '{\"a\":[1,2]}' " + echo,
        "curl -sS -X DELETE -A 'agent/2' -e http://ref.example/ -b 'sid=1; t=2' -H 'X-Empty;' " + echo,
        "curl -sS -I " + echo,
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        server.clearRequests();
        ASSERT_EQ(runShell(command + " --output /dev/null"), 0);
        const std::string script = dir.file("request.sh");
        // The script gets the command as text, with no shell in between, so $TOKEN is still a
        // variable when it is imported. curl got its value from the environment, the run gets it
        // from --var.
        writeFile(script, command + "\n");
        const std::string workspace = dir.file("w.vantor");
        // Importing into a workspace that exists adds to it and makes names unique, so a file from
        // the round before would leave the name echo with the old Api.
        std::filesystem::remove(workspace);
        const auto imported = runCli({"import", script, "--into", workspace});
        ASSERT_EQ(imported.status, 0) << imported.err;
        const auto run = runCli({"run", workspace, "--api", "echo", "--var", "TOKEN=tok-123", "--var", "PASSWORD=pw"});
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        const auto requests = server.requests();
        // One request from each client and no more. curl ran first, so it is at index 0 and the
        // run at index 1.
        ASSERT_EQ(requests.size(), 2u);
        const Said byCurl = said(requests[0]);
        const Said byRun = said(requests[1]);
        EXPECT_EQ(byRun.method, byCurl.method);
        EXPECT_EQ(byRun.target, byCurl.target);
        EXPECT_EQ(byRun.headers, byCurl.headers);
        if (requests[0].header("Content-Type").starts_with("multipart/")) {
            // Each client guesses the file's type its own way; the parts are the same.
            const auto curlParts = vantor::test::parseMultipart(requests[0].body, requests[0].header("Content-Type"));
            const auto runParts = vantor::test::parseMultipart(requests[1].body, requests[1].header("Content-Type"));
            // Must stop the test when the counts differ, since the loop indexes both lists by the
            // size of curl's.
            ASSERT_EQ(runParts.size(), curlParts.size());
            for (std::size_t i = 0; i < curlParts.size(); ++i) {
                EXPECT_EQ(runParts[i].name, curlParts[i].name);
                EXPECT_EQ(runParts[i].data, curlParts[i].data);
                EXPECT_EQ(runParts[i].fileName, curlParts[i].fileName);
            }
        } else {
            EXPECT_EQ(byRun.body, byCurl.body);
        }
    }
    ::unsetenv("TOKEN");
}

// A recorded session becomes a workspace that shows as it was recorded, the same every time.
TEST(CliImport, ARecordedSessionBecomesTheGoldenWorkspace)
{
    AppContext ctx;
    TempDir dir;
    // Result dates are shown in local time.
    const char* zone = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer getenv returned. After that, zone
    // just tells whether TZ was set at all, so that it is either restored or removed.
    const std::string oldZone = zone ? zone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::string workspace = dir.file("shop.vantor");
    const auto imported = runCli({"import", kFixtures + "shop.har", "--into", workspace});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out,
              "Project api.shop.example: 3 Apis, 4 results, 1 environment, 0 Beans\n"
              "Project auth.example: 1 Api, 1 result, 0 environments, 0 Beans\n");
    EXPECT_EQ(imported.err,
              "Left out: 1 requests carried cookies of the recorded session: they are left out.\n"
              "Left out: The value of the secret variable TOKEN is not saved: give it to run with --var TOKEN=...\n");
    std::string text = workspaceJson(workspace);
    // Not the version that wrote it.
    const std::size_t version = text.find("\n  \"version\": \"");
    // The position is used in the replacement below, so a missing version line has to end the test
    // here.
    ASSERT_NE(version, std::string::npos);
    // Replaces the text from the line break before the version up to the next one. The second
    // search starts one further on, because the match itself begins with a line break, and the
    // comma is written again as it lies in the replaced part.
    text.replace(version, text.find('\n', version + 1) - version, "\n  \"version\": \"\",");
    if (zone)
        ::setenv("TZ", oldZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // The secret the session carried stays out of the file.
    EXPECT_EQ(text.find("tok-123"), std::string::npos);

    const std::string golden = kFixtures + "shop.har.show.json";
    // With this variable set, whatever its value, the golden file is rewritten and the test is
    // skipped, so such a run does not count as a passed comparison.
    if (std::getenv("VANTOR_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << text;
        GTEST_SKIP() << "rewrote " << golden;
    }
    EXPECT_EQ(text, readFile(golden));
}

TEST(CliImport, ARefusedSourceChangesNothing)
{
    AppContext ctx;
    TempDir dir;
    const std::string workspace = dir.file("w.vantor");
    // A good import comes first, so that the refused ones have a workspace with content that they
    // could damage.
    ASSERT_EQ(runCli({"import", kFixtures + "shop.har", "--into", workspace}).status, 0);
    const std::string before = readFile(workspace);
    const struct {
        std::string name;
        std::string text;
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {"broken.har", "{\n \"log\": {\n  \"entries\": [}\n}", {}, "broken.har:3: The text is not JSON"},
        {"broken.har",
         "{\n \"log\": {\n  \"entries\": [}\n}",
         {"--format", "har"},
         "broken.har:3: The HAR file is not JSON"},
        {"other.json", R"({"users":[]})", {}, "other.json: The text is none of the formats"},
        {"other.json", R"({"users":[]})", {"--format", "har"}, "other.json: The text is no HAR file"},
        {"open.sh", "curl \\\n  -H 'X: 1\n", {}, "open.sh:2: The command has a single quote that is never closed."},
        {"api.yaml", "openapi: 3.0.0\npaths:\n  /a: [\n", {}, "api.yaml:4: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.file(c.name);
        writeFile(source, c.text);
        std::vector<std::string> args{"import", source, "--into", workspace};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = runCli(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Checked after each case, byte for byte, so the case that changed the workspace is the
        // one that fails.
        EXPECT_EQ(readFile(workspace), before);
    }
    // A workspace that was not there is not made for nothing.
    const std::string none = dir.file("none.vantor");
    // broken.har is still there from the loop above.
    EXPECT_EQ(runCli({"import", dir.file("broken.har"), "--into", none}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(none));
    EXPECT_EQ(runCli({"import", dir.file("missing.har"), "--into", none}).status, 1);
    // The source is good this time: --export without --out is what gets refused, and that too must
    // happen before a workspace is written.
    EXPECT_EQ(runCli({"import", kFixtures + "shop.har", "--into", none, "--export", "java"}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(none));
}

// Into one project, smart-mapped and exported: the Beans of the responses come out as sources.
TEST(CliImport, IntoOneProjectMappedAndExported)
{
    AppContext ctx;
    TempDir dir;
    const std::string workspace = dir.file("w.vantor");
    const std::string out = dir.file("src");
    const auto imported = runCli({"import", kFixtures + "shop.har", "--into", workspace, "--project", "Shop", "--smart",
                                  "--export", "java", "--out", out});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Each recorded host keeps its own summary line although both go into Shop. With --smart the
    // first one reports 2 Beans, where the plain import of the same session makes none.
    EXPECT_NE(imported.out.find("Project Shop: 3 Apis, 4 results, 1 environment, 2 Beans\n"), std::string::npos)
        << imported.out;
    EXPECT_NE(imported.out.find("Project Shop: 1 Api, 1 result, 0 environments, 0 Beans\n"), std::string::npos)
        << imported.out;
    // One export of the project: its Api sources list every imported Api, written once.
    for (const auto& file :
         {"/Shop/JAVA/com/vantor/beans/users.java\n", "/Shop/JAVA/com/vantor/api/VantorCaller.java\n"}) {
        const std::size_t at = imported.out.find(file);
        EXPECT_NE(at, std::string::npos) << imported.out;
        // A second match would mean the file was exported once per host. If the file is missing,
        // at + 1 wraps around to 0 and this search finds nothing either, so just the check above
        // fails.
        EXPECT_EQ(imported.out.find(file, at + 1), std::string::npos) << imported.out;
    }
    const std::string caller = readFile(out + "/Shop/JAVA/com/vantor/api/VantorCaller.java");
    // users and orders come from one host and login from the other, so the caller must cover the
    // whole project and not the last import alone.
    for (const auto& api : {"users", "orders", "login"})
        EXPECT_NE(caller.find(api), std::string::npos) << api;

    const std::string json = workspaceJson(workspace);
    EXPECT_NE(json.find("\"beanName\": \"users\""), std::string::npos);
    // The Api of the other host keeps its own address in the project.
    EXPECT_NE(json.find("\"url\": \"http://auth.example:8080\""), std::string::npos);

    // A second time: the names are made unique.
    const auto again = runCli({"import", kFixtures + "shop.har", "--into", workspace, "--project", "Shop"});
    ASSERT_EQ(again.status, 0) << again.err;
    const auto shown = runCli({"show", workspace});
    // The first import already took the name users, so the Api that comes in again gets a number
    // behind it.
    EXPECT_NE(shown.out.find("users_1"), std::string::npos) << shown.out;
}
