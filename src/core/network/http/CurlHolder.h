#pragma once

// Internal to the HTTP layer: include from .cpp files only, so curl's headers stay out of the
// public interface.

#include <curl/curl.h>

#include <array>
#include <memory>
#include <string>

#include "network/http/HttpResult.h"

namespace vantor::detail {

// curl_global_init, once per process, before the first handle.
void ensureCurlGlobalInit();

struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlShareDeleter {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlMultiPtr = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlSharePtr = std::unique_ptr<CURLSH, CurlShareDeleter>;
using CurlUrlPtr = std::unique_ptr<CURLU, CurlUrlDeleter>;

// One easy handle together with what it points into: the header list, the MIME body, the
// parsed address and the error buffer. These must live as long as the handle is in use and
// are freed after it.
class CurlEasyHolder final {
public:
    CurlEasyHolder();
    ~CurlEasyHolder();
    CurlEasyHolder(const CurlEasyHolder&) = delete;
    CurlEasyHolder& operator=(const CurlEasyHolder&) = delete;

    CURL* get() const { return m_handle; }

    // Adds "Name: value" (or "Name;" for an empty value, curl's way of sending one).
    void appendHeader(const std::string& name, const std::string& value);
    // Keeps curl from sending a header it would add by itself ("Name:").
    void suppressHeader(const std::string& name);
    // Installs the header list on the handle; call after the last appendHeader().
    void applyHeaders();
    // The MIME body, created on first use and installed with CURLOPT_MIMEPOST.
    curl_mime* mime();
    // Hands the parsed address to the handle (CURLOPT_CURLU) and keeps it alive.
    void setUrl(CurlUrlPtr url);

    // The detailed text of the last failure, or curl's generic one for `code`.
    std::string errorText(CURLcode code) const;

private:
    CURL* m_handle = nullptr;
    curl_slist* m_headers = nullptr;
    curl_mime* m_mime = nullptr;
    CurlUrlPtr m_url;
    std::array<char, CURL_ERROR_SIZE> m_error{};
};

// The failure kind of a curl result code other than CURLE_OK.
HttpFailure failureForCurlCode(CURLcode code);

}  // namespace vantor::detail
