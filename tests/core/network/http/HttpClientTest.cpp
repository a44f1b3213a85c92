/*
 * Drives HttpClient against a local test server and checks both ends: what the server received and
 * what the callback was given. A test starts a request, runs the context's run loop until the
 * callback has stored its HttpResult, and then inspects that result and the server's record of
 * requests. Callbacks are delivered by the run loop, so nothing arrives while a test merely
 * sleeps; the cancellation tests use this to catch a completion that is queued but not yet
 * delivered. The HTTPS tests at the end use their own fixture, because there the certificates and
 * the trust settings vary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "TestHttpServer.h"
#include "network/http/HttpClient.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace std::chrono_literals;
using test::TestHttpServer;

namespace {

// Fixed opening of the SslFailed description. The HTTPS tests compare only this prefix and the
// colon after it, since the detail that follows depends on the failure.
const std::string kSslText =
    "A connection failure occurred: SSL problem (Possible causes may include a bad/expired/self-signed certificate, "
    "clock set to wrong date)";

// The context is declared first and the client last, so the client is destroyed first, while the
// run loop and the server it talks to still exist.
class HttpClientTest : public ::testing::Test {
protected:
    RunLoop& loop() { return *m_context.runLoop(); }

    // Starts a request and drives the run loop until its callback ran.
    HttpResult run(HttpClient& client, HttpRequest request)
    {
        std::optional<HttpResult> result;
        client.start(std::move(request), [&](const HttpResult& r) { result = r; });
        EXPECT_TRUE(loop().runUntil([&] { return result.has_value(); }, 10s));
        // If the wait ran out, the expectation above has already failed; an empty result lets the
        // test carry on instead of reading an optional that holds nothing.
        return result.value_or(HttpResult{});
    }
    HttpResult run(HttpRequest request) { return run(m_client, std::move(request)); }
    HttpResult get(const std::string& path) { return run(HttpRequest(m_server.url(path))); }

    static void expectFailure(const HttpResult& result, HttpFailure failure, const std::string& text)
    {
        // ASSERT leaves only this helper, not the calling test, so the checks after the call still
        // run. It also keeps the next line from dereferencing an empty failure.
        ASSERT_TRUE(result.failure.has_value()) << result.statusLine;
        EXPECT_EQ(*result.failure, failure);
        // The fixed text of the kind, then (behind a colon) what exactly happened with which host.
        EXPECT_TRUE(result.errorDescription == text || result.errorDescription.starts_with(text + ": "))
            << result.errorDescription;
    }

    AppContext m_context;
    TestHttpServer m_server;
    HttpClient m_client;
};

TEST_F(HttpClientTest, GetSendsHeadersOnceWithTheLaterValueAndCallsBackOnTheMainThread)
{
    HttpRequest request(m_server.url("/echo?a=1&b=two"));
    request.setHeader("X-Token", "first");
    request.setHeader("Accept", "application/json");
    // Differs from X-Token in case only, so it has to replace the first value rather than add a
    // second header.
    request.setHeader("x-token", "second");
    // Sent as it is, the line break would end this header and start one named Injected. The next
    // header has a space in its name, which a header name may not contain.
    request.setHeader("X-Sneaky", "a\r\nInjected: yes");
    request.setHeader("Bad Name", "b");
    std::vector<std::string> logLines;
    m_context.log().setSink([&](std::string_view line) { logLines.emplace_back(line); });

    std::optional<HttpResult> result;
    std::thread::id callbackThread;
    bool calledInsideStart = false;
    m_client.start(request, [&](const HttpResult& r) {
        result = r;
        callbackThread = std::this_thread::get_id();
    });
    // Read before the loop runs: a callback made from within start would already have filled the
    // result.
    calledInsideStart = result.has_value();
    ASSERT_TRUE(loop().runUntil([&] { return result.has_value(); }, 10s));
    EXPECT_FALSE(calledInsideStart);
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
    EXPECT_TRUE(result->finished());
    EXPECT_EQ(result->statusCode, 200);

    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& received = requests[0];
    EXPECT_EQ(received.method, "GET");
    EXPECT_EQ(received.query, "a=1&b=two");
    EXPECT_EQ(received.headerCount("X-Token"), 1u);
    EXPECT_EQ(received.header("X-Token"), "second");
    EXPECT_EQ(received.header("Accept"), "application/json");
    EXPECT_EQ(received.header("User-Agent"), "Vantor/" VANTOR_VERSION);
    // Headers that would break the header block are left out, and said so.
    EXPECT_EQ(received.headerCount("X-Sneaky") + received.headerCount("Injected") + received.headerCount("Bad Name"),
              0u);
    // Two headers were left out, X-Sneaky and Bad Name, and two log lines are expected.
    EXPECT_EQ(logLines.size(), 2u);
    EXPECT_NE(received.header("Accept-Encoding").find("gzip"), std::string::npos);
    // A GET without a body must not announce one, so there is neither an Expect nor a Content-Type
    // header.
    EXPECT_EQ(received.headerCount("Expect"), 0u);
    EXPECT_EQ(received.headerCount("Content-Type"), 0u);
    EXPECT_TRUE(received.body.empty());
}

// The body is compared as a whole string, because order, repeated names and the exact escapes all
// count. A space becomes %20 and not a plus sign, a literal plus becomes %2B, and the second
// "name" stays a field of its own at the end.
TEST_F(HttpClientTest, UrlEncodedBodyIsSentByteForByte)
{
    HttpRequest request(m_server.url("/echo"), HttpRequest::Method::Post);
    request.setHeader("Content-Type", "application/json");  // the body's own type wins
    request.addValue("name", "John Smith");
    request.addValue("q", "a&b=c");
    // Non-ASCII text is escaped byte by byte from its UTF-8 form, in names as in values: the two
    // bytes C3 A9 become %C3%A9.
    request.addValue("caf\xC3\xA9", "\xE2\x98\x83 + \xF0\x9F\x98\x80");
    request.addValue("empty", "");
    // Of this punctuation only the hyphen, underscore and dot go through unescaped; the tilde and
    // the asterisk are escaped too.
    request.addValue("kept", "-_.~*'()/?%");
    request.addValue("name", "again");

    const HttpResult result = run(request);
    EXPECT_TRUE(result.finished());
    const auto received = m_server.requests().at(0);
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(received.headerCount("Content-Type"), 1u);
    EXPECT_EQ(received.body,
              "name=John%20Smith&q=a%26b%3Dc&caf%C3%A9=%E2%98%83%20%2B%20%F0%9F%98%80&empty="
              "&kept=-_.%7E%2A%27%28%29%2F%3F%25&name=again");
    // The length counts the escaped body, not the values as they were added.
    EXPECT_EQ(received.header("Content-Length"), std::to_string(received.body.size()));
}

// Values and files are added in turns on purpose. The parts must come out as title and count
// first, then notes, photo, blob, odd, page and bare, so each group keeps its own order.
TEST_F(HttpClientTest, MultipartBodyHasValuesFirstThenFilesInOrderAdded)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "sub dir");
    const std::string notes = dir.file("sub dir/notes.txt");
    const std::string photo = dir.file("photo.JPG");
    const std::string odd = dir.file("archive.unknownext");
    const std::string bare = dir.file("README");
    test::writeFile(notes, "hello notes\n");
    // The explicit length carries the string past its NUL byte, where a plain literal would stop
    // after four bytes. Ten bytes end at "binar", and the expected table below cuts its copy in
    // the same way.
    test::writeFile(photo, std::string("\xFF\xD8\xFF\xE0\0binary", 10));
    test::writeFile(odd, "odd");
    test::writeFile(bare, "");

    HttpRequest request(m_server.url("/echo"), HttpRequest::Method::Post);
    request.addFile("notes", notes);
    request.addValue("title", "caf\xC3\xA9 & more");
    request.addFile("photo", photo);
    request.addData("blob", std::string("\x00\x01\x02", 3), "raw.bin", "application/x-custom");
    request.addValue("count", "3");
    request.addFile("odd", odd);
    // With an empty type the part's type comes from the file name, so page.html is expected as
    // text/html.
    request.addData("page", "<p/>", "page.html", "");
    request.addFile("bare", bare);

    const HttpResult result = run(request);
    EXPECT_TRUE(result.finished());
    const auto received = m_server.requests().at(0);
    const std::string contentType = received.header("Content-Type");
    EXPECT_EQ(contentType.rfind("multipart/form-data; charset=utf-8; boundary=", 0), 0u) << contentType;
    EXPECT_EQ(received.header("Content-Length"), std::to_string(received.body.size()));

    const auto parts = test::parseMultipart(received.body, contentType);
    struct Expected {
        const char* name;
        // Empty for plain values, which must carry no file name at all; for files it is the last
        // path component, so "sub dir/notes.txt" arrives as "notes.txt".
        std::optional<std::string> fileName;
        const char* contentType;
        std::string data;
    };
    // The types follow the file extension whatever its case, as photo.JPG shows. An unknown
    // extension, or none as with README, falls back to application/octet-stream.
    const std::vector<Expected> expected{
        {"title", std::nullopt, "", "caf\xC3\xA9 & more"},
        {"count", std::nullopt, "", "3"},
        {"notes", "notes.txt", "text/plain", "hello notes\n"},
        {"photo", "photo.JPG", "image/jpeg", std::string("\xFF\xD8\xFF\xE0\0binary", 10)},
        {"blob", "raw.bin", "application/x-custom", std::string("\x00\x01\x02", 3)},
        {"odd", "archive.unknownext", "application/octet-stream", "odd"},
        {"page", "page.html", "text/html", "<p/>"},
        {"bare", "README", "application/octet-stream", ""},
    };
    // Has to stop the test on a mismatch, because the loop indexes both lists by the same
    // position.
    ASSERT_EQ(parts.size(), expected.size()) << received.body;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(parts[i].name, expected[i].name);
        EXPECT_EQ(parts[i].fileName, expected[i].fileName);
        EXPECT_EQ(parts[i].contentType, expected[i].contentType);
        EXPECT_EQ(parts[i].data, expected[i].data);
    }
}

TEST_F(HttpClientTest, MissingOrDirectoryFilePartFailsAsynchronouslyWithoutSending)
{
    test::TempDir dir;
    // A directory does exist, but it cannot be sent as a file, so it is reported with the same
    // text as a missing path.
    const std::vector<std::string> paths{dir.file("nothing-here.txt"), dir.path().string(), ""};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        HttpRequest request(m_server.url("/echo"), HttpRequest::Method::Post);
        request.addValue("v", "1");
        request.addFile("file", path);
        std::optional<HttpResult> result;
        m_client.start(request, [&](const HttpResult& r) { result = r; });
        // Even a failure that needs no network must not call back from inside start; it arrives
        // through the run loop like any other result.
        EXPECT_FALSE(result.has_value());
        ASSERT_TRUE(loop().runUntil([&] { return result.has_value(); }, 5s));
        expectFailure(*result, HttpFailure::MissingFile, "No file exists at " + path);
        EXPECT_FALSE(result->hasStatusLine());
    }
    // Checked after the last path, so a request sent for any one of them would show up here.
    EXPECT_EQ(m_server.requestCount(), 0u);
}

// An error status is still a complete answer: finished() is true and the failure stays unset, so
// callers have to look at statusCode. A 401 becomes a failure only when it carries a challenge, as
// the authentication test shows.
TEST_F(HttpClientTest, ErrorStatusesAreFinishedResponsesWithTheirStatusLine)
{
    const struct {
        int code;
        const char* statusLine;
    } cases[] = {
        {200, "HTTP/1.1 200 OK"},
        {404, "HTTP/1.1 404 Not Found"},
        {500, "HTTP/1.1 500 Internal Server Error"},
        {401, "HTTP/1.1 401 Unauthorized"},  // no challenge: an ordinary answer
        {418, "HTTP/1.1 418 I'm a teapot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const HttpResult result = get("/status/" + std::to_string(c.code));
        EXPECT_TRUE(result.finished()) << result.errorDescription;
        EXPECT_EQ(result.statusCode, c.code);
        EXPECT_EQ(result.statusLine, c.statusLine);
        EXPECT_EQ(result.body, "status " + std::to_string(c.code));
        EXPECT_EQ(result.rawBodySize, result.body.size());
        // The lower-case name checks that response headers are looked up without regard to case.
        EXPECT_EQ(result.header("content-type").value_or(""), "text/plain");
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowedToTheFinalResponse)
{
    const HttpResult result = get("/redirect/3");
    EXPECT_TRUE(result.finished());
    EXPECT_EQ(result.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(result.body, R"({"redirected":true})");
    EXPECT_EQ(result.finalUrl, m_server.url("/redirect/0"));
    // The headers belong to the last response only; a Location left over from an earlier hop would
    // show here.
    EXPECT_FALSE(result.header("Location"));
    // Counting down from 3 to 0 takes four requests: /redirect/3, /redirect/2, /redirect/1 and
    // /redirect/0.
    EXPECT_EQ(m_server.requestCount(), 4u);
}

TEST_F(HttpClientTest, RedirectLoopFails)
{
    const HttpResult result = get("/loop");
    expectFailure(result, HttpFailure::TooManyRedirects, "The request failed because it redirected too many times");
    // Giving up does not erase what was received: the status and status line of the last redirect
    // stay in the result beside the failure.
    EXPECT_EQ(result.statusCode, 302);
    EXPECT_EQ(result.statusLine, "HTTP/1.1 302 Found");
    EXPECT_EQ(m_server.requestCount(), 21u);  // the first request and 20 redirects
}

TEST_F(HttpClientTest, GzipBodyArrivesDecoded)
{
    const HttpResult result = get("/gzip");
    EXPECT_TRUE(result.finished());
    EXPECT_EQ(result.header("Content-Encoding").value_or(""), "gzip");
    EXPECT_EQ(result.body, R"({"compressed":"gzip"})");
    // The raw size counts bytes after the gzip is undone, not the compressed bytes on the wire,
    // although the Content-Encoding header is still there to be read.
    EXPECT_EQ(result.rawBodySize, result.body.size());
}

TEST_F(HttpClientTest, CookiesLastForTheClientAndStayWithIt)
{
    EXPECT_TRUE(get("/cookie/set?session=abc123&theme=dark").finished());
    const HttpResult echoed = get("/cookie/echo");
    EXPECT_NE(echoed.body.find("session=abc123"), std::string::npos) << echoed.body;
    EXPECT_NE(echoed.body.find("theme=dark"), std::string::npos) << echoed.body;

    // Cookies belong to one client object, so a second client asking the same server must send
    // none.
    HttpClient otherClient;
    const HttpResult fresh = run(otherClient, HttpRequest(m_server.url("/cookie/echo")));
    EXPECT_TRUE(fresh.finished());
    EXPECT_EQ(fresh.body, "");
}

// With a challenge, a 401 or 407 is a failure instead of a finished response, yet its status code
// and status line are kept.
TEST_F(HttpClientTest, AuthenticationChallengesFail)
{
    const HttpResult basic = get("/auth/basic");
    expectFailure(basic, HttpFailure::AuthenticationNeeded, "Authentication needed");
    EXPECT_EQ(basic.statusCode, 401);
    EXPECT_EQ(basic.statusLine, "HTTP/1.1 401 Unauthorized");

    const HttpResult proxy = get("/auth/proxy");
    expectFailure(proxy, HttpFailure::AuthenticationNeeded, "Authentication needed");
    EXPECT_EQ(proxy.statusCode, 407);
    EXPECT_EQ(proxy.statusLine, "HTTP/1.1 407 Proxy Authentication Required");
}

TEST_F(HttpClientTest, BodiesAreDecodedFromTheirCharsetToUtf8)
{
    m_server.Get("/bad-utf8", [](const httplib::Request&, httplib::Response& res) {
        // C3 opens a two-byte sequence, but the parenthesis after it cannot continue one. Only the
        // C3 is replaced by U+FFFD and the parenthesis survives; FF is never valid in UTF-8 and is
        // replaced as well.
        res.set_content("ok \xC3( \xFF end", "application/json; charset=UTF-8");
    });
    m_server.Get("/cp1252", [](const httplib::Request&, httplib::Response& res) {
        // The charset name is in quotes here, which must not keep it from being recognised. In
        // windows-1252 these bytes are the curly quotes and the euro sign, while in Latin-1 they
        // would be control characters.
        res.set_content("\x93quoted\x94 \x80", "text/plain; charset=\"windows-1252\"");
    });
    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        {"/latin1", "caf\xC3\xA9 \xC2\xA3 5 \xC3\xBC\xC3\x9F"},     {"/nocharset", "caf\xC3\xA9 \xC2\xA3 5"},
        {"/utf8", "caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80"},     {"/bad-utf8", "ok \xEF\xBF\xBD( \xEF\xBF\xBD end"},
        {"/cp1252", "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpResult result = get(c.path);
        EXPECT_TRUE(result.finished());
        EXPECT_EQ(result.body, c.text);
    }
    // The raw size is taken before the charset conversion: eleven Latin-1 characters are eleven
    // bytes, while the UTF-8 body is fifteen, as four of them need two bytes each.
    EXPECT_EQ(get("/latin1").rawBodySize, 11u);
}

// A body arrives byte for byte whether its length is announced or not, small or large (a large
// one is taken over off the worker); a UTF-8 body is checked as JSON on the way, and one the
// check vouches for says so. Anything it does not vouch for is left to the reader.
TEST_F(HttpClientTest, BodiesArriveWholeAndAUtf8JsonBodyIsCheckedOnTheWay)
{
    std::string large = "[";
    while (large.size() < (std::size_t{3} << 20))
        large += "{\"id\":12345,\"name\":\"caf\xC3\xA9 \xE2\x98\x83\",\"on\":true},";
    // The loop leaves a comma after the last object; overwriting it with the bracket closes the
    // array and makes the text valid JSON.
    large.back() = ']';
    // Serves the big text, or whatever the query's body parameter holds, so each small case below
    // carries its own reply in percent-encoded form. Without a type parameter the reply is
    // application/json.
    m_server.Get("/json", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string& type = req.get_param_value("type");
        res.set_content(req.has_param("large") ? large : std::string(req.get_param_value("body")),
                        type.empty() ? "application/json" : type);
    });
    m_server.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        // No length is announced this way. Each call sends up to 100000 bytes from the given
        // offset, and the call that finds the offset at the end closes the body.
        res.set_chunked_content_provider("application/json", [&](std::size_t offset, httplib::DataSink& sink) {
            if (offset < large.size())
                sink.write(large.data() + offset, std::min<std::size_t>(100000, large.size() - offset));
            else
                sink.done();
            return true;
        });
    });
    const struct {
        std::string path;
        std::string body;
        // The expected bodyIsJson. False does not always mean broken JSON: [1] sent as text/plain
        // is valid but was not checked.
        bool json;
    } cases[] = {
        {"/json?body=%7B%22a%22%3A%5B1%2C2%5D%7D", R"({"a":[1,2]})", true},
        {"/json?large=1", large, true},
        {"/chunked", large, true},
        {"/json?body=%7B%22a%22%3A", R"({"a":)", false},
        {"/json?body=hello", "hello", false},
        // Left to the reader, which knows what it makes of a lone surrogate.
        {"/json?body=%5B%22%5CuD800%22%5D", R"(["\uD800"])", false},
        // Not read as UTF-8: decoded from its charset as ever, and not vouched for.
        {"/json?body=%5B1%5D&type=text%2Fplain", "[1]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpResult result = get(c.path);
        EXPECT_TRUE(result.finished()) << result.errorDescription;
        // Compared as a flag, so that a mismatch does not print megabytes of text.
        EXPECT_TRUE(result.body == c.body) << result.body.size() << " bytes";
        EXPECT_EQ(result.rawBodySize, c.body.size());
        EXPECT_EQ(result.bodyIsJson, c.json);
    }
}

TEST_F(HttpClientTest, TimeOutCountsTimeWithoutProgressOnly)
{
    // Trickles a byte every 300 ms for 1.2 s: longer than the time-out, but never silent that long.
    m_server.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
        // The counter lives in the mutable lambda, so it lasts from one call to the next: four
        // calls pause and send an x, and the fifth ends the body.
        res.set_chunked_content_provider("application/octet-stream",
                                         [this, sent = 0](std::size_t, httplib::DataSink& sink) mutable {
                                             if (sent == 4) {
                                                 sink.done();
                                                 return true;
                                             }
                                             m_server.pause(300ms);
                                             ++sent;
                                             return sink.write("x", 1);
                                         });
    });
    HttpRequest stall(m_server.url("/stall"));
    stall.setTimeoutSeconds(1);
    // Both requests have the same one-second time-out and run side by side. The trickle takes 1.2
    // s in all, so a limit on the total time would fail it.
    HttpRequest trickle(m_server.url("/trickle"));
    trickle.setTimeoutSeconds(1);

    std::optional<HttpResult> stalled, trickled;
    const auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration stallTook{};
    m_client.start(stall, [&](const HttpResult& r) {
        stalled = r;
        stallTook = std::chrono::steady_clock::now() - started;
    });
    m_client.start(trickle, [&](const HttpResult& r) { trickled = r; });
    ASSERT_TRUE(loop().runUntil([&] { return stalled && trickled; }, 10s));

    expectFailure(*stalled, HttpFailure::TimedOut, "The request timed out");
    EXPECT_EQ(stalled->statusLine, "HTTP/1.1 200 OK");  // the headers did arrive
    // The lower bound catches a time-out that fires early, the upper one a time-out that fires far
    // too late.
    EXPECT_GE(stallTook, 1s);
    EXPECT_LT(stallTook, 4s);
    EXPECT_TRUE(trickled->finished()) << trickled->errorDescription;
    EXPECT_EQ(trickled->body, "xxxx");
}

TEST_F(HttpClientTest, ConnectionFailuresDoNotDisturbOtherRequests)
{
    // The three run at the same time: one to a port nobody listens on, one whose connection is
    // dropped before a status line, and one that must succeed regardless.
    std::optional<HttpResult> refused, dropped, fine;
    m_client.start(HttpRequest("http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/"),
                   [&](const HttpResult& r) { refused = r; });
    m_client.start(HttpRequest(m_server.url("/drop")), [&](const HttpResult& r) { dropped = r; });
    m_client.start(HttpRequest(m_server.url("/status/200")), [&](const HttpResult& r) { fine = r; });
    ASSERT_TRUE(loop().runUntil([&] { return refused && dropped && fine; }, 10s));

    expectFailure(*refused, HttpFailure::ConnectionFailed, "A connection failure occurred");
    EXPECT_FALSE(refused->hasStatusLine());
    expectFailure(*dropped, HttpFailure::ConnectionFailed, "A connection failure occurred");
    EXPECT_FALSE(dropped->hasStatusLine());
    EXPECT_TRUE(fine->finished());
    EXPECT_EQ(fine->body, "status 200");
}

TEST_F(HttpClientTest, UnusableAddressesFail)
{
    // The last two are well-formed URLs, but their schemes are not HTTP, so they are refused with
    // the same failure as text that cannot be parsed.
    const std::string addresses[] = {
        "ht!tp://x", "http://[::1", "", "not a url", "/relative/path", "ftp://127.0.0.1/file", "file:///etc/hostname",
    };
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        expectFailure(run(HttpRequest(address)), HttpFailure::BadUrl, "Unable to create request (bad url?)");
    }
}

TEST_F(HttpClientTest, AtMostFourRequestsRunAtOnceAndTheRestStartInOrder)
{
    constexpr int kCount = 10;
    std::vector<int> completed;
    for (int i = 0; i < kCount; ++i)
        m_client.start(HttpRequest(m_server.url("/delay/150?n=" + std::to_string(i))),
                       [&completed, i](const HttpResult& r) {
                           EXPECT_TRUE(r.finished());
                           completed.push_back(i);
                       });
    // Counts waiting requests as well as running ones: four running and six queued make ten.
    EXPECT_EQ(m_client.pendingCount(), 10u);
    ASSERT_TRUE(loop().runUntil([&] { return completed.size() == kCount; }, 10s));
    // Equality checks both sides: the limit is never exceeded, and the four slots are really used
    // at once.
    EXPECT_EQ(m_server.maxInFlight(), 4);
    EXPECT_EQ(m_client.pendingCount(), 0u);

    // Request n can only start once n - 3 earlier ones are done, so it reaches the server no
    // earlier than as the (n - 3)th.
    const auto received = m_server.requests();
    ASSERT_EQ(received.size(), std::size_t(kCount));
    for (std::size_t arrival = 0; arrival < received.size(); ++arrival) {
        // Skips the leading "n=" of the query. Request 7, for instance, may arrive at index 4 at
        // the earliest, since four of the seven before it must be done.
        const int n = std::stoi(received[arrival].query.substr(2));
        EXPECT_LE(n, static_cast<int>(arrival) + 3) << "request " << n << " arrived as " << arrival;
    }
}

TEST_F(HttpClientTest, CancelAfterTheResponseArrivedStillSuppressesTheCallback)
{
    bool called = false;
    auto transfer = m_client.start(HttpRequest(m_server.url("/status/200")), [&](const HttpResult&) { called = true; });
    // Wait, without running the loop, until the completion sits on it.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Sleeping instead of running the loop leaves the completion queued. This is the moment the
    // test needs: the response is in, but the callback has not run.
    while (loop().pending() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(loop().pending(), 1u);
    transfer->cancel();
    EXPECT_TRUE(transfer->isCancelled());
    // Cancelling takes the request off the count at once, before the loop gets to the queued
    // completion.
    EXPECT_EQ(m_client.pendingCount(), 0u);
    // Gives the queued completion its chance to run; without this the callback would stay silent
    // for lack of a loop, and the check would prove nothing.
    loop().runFor(100ms);
    EXPECT_FALSE(called);
    EXPECT_FALSE(transfer->isDelivered());

    // Cancelling after delivery changes nothing.
    auto done = m_client.start(HttpRequest(m_server.url("/status/204")), [&](const HttpResult&) { called = true; });
    // The flag is still false from the first half, so it can serve as the signal that this second
    // request was delivered.
    ASSERT_TRUE(loop().runUntil([&] { return called; }, 5s));
    EXPECT_TRUE(done->isDelivered());
    done->cancel();
    done->cancel();
    EXPECT_TRUE(get("/status/200").finished());
}

TEST_F(HttpClientTest, CancelledRequestsNeverCallBackAndQueuedOnesAreNeverSent)
{
    std::vector<int> completed;
    std::vector<std::shared_ptr<HttpTransfer>> transfers;
    // Requests 0 to 3 take the four slots, while 4 and 5 have to wait.
    for (int i = 0; i < 6; ++i)
        transfers.push_back(m_client.start(HttpRequest(m_server.url("/delay/200?n=" + std::to_string(i))),
                                           [&completed, i](const HttpResult&) { completed.push_back(i); }));
    EXPECT_LT(transfers[0]->id(), transfers[5]->id());
    EXPECT_EQ(transfers[3]->request().url(), m_server.url("/delay/200?n=3"));
    // The waiting ones first, so that the slot the running one frees cannot go to them.
    transfers[5]->cancel();
    transfers[4]->cancel();
    transfers[1]->cancel();
    ASSERT_TRUE(loop().runUntil([&] { return completed.size() == 3; }, 10s));
    // Keeps the loop going after the three expected results, so that a late callback of a
    // cancelled request would still be noticed.
    loop().runFor(300ms);
    // The running requests overlap and may finish in any order, so only the set of them is
    // compared.
    std::sort(completed.begin(), completed.end());
    EXPECT_EQ(completed, (std::vector<int>{0, 2, 3}));
    // Request 1 is not checked here: it held a slot and may have reached the server before it was
    // cancelled.
    for (const auto& request : m_server.requests())
        EXPECT_TRUE(request.query != "n=4" && request.query != "n=5") << request.query;
}

TEST_F(HttpClientTest, DestroyingTheClientWithRequestsInFlightCancelsThemQuickly)
{
    bool called = false;
    // Held by pointer, so that the test can destroy the client at a chosen moment while the loop
    // and the server live on.
    auto client = std::make_unique<HttpClient>();
    // One completion already waiting on the run loop when the client goes...
    client->start(HttpRequest(m_server.url("/status/200")), [&](const HttpResult&) { called = true; });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (loop().pending() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(loop().pending(), 1u);
    // ...four running, three waiting.
    for (int i = 0; i < 6; ++i)
        client->start(HttpRequest(m_server.url("/delay/5000")), [&](const HttpResult&) { called = true; });
    client->start(HttpRequest(m_server.url("/stall")), [&](const HttpResult&) { called = true; });
    // Seven requests were started and four may run, so this waits until the slots are full. It
    // shares the deadline with the wait above.
    while (m_server.inFlight() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(m_server.inFlight(), 4);

    const auto before = std::chrono::steady_clock::now();
    client.reset();
    // The running requests would take five seconds to be answered, so finishing within one shows
    // that the destructor does not wait for them.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    // The completion queued before the client went is still on the loop, and running it now must
    // neither call back nor touch the destroyed client.
    loop().runFor(100ms);
    EXPECT_FALSE(called);
}

TEST_F(HttpClientTest, DownloadsToAFileAndResumesAPartialOne)
{
    test::TempDir dir;
    const std::string path = dir.file("download.bin");
    // The repeating alphabet makes a wrong join visible: byte 400 is a "k" (400 modulo 26 is 10),
    // so data appended at the wrong place would not match.
    std::string expected(1000, '\0');
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<char>('a' + i % 26);

    HttpRequest request(m_server.url("/bytes/1000"));
    request.setDownloadDestination(path, true);
    HttpResult result = run(request);
    EXPECT_TRUE(result.finished());
    EXPECT_EQ(result.statusCode, 200);
    // A successful download goes to the file only, and the body stays empty; rawBodySize is then
    // what tells how much arrived.
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(result.rawBodySize, 1000u);
    EXPECT_EQ(test::readFile(path), expected);

    // With 400 of 1000 bytes present, the next run asks for "bytes=400-", gets a 206 and counts
    // only the 600 new bytes.
    test::writeFile(path, expected.substr(0, 400));
    result = run(request);
    EXPECT_EQ(result.statusCode, 206);
    EXPECT_EQ(result.rawBodySize, 600u);
    EXPECT_EQ(m_server.requests().back().header("Range"), "bytes=400-");
    EXPECT_EQ(test::readFile(path), expected);

    // A server that ignores the range sends everything again, which replaces the partial file.
    m_server.Get("/bytes/1000", [&](const httplib::Request&, httplib::Response& res) {
        // Chunked, because httplib applies ranges to everything else by itself.
        res.status = 200;
        res.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink& sink) {
            sink.write(expected.data(), expected.size());
            sink.done();
            return true;
        });
    });
    test::writeFile(path, expected.substr(0, 300));
    result = run(request);
    EXPECT_EQ(result.statusCode, 200);
    EXPECT_EQ(test::readFile(path), expected);

    // A 206 that does not continue where the file ends is refused rather than appended.
    m_server.Get("/bytes/1000", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 206;
        // The file will hold 300 bytes, but this range starts at 0. Appending it would put the
        // beginning of the data behind byte 299.
        res.set_header("Content-Range", "bytes 0-999/1000");
        res.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink& sink) {
            sink.write(expected.data(), expected.size());
            sink.done();
            return true;
        });
    });
    test::writeFile(path, expected.substr(0, 300));
    result = run(request);
    EXPECT_EQ(result.failure, HttpFailure::Other);
    EXPECT_FALSE(result.errorDescription.empty());
    // The refusal must leave the partial file as it was, so that a later attempt can still resume
    // from it.
    EXPECT_EQ(test::readFile(path), expected.substr(0, 300));

    // Without resume the file starts over; an error answer keeps its body and leaves no file.
    request.setDownloadDestination(path, false);
    // These four bytes must be gone afterwards; taken for a partial download, they would stay in
    // front of the data.
    test::writeFile(path, "junk");
    EXPECT_TRUE(run(request).finished());
    EXPECT_EQ(test::readFile(path), expected);
    const std::string missing = dir.file("missing.bin");
    HttpRequest notFound(m_server.url("/status/404"));
    notFound.setDownloadDestination(missing, true);
    result = run(notFound);
    EXPECT_EQ(result.statusCode, 404);
    // The text of an error answer goes into the result instead of the destination, where it could
    // be mistaken for downloaded data.
    EXPECT_EQ(result.body, "status 404");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// Holds only the run loop. Servers and clients are made inside the test, since each check needs
// its own pairing of certificate and trusted bundle.
class HttpsClientTest : public ::testing::Test {
protected:
    HttpResult run(HttpClient& client, const std::string& url)
    {
        std::optional<HttpResult> result;
        client.start(HttpRequest(url), [&](const HttpResult& r) { result = r; });
        EXPECT_TRUE(m_context.runLoop()->runUntil([&] { return result.has_value(); }, 10s));
        return result.value_or(HttpResult{});
    }

    AppContext m_context;
};

TEST_F(HttpsClientTest, TrustedSelfSignedServerWorksAndOthersAreRejected)
{
    TestHttpServer server({.https = true});
    // This client trusts the server's own bundle. The redirect makes it send a second request,
    // which has to pass under the same trust.
    HttpClient trusting({.caBundlePath = server.caBundlePath()});
    const HttpResult ok = run(trusting, server.url("/redirect/1"));
    EXPECT_TRUE(ok.finished()) << ok.errorDescription;
    EXPECT_EQ(ok.body, R"({"redirected":true})");
    EXPECT_EQ(ok.statusLine, "HTTP/1.1 200 OK");

    // Default options name no bundle, so the self-signed certificate has nothing to vouch for it
    // and the connection must fail.
    HttpClient systemTrust;
    const HttpResult untrusted = run(systemTrust, server.url("/status/200"));
    ASSERT_TRUE(untrusted.failure);
    EXPECT_EQ(*untrusted.failure, HttpFailure::SslFailed);
    // The two extra characters are the colon and space that separate the fixed text from the
    // detail.
    EXPECT_EQ(untrusted.errorDescription.substr(0, kSslText.size() + 2), kSslText + ": ");
    EXPECT_NE(untrusted.errorDescription.find("the TLS certificate of 127.0.0.1 is not trusted"), std::string::npos);

    // Trusted, but made out to another host name.
    TestHttpServer elsewhere({.https = true, .certificateNames = {"example.invalid"}});
    // The bundle matches the certificate here, so trust is not what fails: the certificate names
    // example.invalid, not the host that the URL addresses.
    HttpClient trustingElsewhere({.caBundlePath = elsewhere.caBundlePath()});
    const HttpResult mismatch = run(trustingElsewhere, elsewhere.url("/status/200"));
    ASSERT_TRUE(mismatch.failure);
    EXPECT_EQ(*mismatch.failure, HttpFailure::SslFailed);
    EXPECT_EQ(mismatch.errorDescription.substr(0, kSslText.size() + 2), kSslText + ": ");
}

}  // namespace
