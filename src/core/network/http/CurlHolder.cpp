/*
 * Ties a curl easy handle to the memory it only points to, and sorts curl's result codes into the
 * failure kinds of the HTTP layer. Header lines gather in one list that reaches curl when
 * applyHeaders() installs it, while the MIME body and the address are installed as soon as they
 * exist. A failed curl_easy_init() leaves the handle null, so get() has to be checked before
 * anything is configured.
 */
#include "network/http/CurlHolder.h"

#include <mutex>

namespace vantor::detail {

void ensureCurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasyHolder::CurlEasyHolder() : m_handle(curl_easy_init())
{
    if (m_handle)
        curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_error.data());
}

CurlEasyHolder::~CurlEasyHolder()
{
    // The handle first: it refers to everything below.
    if (m_handle)
        curl_easy_cleanup(m_handle);
    // m_url needs no line here: members are destroyed after this body, so the address outlives the
    // handle too.
    if (m_mime)
        curl_mime_free(m_mime);
    if (m_headers)
        curl_slist_free_all(m_headers);
}

void CurlEasyHolder::appendHeader(const std::string& name, const std::string& value)
{
    // "X-Tag" with an empty value becomes "X-Tag;", because curl reads "X-Tag:" as an order to
    // drop the header.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    // A failed append returns null and leaves the old list intact, so m_headers must keep pointing
    // to it.
    if (curl_slist* list = curl_slist_append(m_headers, line.c_str()))
        m_headers = list;
}

void CurlEasyHolder::suppressHeader(const std::string& name)
{
    const std::string line = name + ":";
    if (curl_slist* list = curl_slist_append(m_headers, line.c_str()))
        m_headers = list;
}

void CurlEasyHolder::applyHeaders()
{
    // curl stores this pointer, not a copy. If the list is still empty, curl gets null and would
    // not see a header appended later.
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, m_headers);
}

curl_mime* CurlEasyHolder::mime()
{
    if (!m_mime) {
        m_mime = curl_mime_init(m_handle);
        curl_easy_setopt(m_handle, CURLOPT_MIMEPOST, m_mime);
    }
    return m_mime;
}

void CurlEasyHolder::setUrl(CurlUrlPtr url)
{
    m_url = std::move(url);
    curl_easy_setopt(m_handle, CURLOPT_CURLU, m_url.get());
}

std::string CurlEasyHolder::errorText(CURLcode code) const
{
    // The buffer starts zeroed, so an empty first character means curl wrote no details.
    if (m_error[0] != '\0')
        return std::string(m_error.data());
    return curl_easy_strerror(code);
}

HttpFailure failureForCurlCode(CURLcode code)
{
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::TimedOut;

        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
        case CURLE_QUIC_CONNECT_ERROR:
        case CURLE_PROXY:
            return HttpFailure::ConnectionFailed;

        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return HttpFailure::SslFailed;

        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return HttpFailure::BadUrl;

        case CURLE_TOO_MANY_REDIRECTS:
            return HttpFailure::TooManyRedirects;

        case CURLE_ABORTED_BY_CALLBACK:
            return HttpFailure::Cancelled;

        // Codes such as CURLE_WRITE_ERROR land here; HttpWorker then reports errorText() without a
        // fixed description.
        default:
            return HttpFailure::Other;
    }
}

}  // namespace vantor::detail
