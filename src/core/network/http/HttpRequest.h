#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/SharedText.h"

namespace vantor {

// Header fields in order: (name, value).
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One HTTP request as a plain value: address, method, headers, an optional form body, the
// time-out and an optional download destination. HttpClient::start() takes a copy, so a
// request can be built, stored and started again.
class HttpRequest final {
public:
    enum class Method { Get, Post, Put, Patch, Delete, Head, Options };
    // "GET", "POST", ...
    static std::string_view methodName(Method method);

    // A file part of a multipart form: a file on disk (path set) or raw bytes (data set).
    struct FormFile {
        std::string key;
        std::string path;         // read when the request is sent; empty for raw data
        std::string data;         // raw data parts only
        std::string fileName;     // raw data parts only; file parts use the path's last component
        std::string contentType;  // raw data parts only; empty means guessed from fileName
        bool isRawData = false;
    };

    static constexpr double kDefaultTimeoutSeconds = 30;

    HttpRequest() = default;
    explicit HttpRequest(std::string url, Method method = Method::Get) : m_url(std::move(url)), m_method(method) {}

    const std::string& url() const { return m_url; }
    void setUrl(std::string url) { m_url = std::move(url); }
    Method method() const { return m_method; }
    void setMethod(Method method) { m_method = method; }

    // Sets a header; a value for a name already set (compared case-insensitively) replaces the
    // earlier one in its place.
    void setHeader(std::string name, std::string value);
    const HttpHeaders& headers() const { return m_headers; }
    std::optional<std::string> header(std::string_view name) const;

    // A raw body in place of a form: the bytes, shared rather than copied (a body may be very
    // large; copies of the request share it), and the Content-Type they go out with ("" sends
    // none). Any method but HEAD sends it.
    void setRawBody(SharedText body, std::string contentType);
    bool hasRawBody() const { return m_hasRawBody; }
    const SharedText& rawBody() const { return m_rawBody; }
    const std::string& rawBodyContentType() const { return m_rawBodyContentType; }
    // Whether the form below goes out as the body: always with POST (an empty form too, as ever),
    // with another method (HEAD apart) once it has a value or a file; never beside a raw body.
    bool sendsForm() const;
    // Leaves the form out even with POST: the request carries no body of its own.
    void setNoForm(bool noForm) { m_noForm = noForm; }
    // Whether the request goes with an empty body (Content-Length: 0, no Content-Type): a POST,
    // PUT or PATCH without a form or raw body, as servers expect of these methods.
    bool sendsEmptyBody() const;

    // The form body, sent with POST (see sendsForm). Text values are kept in the order added; file parts
    // (files and raw data) in the order added, after all values. Any file part makes the body
    // multipart/form-data, otherwise it is application/x-www-form-urlencoded.
    void addValue(std::string key, std::string value);
    void addFile(std::string key, std::string path);
    void addData(std::string key, std::string bytes, std::string fileName, std::string contentType);
    const std::vector<std::pair<std::string, std::string>>& formValues() const { return m_values; }
    const std::vector<FormFile>& formFiles() const { return m_files; }
    bool isMultipart() const { return !m_files.empty(); }

    // A request fails with "The request timed out" once it has made no progress for this long
    // (connecting, sending or receiving). Zero or less turns the time-out off.
    double timeoutSeconds() const { return m_timeoutSeconds; }
    void setTimeoutSeconds(double seconds) { m_timeoutSeconds = seconds; }

    // Writes the body of a successful (2xx) response to a file instead of keeping it in the
    // result. With resume, a partial file already there is continued with a range request;
    // a server that answers with the whole body instead overwrites it.
    void setDownloadDestination(std::string path, bool allowResume);
    const std::string& downloadPath() const { return m_downloadPath; }
    bool allowsResume() const { return m_allowResume; }

private:
    std::string m_url;
    Method m_method = Method::Get;
    HttpHeaders m_headers;
    std::vector<std::pair<std::string, std::string>> m_values;
    std::vector<FormFile> m_files;
    SharedText m_rawBody;
    std::string m_rawBodyContentType;
    bool m_hasRawBody = false;
    bool m_noForm = false;
    double m_timeoutSeconds = kDefaultTimeoutSeconds;
    std::string m_downloadPath;
    bool m_allowResume = false;
};

}  // namespace vantor
