#include "network/CurlCommand.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "model/QEApi.h"
#include "network/ApiRequest.h"
#include "network/QENetworkManager.h"
#include "network/http/HttpClient.h"
#include "network/http/HttpFormEncoding.h"
#include "util/Format.h"
#include "util/Variables.h"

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

// A shell word for a text that may hold secret references: the plain parts quoted, each
// reference a double-quoted expansion of its variable, all run together into one word.
std::string shellWord(std::string_view text)
{
    const std::vector<TextPiece> pieces = parseSecretReferences(text);
    if (pieces.size() <= 1 && (pieces.empty() || !pieces.front().isVariable))
        return shellQuote(text);
    // Only a variable's name may stand in an expansion: a value that merely holds the reference
    // markers ("${x:-$(cmd)}" would run cmd) goes out quoted as it is.
    for (const auto& piece : pieces)
        if (piece.isVariable && !isVariableName(piece.text))
            return shellQuote(text);
    std::string word;
    for (const auto& piece : pieces)
        word += piece.isVariable ? "\"${" + piece.text + "}\"" : shellQuote(piece.text);
    return word;
}

std::string curlCommandLines(const HttpRequest& request, const ApiRequest* built)
{
    const HttpRequest::Method method = request.method();
    const bool sendsForm = request.sendsForm();
    const bool sendsRaw = request.hasRawBody() && method != HttpRequest::Method::Head;
    const bool sendsEmpty = request.sendsEmptyBody();
    const bool hasBody = sendsForm || sendsRaw || sendsEmpty;
    std::vector<std::string> lines;
    // Globbing off: brackets and braces in an address are meant as they are. The address comes
    // after --url, so that one starting with "-" is never read as an option; like the client, curl
    // speaks only HTTP and HTTPS, also when redirected.
    lines.push_back("curl --globoff --proto =http,https --proto-redir =http,https --location --max-redirs " +
                    std::to_string(kMaxRedirects));
    // curl makes GET without a body and POST with one by itself; HEAD needs --head, which also
    // tells curl to wait for no body.
    if (method == HttpRequest::Method::Head)
        lines.push_back("--head");
    else if (!(method == HttpRequest::Method::Get && !hasBody) && !(method == HttpRequest::Method::Post && hasBody))
        lines.push_back("-X " + std::string(HttpRequest::methodName(method)));
    lines.push_back("--url " + shellWord(request.url()));
    if (!hasHeader(request, "User-Agent"))
        lines.push_back("--user-agent " + shellQuote(kUserAgent));
    if (built && built->basicAuthUser) {
        std::string password;
        for (const auto& secret : built->secrets)
            password = secret.variable;  // Basic's one secret
        lines.push_back("--user " + shellWord(*built->basicAuthUser + ":" + secretReference(password)));
    }
    bool bodySaysType = false;
    if (sendsForm) {
        const std::string_view type = request.isMultipart() ? kMultipartContentType : kFormUrlEncodedContentType;
        lines.push_back("--header " + shellQuote("Content-Type: " + std::string(type)));
        bodySaysType = true;
    } else if (sendsRaw || sendsEmpty) {
        // Without a type of its own the body goes without one: curl's form type is taken away.
        lines.push_back("--header " + shellQuote("Content-Type:" + (sendsEmpty || request.rawBodyContentType().empty()
                                                                        ? std::string()
                                                                        : " " + request.rawBodyContentType())));
        bodySaysType = sendsRaw && !request.rawBodyContentType().empty();
    }
    for (const auto& [name, value] : request.headers()) {
        if (bodySaysType && sameName(name, "Content-Type"))
            continue;
        lines.push_back("--header " + shellWord(name + ": " + value));
    }
    if (!hasHeader(request, "Accept-Encoding"))
        lines.push_back("--header " + shellQuote("Accept-Encoding: " + std::string(kAcceptEncoding)));
    // The client decodes what the server compresses; so does curl with this.
    lines.push_back("--compressed");
    if (hasBody && !hasHeader(request, "Expect"))
        lines.push_back("--header " + shellQuote("Expect:"));

    if (sendsRaw || sendsEmpty) {
        lines.push_back("--data-raw " + (sendsEmpty ? std::string("''") : shellQuote(request.rawBody().view())));
    } else if (sendsForm && request.isMultipart()) {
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
    } else if (sendsForm) {
        lines.push_back("--data-raw " + shellQuote(formUrlEncodedBody(request.formValues())));
    }

    std::string command;
    // What the command expects in its environment, never the values.
    if (built) {
        std::vector<std::string> named;
        for (const auto& secret : built->secrets) {
            if (std::find(named.begin(), named.end(), secret.variable) != named.end())
                continue;
            named.push_back(secret.variable);
            std::string what = secret.what;
            if (!what.empty() && what[0] >= 'A' && what[0] <= 'Z')
                what[0] = static_cast<char>(what[0] - 'A' + 'a');
            command +=
                format("# Set %@ to %@ first: the command takes it from the environment.\n", secret.variable, what);
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            command += " \\\n  ";
        command += lines[i];
    }
    return command;
}

std::string curlCommand(const HttpRequest& request)
{
    return curlCommandLines(request, nullptr);
}

std::string curlCommand(const ApiRequest& built)
{
    return curlCommandLines(built.request, &built);
}

CurlCommandResult curlCommandFor(const QEApi& api, const Variables* variables)
{
    ApiRequestOptions options;
    options.variables = variables;
    options.secretsAsReferences = true;
    const ApiRequest built = buildApiRequest(api, {}, options);
    CurlCommandResult result;
    if (!built.address)
        result.error = QENetworkManager::kNoAddressDescription;
    else if (built.refusal && !built.bodyDoesNotParse)
        result.error = *built.refusal;  // a body that does not parse is the user's to send as it is
    else
        result.command = curlCommand(built);
    return result;
}

std::optional<std::string> curlCommandForApi(const QEApi& api)
{
    return curlCommandFor(api).command;
}

}  // namespace vantor
