#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "TempDir.h"

namespace vantor::test {

// A request as the server received it.
struct ReceivedRequest {
    std::string method;
    std::string path;    // decoded, without the query
    std::string target;  // the request target as sent: path and raw query
    std::string query;   // the raw query after "?"; empty when none
    // The header fields, sorted by name (httplib keeps them in a case-insensitive map, so the
    // order on the wire is lost; repeated names keep their order). httplib also drops fields with
    // an empty value.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // the raw bytes, multipart bodies included

    // The first value of a header, compared case-insensitively; empty when absent.
    std::string header(std::string_view name) const;
    std::size_t headerCount(std::string_view name) const;
};

// One part of a multipart/form-data body, for assertions.
struct MultipartPart {
    std::string name;
    std::optional<std::string> fileName;  // absent for a plain value part
    std::string contentType;              // empty when the part has none
    std::string data;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Splits a multipart body with the boundary named in `contentType`; empty when it has none or
// the body is not well formed.
std::vector<MultipartPart> parseMultipart(std::string_view body, std::string_view contentType);

// An in-process HTTP or HTTPS server on 127.0.0.1 with a free port, for the tests of every
// layer that talks HTTP. Requests are served on a pool of threads; each is logged as received.
//
// Ready-made routes:
//   /status/<code>      that status with a small text body ("status <code>")
//   /delay/<ms>         waits, then {"delay":<ms>}
//   /redirect/<n>       n 302 hops, ending at {"redirected":true}
//   /loop               302 to itself
//   /gzip               {"compressed":"gzip"} sent gzip-compressed (Content-Encoding: gzip)
//   /cookie/set?k=v...  Set-Cookie for every query pair; /cookie/echo answers with the Cookie header
//   /auth/basic         401 with WWW-Authenticate; /auth/proxy 407 with Proxy-Authenticate
//   /echo               any method: {"method","path","query","contentType","headers":{},"body"} as JSON
//   /latin1 /utf8 /nocharset   "café" texts: ISO-8859-1, UTF-8, and Latin-1 bytes without a charset
//   /stall              headers, then nothing until the server stops
//   /drop               closes the connection without answering
//   /bytes/<n>          n bytes of a fixed pattern (byte i is 'a' + i % 26), honouring Range
//   /gzip-zeros/<MiB>   a gzip stream (Content-Encoding: gzip) of that many MiB of zeros; small on
//                       the wire, a compression bomb once decoded; ?charset=X names a charset
//   /trickle/<n>/<ms>   n bytes of JSON, one every ms milliseconds
class TestHttpServer final {
public:
    using Handler = httplib::Server::Handler;

    struct Options {
        bool https = false;
        // The names the self-signed certificate is made for (HTTPS only).
        std::vector<std::string> certificateNames{"127.0.0.1", "localhost"};
    };

    TestHttpServer();
    explicit TestHttpServer(Options options);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // "http://127.0.0.1:<port><path>" (https for an HTTPS server).
    std::string url(std::string_view path = "/") const;
    int port() const { return m_port; }
    // The PEM file of the server's certificate, for HttpClient::Options::caBundlePath.
    const std::string& caBundlePath() const { return m_caBundlePath; }

    // Adds a route; allowed at any time, also while requests run. The pattern is a regular
    // expression over the whole path, its groups in req.matches as with httplib. A route added
    // later wins over an earlier one that matches too (so tests can replace ready-made routes).
    // The method "*" takes every method; HEAD requests go to GET routes.
    void route(std::string method, const std::string& pattern, Handler handler);
    void Get(const std::string& pattern, Handler handler) { route("GET", pattern, std::move(handler)); }
    void Post(const std::string& pattern, Handler handler) { route("POST", pattern, std::move(handler)); }

    std::vector<ReceivedRequest> requests() const;
    std::size_t requestCount() const;
    void clearRequests();

    // Requests whose handler is running now, and the most seen at once.
    int inFlight() const;
    int maxInFlight() const;
    // Exchanges whose response has been written out (or whose connection broke while writing).
    std::size_t responsesSent() const;

    // Waits up to `duration`, returning early once the server stops; for handlers that delay.
    void pause(std::chrono::milliseconds duration);

    // Writes `bytes` as they are onto the request's connection, in place of any answer, and
    // closes it: for replies no HTTP server would give (a header block cut short, a giant
    // header line). Call it from a handler.
    static void replyRaw(const httplib::Request& request, std::string_view bytes);

    // A port on 127.0.0.1 where nothing listens (bound and released just now).
    static int closedPort();

private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };

    void addReadyMadeRoutes();
    void dispatch(const httplib::Request& request, httplib::Response& response);

    Options m_options;
    TempDir m_certificateDir;
    std::string m_caBundlePath;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<const Route>> m_routes;
    std::vector<ReceivedRequest> m_requests;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
    std::size_t m_responsesSent = 0;

    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stopping = false;
};

}  // namespace vantor::test
