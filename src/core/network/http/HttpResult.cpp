/*
 * Gives a failure kind its fixed text and finds response headers by name. Both return views
 * instead of copies: the texts are literals that last for the whole run, while a header value
 * lives in the result it was read from.
 */
#include "network/http/HttpResult.h"

#include <strings.h>

namespace vantor {

std::string_view httpFailureDescription(HttpFailure failure)
{
    switch (failure) {
        case HttpFailure::TimedOut:
            return "The request timed out";
        case HttpFailure::ConnectionFailed:
            return "A connection failure occurred";
        case HttpFailure::SslFailed:
            return "A connection failure occurred: SSL problem (Possible causes may include a bad/expired/self-signed "
                   "certificate, clock set to wrong date)";
        case HttpFailure::BadUrl:
            return "Unable to create request (bad url?)";
        case HttpFailure::TooManyRedirects:
            return "The request failed because it redirected too many times";
        case HttpFailure::AuthenticationNeeded:
            return "Authentication needed";
        case HttpFailure::Cancelled:
            return "The request was cancelled";
        case HttpFailure::MissingFile:
        case HttpFailure::ResponseTooLarge:
        case HttpFailure::Other:
            // With no default label, a compiler can warn when a kind added later is not handled.
            break;
    }
    return {};
}

std::optional<std::string_view> HttpResult::header(std::string_view name) const
{
    // Bound by reference, as a copied pair would leave the returned view dangling. The view holds
    // only while the result lives and its headers are unchanged.
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0)
            return std::string_view(value);
    }
    return std::nullopt;
}

}  // namespace vantor
