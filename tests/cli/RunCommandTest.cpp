/*
 * Runs the run command against a local test server and checks the printed log, the exit status,
 * the JUnit report and the saved workspace. A test writes a workspace whose base URL points at the
 * server, calls runCli, then takes the output apart with linesOf and testCase and rereads the file
 * with loadApi. Exit status 0 means that the runs passed, 1 a usage error, 3 a failed run and 130
 * an interrupt. The interrupt test relies on runCli working inside the test process, since it
 * raises the signal there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <regex>
#include <thread>

#include "CliRunner.h"
#include "JUnitReport.h"
#include "TempDir.h"
#include "TestHttpServer.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceDocument.h"

using namespace vantor;
using vantor::test::readFile;
using vantor::test::runCli;
using vantor::test::TempDir;
using vantor::test::TestHttpServer;
using vantor::test::writeFile;

namespace {

// The project's base URL for a server: no trailing slash, since the Apis' URLs begin with one.
std::string baseUrlOf(const TestHttpServer& server)
{
    std::string url = server.url("/");
    // Dropping the last character is right only because the URL was asked for with the path "/".
    url.pop_back();
    return url;
}

// The url may start with ${PROJECT_BASEURL} or be a full address, which then bypasses the
// project's server.
struct ApiSpec {
    std::string name;
    std::string url;
};

// A workspace with one project "Shop" whose base URL is `baseUrl` and one Api per entry.
std::string writeWorkspace(const TempDir& dir, const std::string& baseUrl, const std::vector<ApiSpec>& apis)
{
    WorkspaceDocument document;
    auto project = std::make_shared<QEProject>();
    project->setName("Shop");
    project->setBaseUrl(baseUrl);
    ApiList list;
    for (const auto& entry : apis) {
        auto api = std::make_shared<QEApi>();
        api->setName(entry.name);
        api->setUrl(entry.url);
        list.push_back(api);
    }
    project->insertApis(list);
    document.projects().reloadProjects({project});
    const std::string path = dir.file("w.vantor");
    // A failed write is recorded but does not stop the test here, as a fatal assertion cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(writeWorkspaceFile(path, document.workspaceDictionary()));
    return path;
}

// Reads the file afresh, so a test sees what was saved. Only the first project is searched; an
// unreadable file or an unknown name gives null. The shared pointer keeps the Api alive after the
// local document is gone.
std::shared_ptr<QEApi> loadApi(const std::string& path, const std::string& name)
{
    WorkspaceDocument document;
    if (!document.loadFile(path))
        return nullptr;
    for (const auto& api : document.projects().projects().at(0)->apis()->allChildren())
        if (api->name() == name)
            return api;
    return nullptr;
}

// Counts matches that do not overlap, since the search resumes behind the last one. The text
// looked for must not be empty: the step would be zero and the loop would not end.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The lines of the output that belong to one Api, without the "name: " prefix.
std::vector<std::string> linesOf(const std::string& out, const std::string& name)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        // A last line without a newline still counts as a line.
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(start, end - start);
        // The prefix has to stand at the start of the line. For "user" it is "user: ", so
        // name.size() + 2 = 6 characters are cut off.
        if (line.rfind(name + ": ", 0) == 0)
            lines.push_back(line.substr(name.size() + 2));
        start = end + 1;
    }
    return lines;
}

// The element <testcase name="NAME" ...>...</testcase> (or the self-closed one).
std::string testCase(const std::string& xml, const std::string& name)
{
    // The name must be given as the XML spells it, so with its escapes.
    const std::size_t begin = xml.find("<testcase name=\"" + name + "\"");
    if (begin == std::string::npos)
        return {};
    const std::size_t selfClosed = xml.find("/>", begin);
    const std::size_t open = xml.find('>', begin);
    // The element is self-closed only if the first "/>" belongs to the first ">". In <testcase
    // name="a"/> the slash is at 18 and the bracket at 19, so they match; otherwise the "/>" found
    // is that of a later element. This needs attribute values without a raw ">", which the report
    // escapes.
    if (selfClosed != std::string::npos && selfClosed + 1 == open)
        return xml.substr(begin, open + 1 - begin);
    const std::size_t end = xml.find("</testcase>", begin);
    // "</testcase>" is 11 characters long, and the closing tag is part of what is returned.
    return end == std::string::npos ? std::string() : xml.substr(begin, end + 11 - begin);
}

// Used with regex_match, so the whole line must be a stamp such as [2026-01-02 03:04:05]: and its
// text.
const std::regex kStampedLine(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]:.*)");

}  // namespace

TEST(CliRun, RunsEveryApiPrintsItsLogAndSavesTheResults)
{
    AppContext ctx;
    TestHttpServer server;
    TempDir dir;
    const std::string path = writeWorkspace(
        dir, baseUrlOf(server), {{"login", "${PROJECT_BASEURL}/echo?"}, {"user", "${PROJECT_BASEURL}/echo"}});

    auto r = runCli({"run", path, "--save"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");  // diagnostics stay out of the way without --verbose
    // Without --api each Api of the project is run, here once each.
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);  // no colours when not on a terminal
    // The lines of two Apis may come interleaved, so the order is checked within one Api and not
    // across the output.
    for (const std::string name : {"login", "user"}) {
        const auto lines = linesOf(r.out, name);
        ASSERT_EQ(lines.size(), 2u) << r.out;
        for (const auto& line : lines)
            EXPECT_TRUE(std::regex_match(line, kStampedLine)) << line;
        EXPECT_NE(lines[0].find("]:Request started..."), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("]:Request success...HTTP/1.1 200 OK"), std::string::npos) << lines[1];
    }
    // Every line of the output belongs to an Api; nothing empty is printed.
    EXPECT_EQ(count(r.out, "\n"), 4u) << r.out;

    // From here on the file is checked, not the output: the result, the state and the log have to
    // survive the save.
    auto login = loadApi(path, "login");
    ASSERT_TRUE(login && login->selectedResult());
    EXPECT_EQ(login->status(), QEApi::kSucceeded);
    EXPECT_EQ(login->selectedResult()->responseStatus(), "HTTP/1.1 200 OK");
    EXPECT_NE(login->selectedResult()->responseJsonString().find("\"path\":\"/echo\""), std::string::npos);
    EXPECT_TRUE(login->selectedResult()->processTime().has_value());
    const std::string log = login->log().plainText();
    EXPECT_NE(log.find("Request started..."), std::string::npos);
    EXPECT_NE(log.find("Request success...HTTP/1.1 200 OK"), std::string::npos);

    // A second run prints only its own lines, not the log kept in the file.
    auto again = runCli({"run", path, "--api", "login"});
    // The file now holds a log from the first run, so more than two lines here would mean that old
    // ones were printed again.
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(linesOf(again.out, "login").size(), 2u) << again.out;
    EXPECT_TRUE(linesOf(again.out, "user").empty());
}

TEST(CliRun, ReportsEachOutcomeAndWritesAJUnitReport)
{
    AppContext ctx;
    TestHttpServer server;
    TempDir dir;
    // Nothing listens on this port, which makes the connection itself fail instead of the answer.
    const std::string down = "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/x";
    // The four entries cover an error status, a body that is no JSON, a failed connection and a
    // name full of characters that XML must escape.
    const std::string path = writeWorkspace(dir, baseUrlOf(server),
                                            {{"missing", "${PROJECT_BASEURL}/status/404"},
                                             {"text", "${PROJECT_BASEURL}/utf8"},
                                             {"down", down},
                                             {"a<b&\"c\"", "${PROJECT_BASEURL}/echo"}});
    const std::string report = dir.file("report.xml");

    // Run once and save, so the second run's report must pick its own part out of a longer log.
    ASSERT_EQ(runCli({"run", path, "--save"}).status, 3);
    auto r = runCli({"run", path, "--junit", report});
    // Two of the four runs fail, missing by its 404 and down by its connection; one would be
    // enough for status 3.
    EXPECT_EQ(r.status, 3) << r.err;

    // An error status is stored, but the run fails: the command says so after the log lines.
    const auto missing = linesOf(r.out, "missing");
    // Four lines: the start, the answer, the note on the body and the verdict.
    ASSERT_EQ(missing.size(), 4u) << r.out;
    // The log says success even for a 404, because an answer did arrive. Only the verdict line
    // after it turns the status into a failure.
    EXPECT_NE(missing[1].find("Request success...HTTP/1.1 404 Not Found"), std::string::npos);
    EXPECT_NE(missing[2].find("Response is not JSON (text/plain, 10 bytes)..."), std::string::npos) << missing[2];
    EXPECT_EQ(missing[3], "failed: the server answered HTTP/1.1 404 Not Found");
    // A body that is not JSON is still a response: the run succeeds.
    const auto text = linesOf(r.out, "text");
    ASSERT_EQ(text.size(), 3u) << r.out;
    EXPECT_NE(text[2].find("Response is not JSON (text/plain, "), std::string::npos) << text[2];
    const auto failed = linesOf(r.out, "down");
    // No verdict line follows here, as the log line already names the failure.
    ASSERT_EQ(failed.size(), 2u) << r.out;
    EXPECT_NE(failed[1].find("Request failed...A connection failure occurred"), std::string::npos) << failed[1];

    const std::string xml = readFile(report);
    // The check is a prefix match, so the order of the attributes matters too.
    ASSERT_EQ(
        xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuite name=\"Shop\" tests=\"4\" failures=\"2\"", 0),
        0u)
        << xml;
    // Times differ from run to run, so only their form is checked: seconds with three decimals.
    EXPECT_TRUE(std::regex_search(xml, std::regex(R"(<testsuite [^>]* time="\d+\.\d{3}">)"))) << xml;
    // "</testsuite>" and the newline make 13 characters.
    EXPECT_EQ(xml.substr(xml.size() - 13), "</testsuite>\n");
    EXPECT_EQ(count(xml, "<testcase "), 4u);
    EXPECT_EQ(count(xml, "<failure "), 2u);
    EXPECT_EQ(count(xml, "<failure "), count(xml, "</failure>"));

    const std::string ok = testCase(xml, "text");
    // A passed run is a self-closed element without any log in it.
    EXPECT_TRUE(std::regex_match(ok, std::regex(R"(<testcase name="text" classname="Shop" time="\d+\.\d{3}"/>)")))
        << ok;
    const std::string notFound = testCase(xml, "missing");
    EXPECT_NE(notFound.find("<failure message=\"the server answered with an error status: HTTP/1.1 404 Not Found\""),
              std::string::npos)
        << notFound;
    // The name is searched for in its escaped form; an empty string would mean that no such
    // element exists.
    EXPECT_NE(testCase(xml, "a&lt;b&amp;&quot;c&quot;"), "") << xml;

    const std::string bad = testCase(xml, "down");
    EXPECT_NE(bad.find("<failure message=\"Request failed...A connection failure occurred"), std::string::npos) << bad;
    // The failure holds this run's log only, from its start line on.
    EXPECT_EQ(count(bad, "Request started..."), 1u) << bad;
    // The text must open with the start line directly behind the tag's ">", so no line of the
    // earlier saved run may come before it.
    EXPECT_TRUE(std::regex_search(bad, std::regex(R"(">\[[-0-9: ]+\]:Request started\.\.\.\n)"))) << bad;
    EXPECT_NE(bad.find("]:Request failed...A connection failure occurred"), std::string::npos);

    // A suite that expects the error status says so; then a 2xx is what fails.
    auto expected = runCli({"run", path, "--api", "missing", "--expect-status", "404"});
    EXPECT_EQ(expected.status, 0) << expected.out;
    // 4xx stands for the whole class, so the 404 passes although only 500 is listed by number.
    EXPECT_EQ(runCli({"run", path, "--api", "missing", "--expect-status", "4xx,500"}).status, 0);
    // The given list replaces the default: a 200 is a failure once only 404 is expected.
    auto unexpected = runCli({"run", path, "--api", "text", "--expect-status", "404"});
    EXPECT_EQ(unexpected.status, 3);
    EXPECT_NE(unexpected.out.find("failed: HTTP/1.1 200 OK is not an expected status"), std::string::npos)
        << unexpected.out;
    // 40 is not a status code, so the command ends as a usage error with 1 and not as a failed run
    // with 3.
    auto wrong = runCli({"run", path, "--expect-status", "40"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("--expect-status takes status codes"), std::string::npos) << wrong.err;
}

TEST(CliRun, TimeoutAndCertificateOptionsReachTheRequests)
{
    AppContext ctx;
    TestHttpServer https(TestHttpServer::Options{.https = true});
    TempDir dir;
    const std::string path = writeWorkspace(
        dir, baseUrlOf(https), {{"secure", "${PROJECT_BASEURL}/echo"}, {"stalled", "${PROJECT_BASEURL}/stall"}});

    // Without a bundle the client has no reason to trust the test server's certificate, so the
    // request has to fail.
    auto untrusted = runCli({"run", path, "--api", "secure"});
    EXPECT_EQ(untrusted.status, 3);
    EXPECT_NE(untrusted.out.find("secure: "), std::string::npos);
    EXPECT_NE(untrusted.out.find("Request failed..."), std::string::npos) << untrusted.out;

    // The same Api with nothing changed but the bundle, which shows that the option is what made
    // it pass.
    auto trusted = runCli({"run", path, "--api", "secure", "--ca-bundle", https.caBundlePath()});
    EXPECT_EQ(trusted.status, 0) << trusted.out;
    EXPECT_NE(trusted.out.find("Request success...HTTP/1.1 200 OK"), std::string::npos) << trusted.out;

    // A steady clock is not moved by changes of the system time.
    const auto started = std::chrono::steady_clock::now();
    auto stalled = runCli({"run", path, "--api", "stalled", "--timeout", "1", "--ca-bundle", https.caBundlePath()});
    EXPECT_EQ(stalled.status, 3);
    EXPECT_NE(stalled.out.find("stalled: "), std::string::npos);
    EXPECT_NE(stalled.out.find("Request failed..."), std::string::npos) << stalled.out;
    // The bound is loose on purpose: the timeout is 1 second, and a busy machine may need longer
    // to finish.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    // An unreadable bundle ends the command with status 1, before it can count as a failed run.
    auto missingBundle = runCli({"run", path, "--ca-bundle", dir.file("none.pem")});
    EXPECT_EQ(missingBundle.status, 1);
    EXPECT_EQ(missingBundle.err, "Fail to open file " + dir.file("none.pem") + "\n");
}

TEST(CliRun, CheckFailsARunWhoseResponseNoLongerFillsTheBeans)
{
    AppContext ctx;
    TestHttpServer server;
    const std::string sample = R"({"id":1,"profile":{"name":"x","vip":true}})";
    // Atomic because the server's handler reads it on another thread than the one that sets it.
    std::atomic<bool> lost{false};
    server.Get("/profile", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(lost ? R"({"id":1,"profile":{"name":"x"}})" : sample, "application/json");
    });
    TempDir dir;
    const std::string path = writeWorkspace(
        dir, baseUrlOf(server), {{"profile", "${PROJECT_BASEURL}/profile"}, {"other", "${PROJECT_BASEURL}/echo"}});
    // The Beans were made from a sample of the response.
    writeFile(dir.file("sample.json"), sample);
    // --smart makes the Beans and --save puts them into the workspace, where the later calls with
    // --check find them.
    ASSERT_EQ(runCli({"map", path, "--api", "profile", "--body", dir.file("sample.json"), "--smart", "--save"}).status,
              0);

    auto matching = runCli({"run", path, "--check"});
    EXPECT_EQ(matching.status, 0) << matching.out;
    EXPECT_EQ(matching.out.find("no longer matches"), std::string::npos) << matching.out;

    // A response that lost a field is still a successful run, unless checked.
    lost = true;
    // Without --check the Beans have no influence on the exit status.
    EXPECT_EQ(runCli({"run", path}).status, 0);

    const std::string report = dir.file("report.xml");
    auto r = runCli({"run", path, "--check", "--junit", report});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    const auto lines = linesOf(r.out, "profile");
    // The start, the answer, the heading and then one line for the single lost field.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_NE(lines[1].find("Request success..."), std::string::npos);
    EXPECT_EQ(lines[2], "the API no longer matches the model classes");
    // The field was true in the sample; its mapped type is shown as Number.
    EXPECT_EQ(lines[3], "  _root_/profile/vip (Number)");
    EXPECT_EQ(linesOf(r.out, "other").size(), 2u) << r.out;  // no Beans mapped: nothing to miss

    const std::string xml = readFile(report);
    // Only profile fails; the Api without Beans counts as passed and is self-closed below.
    EXPECT_NE(xml.find("tests=\"2\" failures=\"1\""), std::string::npos) << xml;
    EXPECT_NE(testCase(xml, "other").find("/>"), std::string::npos) << xml;
    const std::string failure = testCase(xml, "profile");
    EXPECT_NE(failure.find("<failure message=\"the API no longer matches the model classes\">"), std::string::npos)
        << failure;
    EXPECT_NE(failure.find("Request success..."), std::string::npos);
    EXPECT_NE(failure.find("_root_/profile/vip (Number)"), std::string::npos) << failure;
}

namespace {

// Atomic, since a signal handler changes it and may run on another thread than the test's.
std::atomic<int> g_testHandlerCalls{0};

// Plays the handler that was installed before the command started. It only counts, so the test can
// tell whether the signal reached it.
void countInterrupt(int)
{
    ++g_testHandlerCalls;
}

}  // namespace

TEST(CliRun, InterruptCancelsTheRunsInFlightAndStillSaves)
{
    AppContext ctx;
    TestHttpServer server;
    // Ctrl-C arrives while "slow" is being answered, once "quick" has had its answer.
    server.Get("/slow", [&server](const httplib::Request&, httplib::Response& res) {
        // Waits at most 200 * 10 ms = 2 seconds for the answer to quick, then goes on regardless
        // so that the test cannot hang here.
        for (int i = 0; i < 200 && server.responsesSent() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A sent answer is not yet a processed one; the pause lets the client finish quick before
        // the interrupt would cancel it as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The signal is raised on the server's thread, but handlers belong to the whole process,
        // so the command's own handler receives it.
        std::raise(SIGINT);
        // Longer than the 4 seconds allowed below, so a command that waited for this answer
        // instead of cancelling would be noticed.
        server.pause(std::chrono::milliseconds(5000));
        res.set_content("{}", "application/json");
    });
    TempDir dir;
    const std::string path = writeWorkspace(
        dir, baseUrlOf(server), {{"quick", "${PROJECT_BASEURL}/echo"}, {"slow", "${PROJECT_BASEURL}/slow"}});
    const std::string report = dir.file("report.xml");

    // The command's handler is there only while it runs; the one it found comes back.
    g_testHandlerCalls = 0;
    // The word struct is needed because a function has the same name. The braces set the remaining
    // members, the flags among them, to zero.
    struct sigaction mine {};
    mine.sa_handler = countInterrupt;
    sigemptyset(&mine.sa_mask);
    struct sigaction before {};
    // The previous handler is kept in before so that it can be put back at the end.
    ASSERT_EQ(sigaction(SIGINT, &mine, &before), 0);

    const auto started = std::chrono::steady_clock::now();
    auto r = runCli({"run", path, "--save", "--junit", report});
    // The handler needs up to 2.2 seconds before it raises the signal, which leaves the rest for
    // cancelling and saving.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    // Still zero: the command's handler took the signal raised during the run. The raise that
    // follows must count to one, which proves that the command gave the handler back.
    EXPECT_EQ(g_testHandlerCalls.load(), 0);
    std::raise(SIGINT);
    EXPECT_EQ(g_testHandlerCalls.load(), 1);
    // Without this a later Ctrl-C would only be counted and would not stop the test program.
    sigaction(SIGINT, &before, nullptr);

    // 130 is 128 + 2, the shell's convention for a process ended by SIGINT.
    EXPECT_EQ(r.status, 130) << r.out << r.err;
    const auto slow = linesOf(r.out, "slow");
    ASSERT_EQ(slow.size(), 2u) << r.out;
    EXPECT_NE(slow[1].find("]:Request Canceled..."), std::string::npos);

    auto cancelled = loadApi(path, "slow");
    ASSERT_TRUE(cancelled);
    // A cancelled Api goes back to idle instead of counting as failed, yet its log is saved.
    EXPECT_EQ(cancelled->status(), QEApi::kIdle);
    EXPECT_NE(cancelled->log().plainText().find("Request Canceled..."), std::string::npos);
    // The result that arrived before the interrupt must not be lost.
    auto finished = loadApi(path, "quick");
    ASSERT_TRUE(finished && finished->selectedResult());
    EXPECT_EQ(finished->status(), QEApi::kSucceeded);
    EXPECT_EQ(finished->selectedResult()->responseStatus(), "HTTP/1.1 200 OK");

    const std::string xml = readFile(report);
    EXPECT_NE(testCase(xml, "slow").find("<failure message=\"Request Canceled...\">"), std::string::npos) << xml;
}

TEST(CliRun, UsageErrorsComeBeforeAnyRequest)
{
    AppContext ctx;
    TestHttpServer server;
    TempDir dir;
    const std::string path = writeWorkspace(dir, baseUrlOf(server), {{"login", "${PROJECT_BASEURL}/echo"}});

    // One good name and one unknown: the whole command is refused, so login is not requested
    // either.
    auto unknown = runCli({"run", path, "--api", "login", "--api", "nope"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "No Api named nope in project Shop\n");
    auto project = runCli({"run", path, "--project", "Other"});
    EXPECT_EQ(project.status, 1);
    EXPECT_EQ(project.err, "No project named Other\n");
    auto missing = runCli({"run", dir.file("missing.vantor")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Fail to open file " + dir.file("missing.vantor") + "\n" + dir.file("missing.vantor") +
                               ": No such file or directory\n");
    // Holds for the three refused calls above together.
    EXPECT_EQ(server.requestCount(), 0u);

    auto help = runCli({"run", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--junit"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos) << help.out;
}

TEST(CliRun, XmlEscapeKeepsTheReportWellFormed)
{
    // The third input is built with a length of 9, since its NUL would otherwise end the string
    // early. In the fourth, each byte that is not valid UTF-8 becomes one U+FFFD: one for ff, one
    // for the c3 without its second byte, three for the encoded surrogate, with the bracket kept.
    // The carriage return is written as a reference because an XML parser would turn a raw CR LF
    // into LF.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80"},  // kept as is
        {std::string("x\x01y\x1b[0m\0z", 9), "xy[0mz"},  // control characters XML cannot hold
        {"\xff\xc3(\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // not UTF-8
        {"\xef\xbf\xbe", ""},                                                                        // U+FFFE
        {"line\r\nnext\ttab", "line&#13;\nnext\ttab"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(cli::xmlEscape(input), expected) << input;
    // With true, tabs and newlines become references too, as an attribute value needs: a parser
    // would read raw ones as spaces.
    EXPECT_EQ(cli::xmlEscape("a\tb\nc", true), "a&#9;b&#10;c");
}

TEST(CliRun, AResponsePastTheLimitFailsItsRunAndTheSavedWorkspaceStillLoads)
{
    AppContext ctx;
    TestHttpServer server;
    TempDir dir;
    // The reply to small stays below the limit and the one to bomb goes past it, so a single call
    // shows both outcomes.
    const std::string path =
        writeWorkspace(dir, baseUrlOf(server),
                       {{"small", "${PROJECT_BASEURL}/status/200"}, {"bomb", "${PROJECT_BASEURL}/gzip-zeros/1024"}});
    const auto r = runCli({"run", path, "--save", "--max-response-mb", "1"});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("The response is larger than the limit of 1 MiB"), std::string::npos) << r.out;

    auto small = loadApi(path, "small");
    ASSERT_NE(small, nullptr) << "the saved workspace must load again";
    // The text is no JSON, but it is stored as it came.
    ASSERT_EQ(small->results().size(), 1u);
    EXPECT_EQ(small->results()[0]->responseJsonString(), "status 200");
    auto bomb = loadApi(path, "bomb");
    ASSERT_NE(bomb, nullptr);
    // This 3 is the state saved with the Api, not the exit status checked above.
    EXPECT_EQ(bomb->status(), 3);

    // Zero is refused as a usage error; it does not stand for "no limit".
    EXPECT_EQ(runCli({"run", path, "--max-response-mb", "0"}).status, 1);
}
