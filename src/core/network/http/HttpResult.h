#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "network/http/HttpRequest.h"

namespace vantor {

// Why a request produced no usable response.
enum class HttpFailure {
    TimedOut,              // no progress for the request's time-out
    ConnectionFailed,      // no connection, or the connection was lost
    SslFailed,             // TLS handshake failed or the certificate was rejected
    BadUrl,                // an address the client cannot use
    TooManyRedirects,      // a redirect loop
    AuthenticationNeeded,  // 401 with WWW-Authenticate or 407 with Proxy-Authenticate
    MissingFile,           // a form file part names no file, or a directory
    ResponseTooLarge,      // the decoded body passed the client's size limit
    Cancelled,             // never delivered by HttpClient (cancelled transfers get no callback); for layers above
    Other,                 // anything else; the description is curl's text
};

// The fixed description of a failure kind; empty for MissingFile, ResponseTooLarge and Other,
// whose texts depend on the case.
std::string_view httpFailureDescription(HttpFailure failure);

// What a request came to. Either finished (a complete response arrived, whatever its status
// code) or failed. A failed exchange that got as far as a status line keeps it with the status
// code and headers; only a finished one, or one that failed for want of authentication, also
// carries the body.
struct HttpResult {
    std::optional<HttpFailure> failure;  // empty: finished
    std::string errorDescription;        // set when failed

    int statusCode = 0;             // 0 when no status line arrived
    std::string statusLine;         // the final response's first line, e.g. "HTTP/1.1 404 Not Found"
    HttpHeaders headers;            // the final response's header fields in order
    std::string body;               // decoded to UTF-8 from the Content-Type's charset (ISO-8859-1 when none)
    bool bodyIsJson = false;        // the client found the body to be one JSON document, as
                                    // isJsonDocument() reads it; false tells nothing either way
    std::uint64_t rawBodySize = 0;  // body bytes received, after content decoding and before the charset;
                                    // for a download, the bytes written to the file this time
    std::string finalUrl;           // the address that gave the final response, after redirects

    bool finished() const { return !failure.has_value(); }
    bool hasStatusLine() const { return !statusLine.empty(); }
    // The first value of a header of the final response (name compared case-insensitively).
    std::optional<std::string_view> header(std::string_view name) const;
};

}  // namespace vantor
