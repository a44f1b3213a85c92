#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "TestHttpServer.h"
#include "network/http/HttpClient.h"
#include "runtime/AppContext.h"

// Servers that misbehave: bodies larger than anyone should keep, compression bombs, false
// lengths, replies cut short or stuffed, and traffic that must not starve the other transfers.

using namespace vantor;
using namespace std::chrono_literals;
using test::TestHttpServer;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

HttpResult runOne(HttpClient& client, HttpRequest request)
{
    std::optional<HttpResult> result;
    client.start(std::move(request), [&](HttpResult r) { result = std::move(r); });
    EXPECT_TRUE(AppContext::current().runLoop()->runUntil([&] { return result.has_value(); }, 30s));
    return result.value_or(HttpResult{});
}

void expectFailure(const HttpResult& result, HttpFailure failure, const std::string& text)
{
    ASSERT_TRUE(result.failure.has_value()) << result.statusLine;
    EXPECT_EQ(*result.failure, failure);
    // The fixed text of the kind, then (behind a colon) what exactly happened with which host.
    EXPECT_TRUE(result.errorDescription == text || result.errorDescription.starts_with(text + ": "))
        << result.errorDescription;
}

}  // namespace

TEST(HostileServer, BodiesPastTheLimitFailAndABombStopsEarly)
{
    AppContext ctx;
    TestHttpServer server;
    HttpClient::Options limited;
    limited.maxBodyBytes = 2000;
    HttpClient client(limited);
    EXPECT_TRUE(runOne(client, HttpRequest(server.url("/bytes/2000"))).finished());
    expectFailure(runOne(client, HttpRequest(server.url("/bytes/2001"))), HttpFailure::ResponseTooLarge,
                  "The response is larger than the limit of 2000 bytes");

    // A gigabyte of zeros in about a megabyte of gzip: counted as it is decoded, it fails at
    // the limit instead of filling memory.
    limited.maxBodyBytes = 1 << 20;
    HttpClient mebibyte(limited);
    const HttpResult bomb = runOne(mebibyte, HttpRequest(server.url("/gzip-zeros/1024")));
    expectFailure(bomb, HttpFailure::ResponseTooLarge, "The response is larger than the limit of 1 MiB");
    EXPECT_EQ(bomb.statusCode, 200);
    EXPECT_TRUE(bomb.body.empty());

    // The default is far below what a workspace file may hold.
    EXPECT_EQ(HttpClient::Options{}.maxBodyBytes, std::uint64_t{256} << 20);
}

