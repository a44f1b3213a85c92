#include "network/CurlCommand.h"

#include <strings.h>

#include <filesystem>
#include <vector>

#include "model/QEApi.h"
#include "network/ApiRequest.h"
#include "network/http/HttpClient.h"
#include "network/http/HttpFormEncoding.h"

namespace vantor {

namespace {

// What the HTTP client adds to every request of a run by itself (HttpClient). curl has other
// defaults, so the command spells these out; the tests compare both on the wire.
constexpr std::string_view kUserAgent = HttpClient::kUserAgent;
constexpr std::string_view kAcceptEncoding = HttpClient::kAcceptEncoding;
constexpr long kMaxRedirects = HttpClient::kMaxRedirects;

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool hasHeader(const HttpRequest& request, std::string_view name)
{
    for (const auto& header : request.headers())
        if (sameName(header.first, name))
            return true;
    return false;
}

bool needsNoQuotes(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("-_./:=@%+,").find(c) != std::string_view::npos;
        if (!plain)
            return false;
    }
    return true;
}

// A word of curl's -F syntax in double quotes: curl reads \" and \\ there as the characters.
std::string formWord(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

std::string shellQuote(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '\0')
            clean += c;
    if (needsNoQuotes(clean))
        return clean;
    // Inside single quotes nothing is special to the shell but the single quote itself, which
    // closes the quotes, is written escaped and opens them again.
    std::string out = "'";
    for (char c : clean) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string curlCommand(const HttpRequest& request)
{
    const bool isPost = request.method() == HttpRequest::Method::Post;
    std::vector<std::string> lines;
    // Globbing off: brackets and braces in an address are meant as they are. The address comes
    // after --url, so that one starting with "-" is never read as an option; like the client, curl
    // speaks only HTTP and HTTPS, also when redirected.
    lines.push_back("curl --globoff --proto =http,https --proto-redir =http,https --location --max-redirs " +
                    std::to_string(kMaxRedirects));
    lines.push_back("--url " + shellQuote(request.url()));
    if (!hasHeader(request, "User-Agent"))
        lines.push_back("--user-agent " + shellQuote(kUserAgent));
    if (isPost) {
        const std::string_view type = request.isMultipart() ? kMultipartContentType : kFormUrlEncodedContentType;
        lines.push_back("--header " + shellQuote("Content-Type: " + std::string(type)));
    }
    for (const auto& [name, value] : request.headers())
        lines.push_back("--header " + shellQuote(name + ": " + value));
    if (!hasHeader(request, "Accept-Encoding"))
        lines.push_back("--header " + shellQuote("Accept-Encoding: " + std::string(kAcceptEncoding)));
    // The client decodes what the server compresses; so does curl with this.
    lines.push_back("--compressed");
    if (isPost && !hasHeader(request, "Expect"))
        lines.push_back("--header " + shellQuote("Expect:"));

    if (isPost && request.isMultipart()) {
        // Values first, then files, each in the order added: the client's order.
        for (const auto& [key, value] : request.formValues())
            lines.push_back("--form-string " + shellQuote(key + "=" + value));
        for (const auto& file : request.formFiles()) {
            if (file.isRawData)
                continue;  // not part of an Api's request (see the header)
            // The same file name and content type the client gives the part.
            const std::string fileName = std::filesystem::path(file.path).filename().string();
            const std::string field = file.key + "=@" + formWord(file.path) + ";filename=" + formWord(fileName) +
                                      ";type=" + std::string(guessContentType(fileName));
            lines.push_back("--form " + shellQuote(field));
        }
    } else if (isPost) {
        lines.push_back("--data-raw " + shellQuote(formUrlEncodedBody(request.formValues())));
    }

    std::string command;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            command += " \\\n  ";
        command += lines[i];
    }
    return command;
}

std::optional<std::string> curlCommandForApi(const QEApi& api)
{
    ApiRequest built = buildApiRequest(api);
    if (!built.address)
        return std::nullopt;
    return curlCommand(built.request);
}

}  // namespace vantor
