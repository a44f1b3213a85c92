/*
 * Stores what makes up a request and works out which kind of body it goes out with. The setters
 * only keep what they are given: no file is opened here, so a path is not checked when it is
 * added. A raw body takes precedence over form values, and sendsForm() and sendsEmptyBody() are
 * never both true.
 */
#include "network/http/HttpRequest.h"

#include <strings.h>

namespace vantor {

namespace {

// The sizes are compared first because strncasecmp looks at no more than a.size() characters:
// without that, "Accept" would match "Accept-Encoding".
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string_view HttpRequest::methodName(Method method)
{
    switch (method) {
        case Method::Get:
            return "GET";
        case Method::Post:
            return "POST";
        case Method::Put:
            return "PUT";
        case Method::Patch:
            return "PATCH";
        case Method::Delete:
            return "DELETE";
        case Method::Head:
            return "HEAD";
        case Method::Options:
            return "OPTIONS";
    }
    return "GET";
}

void HttpRequest::setRawBody(SharedText body, std::string contentType)
{
    m_rawBody = std::move(body);
    m_rawBodyContentType = std::move(contentType);
    // A flag of its own, so an empty raw body still counts as one and keeps the form out.
    m_hasRawBody = true;
}

bool HttpRequest::sendsForm() const
{
    if (m_hasRawBody || m_noForm || m_method == Method::Head)
        return false;
    // An empty POST gives true and an empty PUT false; a PUT with one value gives true.
    return m_method == Method::Post || !m_values.empty() || !m_files.empty();
}

bool HttpRequest::sendsEmptyBody() const
{
    // Without a raw body, a POST passes this test only after setNoForm(true), since sendsForm()
    // claims it otherwise.
    return !m_hasRawBody && !sendsForm() &&
           (m_method == Method::Post || m_method == Method::Put || m_method == Method::Patch);
}

void HttpRequest::setHeader(std::string name, std::string value)
{
    for (auto& header : m_headers) {
        if (sameName(header.first, name)) {
            // The name is replaced too, so the latest spelling is kept while the position stays.
            header.first = std::move(name);
            header.second = std::move(value);
            return;
        }
    }
    m_headers.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> HttpRequest::header(std::string_view name) const
{
    for (const auto& header : m_headers) {
        if (sameName(header.first, name))
            return header.second;
    }
    return std::nullopt;
}

void HttpRequest::addValue(std::string key, std::string value)
{
    m_values.emplace_back(std::move(key), std::move(value));
}

void HttpRequest::addFile(std::string key, std::string path)
{
    FormFile file;
    file.key = std::move(key);
    file.path = std::move(path);
    m_files.push_back(std::move(file));
}

void HttpRequest::addData(std::string key, std::string bytes, std::string fileName, std::string contentType)
{
    FormFile file;
    file.key = std::move(key);
    file.data = std::move(bytes);
    file.fileName = std::move(fileName);
    file.contentType = std::move(contentType);
    file.isRawData = true;
    m_files.push_back(std::move(file));
}

void HttpRequest::setDownloadDestination(std::string path, bool allowResume)
{
    m_downloadPath = std::move(path);
    m_allowResume = allowResume;
}

}  // namespace vantor