TEST(HostileServer, RepliesCutOrStuffedInTheirHeaderBlockFailWithTheRealReason)
{
    AppContext ctx;
    TestHttpServer server;
    server.Get("/cut", [](const httplib::Request& req, httplib::Response&) {
        TestHttpServer::replyRaw(req, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-A: b");
    });
    server.Get("/giant-header", [](const httplib::Request& req, httplib::Response&) {
        TestHttpServer::replyRaw(
            req, "HTTP/1.1 200 OK\r\nX-Big: " + std::string(200000, 'a') + "\r\nContent-Length: 2\r\n\r\n{}");
    });
    HttpClient client;
    const HttpResult cut = runOne(client, HttpRequest(server.url("/cut")));
    expectFailure(cut, HttpFailure::ConnectionFailed, "A connection failure occurred");
    EXPECT_EQ(cut.statusLine, "HTTP/1.1 200 OK");
    expectFailure(runOne(client, HttpRequest(server.url("/giant-header"))), HttpFailure::Other,
                  "The server sent a header line longer than 102400 bytes");
    // The client is unharmed.
    EXPECT_TRUE(runOne(client, HttpRequest(server.url("/status/200"))).finished());
}

TEST(HostileServer, AnAnnouncedLengthReservesNothing)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "an address-space limit does not mix with the sanitizer's shadow memory";
    AppContext ctx;
    TestHttpServer server;
    server.Get("/claims-4gb", [](const httplib::Request& req, httplib::Response&) {
        TestHttpServer::replyRaw(req, "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n{\"a\":1}");
    });
    // The client runs in a child whose address space has room for 512 MiB more than it has
    // now: trusting the claim would need 4 GiB at once.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long vmKiB = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0)
                vmKiB = std::stol(line.substr(7));
        const rlim_t limit = static_cast<rlim_t>(vmKiB) * 1024 + (rlim_t{512} << 20);
        const rlimit rl{limit, limit};
        setrlimit(RLIMIT_AS, &rl);
        AppContext childContext;
        HttpClient client;
        std::optional<HttpResult> result;
        client.start(HttpRequest(server.url("/claims-4gb")), [&](HttpResult r) { result = std::move(r); });
        childContext.runLoop()->runUntil([&] { return result.has_value(); }, 20s);
        const bool ok = result && result->failure == HttpFailure::ConnectionFailed;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the client died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A length within the limit is believed as far as sizing the buffer goes, but no further: a
// reply that stops short of it fails as a cut reply, and one that sends more than it said ends
// where it said, whatever room was set aside.
TEST(HostileServer, AClaimedLengthWithinTheLimitIsOnlyAClaim)
{
    AppContext ctx;
    TestHttpServer server;
    server.Get("/claims-200mb", [](const httplib::Request& req, httplib::Response&) {
        TestHttpServer::replyRaw(req, "HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\n\r\n{\"a\":1}");
    });
    server.Get("/claims-7", [](const httplib::Request& req, httplib::Response&) {
        TestHttpServer::replyRaw(req, "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n{\"a\":1}, and more");
    });
    HttpClient client;
    const HttpResult cut = runOne(client, HttpRequest(server.url("/claims-200mb")));
    ASSERT_TRUE(cut.failure.has_value());
    EXPECT_EQ(*cut.failure, HttpFailure::ConnectionFailed);
    const HttpResult more = runOne(client, HttpRequest(server.url("/claims-7")));
    EXPECT_TRUE(more.finished()) << more.errorDescription;
    EXPECT_EQ(more.body, "{\"a\":1}");
}

TEST(HostileServer, HugeResponsesInFlightDoNotStarveTheOthersOrTheirTimeOuts)
{
    AppContext ctx;
    TestHttpServer server;
    HttpClient client;
    RunLoop& loop = *ctx.runLoop();

    // Two gigabytes of zeros decoded into a download file, and a body as large as the limit
    // allows in a charset that takes a while to convert, while a slow response trickles in (a
    // byte every 100 ms, well inside its time-out) and another stalls for good.
    HttpRequest download(server.url("/gzip-zeros/2048"));
    download.setDownloadDestination("/dev/null", false);
    download.setTimeoutSeconds(60);
    HttpRequest kept(server.url("/gzip-zeros/256?charset=utf-16le"));
    kept.setTimeoutSeconds(60);
    HttpRequest slow(server.url("/trickle/12/100"));
    slow.setTimeoutSeconds(0.4);
    HttpRequest stalled(server.url("/stall"));
    stalled.setTimeoutSeconds(0.4);

    const auto start = std::chrono::steady_clock::now();
    std::optional<HttpResult> downloadResult, keptResult, slowResult, stallResult;
    std::chrono::steady_clock::duration stallAfter{};
    client.start(std::move(download), [&](HttpResult r) { downloadResult = std::move(r); });
    client.start(std::move(kept), [&](HttpResult r) { keptResult = std::move(r); });
    client.start(std::move(slow), [&](HttpResult r) { slowResult = std::move(r); });
    client.start(std::move(stalled), [&](HttpResult r) {
        stallAfter = std::chrono::steady_clock::now() - start;
        stallResult = std::move(r);
    });
    ASSERT_TRUE(loop.runUntil([&] { return downloadResult && keptResult && slowResult && stallResult; }, 120s));

    EXPECT_TRUE(downloadResult->finished()) << downloadResult->errorDescription;
    EXPECT_EQ(downloadResult->rawBodySize, std::uint64_t{2048} << 20);
    EXPECT_TRUE(keptResult->finished()) << keptResult->errorDescription;
    EXPECT_EQ(keptResult->body.size(), std::size_t{128} << 20);  // NUL characters, one byte each
    EXPECT_TRUE(slowResult->finished()) << slowResult->errorDescription;
    EXPECT_EQ(slowResult->body, "[          ]");
    expectFailure(*stallResult, HttpFailure::TimedOut, "The request timed out");
    // The time-out is reported within a moment of its due time, not once the big bodies are
    // through.
    EXPECT_GE(stallAfter, 400ms);
    EXPECT_LT(stallAfter, 750ms);
}
