#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "network/http/HttpRequest.h"
#include "network/http/HttpResult.h"
#include "network/http/HttpTransfer.h"

namespace vantor {

class AppContext;

struct HttpClientCore;

// Runs HTTP(S) requests on one worker thread (libcurl's multi interface) and hands each
// completion to the main thread through the current AppContext's dispatcher.
//
// Behaviour every request gets: redirects are followed (at most 20) and the final response is
// the one reported; gzip/deflate/br bodies are decoded; connections are kept for reuse; one
// cookie store is shared by all requests of the client for its lifetime; TLS certificates and
// host names are verified; the user agent is "Vantor/<version>".
//
// At most maxInFlight requests run at once; the others wait and start in the order started.
// One failure never affects the others. Construct, use and destroy on the main thread; the
// client must not outlive the dispatcher it captured at construction.
class HttpClient final {
public:
    // Takes the result by value so that a large body can be moved on; a callback taking
    // `const HttpResult&` works as well.
    using Completion = std::function<void(HttpResult)>;

    static constexpr std::uint64_t kDefaultMaxBodyBytes = std::uint64_t{256} << 20;
    // What every request carries without being asked: the user agent and the content codings
    // accepted (unless the request names its own), and how many redirects are followed.
    static constexpr const char* kUserAgent = "Vantor/" VANTOR_VERSION;
    static constexpr const char* kAcceptEncoding = "gzip, deflate";
    static constexpr long kMaxRedirects = 20;

    // Whether a header can go out: the name an RFC 9110 token, the value without line breaks
    // or NUL (a header that fails this is left out of the request).
    static bool isValidHeader(std::string_view name, std::string_view value);

    struct Options {
        int maxInFlight = 4;  // at least one
        // A PEM file of certificates to trust instead of the system's (tests trust their own
        // self-signed server this way). Empty: the system's store.
        std::string caBundlePath;
        // A response body kept in memory may not grow past this many bytes, counted after
        // content decoding as they arrive (a compression bomb stops early); past it the request
        // fails. Bodies written to a download file are not limited.
        std::uint64_t maxBodyBytes = kDefaultMaxBodyBytes;
    };

    // Results are handed back through the context's dispatcher; without one, through that of
    // the context installed where the client is made.
    HttpClient();
    explicit HttpClient(Options options);
    HttpClient(AppContext& context, Options options);
    // Cancels every transfer and stops the worker; no callback runs afterwards.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Queues a request. onDone runs exactly once on the main thread, never from inside
    // start(), unless the transfer is cancelled first.
    std::shared_ptr<HttpTransfer> start(HttpRequest request, Completion onDone);
    // Cancels every transfer not yet delivered.
    void cancelAll();
    // Transfers started and neither delivered nor cancelled.
    std::size_t pendingCount() const;

    const Options& options() const { return m_options; }

private:
    Options m_options;
    std::shared_ptr<HttpClientCore> m_core;
    std::thread m_worker;
    std::thread m_finisher;
};

}  // namespace vantor
