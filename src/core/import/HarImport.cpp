/*
 * Turns the JSON text of a HAR recording into projects: one project for each origin, one Api for
 * each method and address, and one result for each recorded response. importHar parses the text,
 * hands the entries in order to a HarReader and then calls its finish, which has to come last
 * because only there do the built projects move into the outcome. The reader carries its state
 * across entries, so a repeated request finds the Api made earlier and only adds a result to it.
 * What cannot be represented becomes a line in the outcome's leftOut instead of failing the
 * import; the whole text is refused only when it is no HAR or when none of its entries gives an
 * address.
 */
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>
#include <unordered_map>

#include "import/Import.h"
#include "import/ImportSupport.h"
#include "json/JsonReader.h"
#include "json/JsonTextCheck.h"
#include "model/QEParamGroup.h"
#include "network/http/HttpTextDecoding.h"
#include "util/Base64.h"
#include "util/Format.h"

namespace vantor {

namespace {

using namespace importsupport;

// A missing member, a member that is no string and a parent that is no object all give the empty
// view, so callers test for empty alone and need no type checks of their own.
std::string_view textAt(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.isObject() ? object.find(key) : nullptr;
    return value && value->isString() ? value->stringView() : std::string_view();
}

// A number member as a double (HAR writes times in milliseconds, -1 when unknown).
std::optional<double> numberAt(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.isObject() ? object.find(key) : nullptr;
    if (!value || !value->isNumber())
        return std::nullopt;
    // The number is read back from its text. If strtod consumes nothing, end stays at the start of
    // the text and the result is none rather than 0.
    const std::string text = value->numberDisplayText();
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? std::nullopt : std::optional<double>(number);
}

// Null stands for both a missing member and one of another type. An empty array is still returned,
// so a caller that needs elements has to test for that itself.
const JsonValue* arrayAt(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.isObject() ? object.find(key) : nullptr;
    return value && value->isArray() ? value : nullptr;
}

// "2024-05-01T10:20:30.123Z" or with an offset ("+02:00") in seconds since 1970.
std::optional<double> isoTime(std::string_view text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int consumed = 0;
    const std::string copy(text);
    // %n stores how many characters were read but does not count as a conversion, so a full match
    // returns 6, not 7. For "2024-05-01T10:20:30" consumed becomes 19, and the rest starts at the
    // fraction or the zone.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) != 6)
        return std::nullopt;
    std::string_view rest = text.substr(static_cast<std::size_t>(consumed));
    double fraction = 0;
    // Each digit weighs a tenth of the one before: ".123" gives 0.1 + 0.02 + 0.003. The digits are
    // then cut off so that the zone, if there is one, stands at the front of the rest.
    if (rest.starts_with(".")) {
        double scale = 0.1;
        std::size_t k = 1;
        for (; k < rest.size() && rest[k] >= '0' && rest[k] <= '9'; ++k, scale /= 10)
            fraction += (rest[k] - '0') * scale;
        rest.remove_prefix(k);
    }
    long offset = 0;
    // The size test comes before the minutes are taken at position 4, as substr throws when it
    // starts past the end. "+02:00" gives 7200 and "-05:30" gives -19800; "Z" or no zone leaves 0,
    // which means UTC.
    if ((rest.starts_with("+") || rest.starts_with("-")) && rest.size() >= 6) {
        const long h = std::strtol(std::string(rest.substr(1, 2)).c_str(), nullptr, 10);
        const long m = std::strtol(std::string(rest.substr(4, 2)).c_str(), nullptr, 10);
        offset = (h * 3600 + m * 60) * (rest[0] == '-' ? -1 : 1);
    }
    // tm counts years from 1900 and months from 0. timegm reads the fields as UTC whatever zone
    // the machine is set to, and the offset is subtracted because a clock at +02:00 runs ahead:
    // 10:20:30 there is 08:20:30 UTC.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<double>(::timegm(&tm) - offset) + fraction;
}

// Headers a recorded request carries that are the connection's business, not the Api's: the
// client writes its own.
bool isConnectionHeader(std::string_view name)
{
    for (std::string_view skipped : {"Host", "Connection", "Keep-Alive", "Proxy-Connection", "Transfer-Encoding",
                                     "Upgrade", "TE", "Trailer", "Content-Length", "Accept-Encoding"})
        if (sameHeaderName(name, skipped))
            return true;
    return false;
}

// The length is tested first, so a text shorter than the prefix is a plain no; the comparison
// itself is the one used for header names.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && sameHeaderName(text.substr(0, prefix.size()), prefix);
}

// Gathers the entries of one recording. It keeps references to the options and the outcome, so
// both must outlive it; notes go to the outcome at once, projects only in finish.
class HarReader {
public:
    HarReader(const ImportOptions& options, ImportOutcome& outcome) : m_options(options), m_outcome(outcome) {}

    // Reads one entry, with number counted from 1 for the notes. A non-empty url also proves that
    // entry and request are objects, since textAt gives nothing otherwise, and the later find
    // calls rely on that.
    void entry(const JsonValue& entry, std::size_t number)
    {
        const JsonValue* request = entry.isObject() ? entry.find("request") : nullptr;
        const std::string_view url = request ? textAt(*request, "url") : std::string_view();
        if (url.empty()) {
            note(number, "has no request with an address: it is left out.");
            return;
        }
        std::string method(textAt(*request, "method"));
        // The method is part of the key below, so "get" and "GET" have to become the same text or
        // one request would turn into two Apis. Only ASCII letters are changed.
        for (char& c : method)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        if (method.empty())
            method = "GET";
        const SplitAddress address = splitAddress(url);
        if (address.keptEscapes)
            note(number,
                 "has escapes in its address that decode to bytes which are no UTF-8 text: they are kept as "
                 "written, and a run sends them as those characters.");
        // An address that comes back as a whole has no origin here. All such entries share the
        // site of the empty origin and are told apart by their full text in the key.
        const std::string origin = address.whole.empty() ? address.origin : std::string();
        const std::string key = method + " " + (origin.empty() ? address.whole : origin + address.path);
        Made* made = nullptr;
        // Only the first entry with a key fills in the request. A later one with the same method
        // and address leaves headers, body and authentication as they are and adds just its
        // response.
        if (auto it = m_apis.find(key); it != m_apis.end()) {
            made = &it->second;
        } else {
            Site& site = siteFor(origin, address.host);
            made = &m_apis[key];
            made->api = site.builder->addApi(apiNameForPath(address.path, address.host), address);
            made->site = &site;
            requestInto(*made->api, *request, method, site, number);
        }
        // An entry without a response object still leaves its Api behind, only without a result
        // from this entry.
        if (const JsonValue* response = entry.find("response"); response && response->isObject())
            resultInto(*made, entry, *response, number);
    }

    // Call once, after the last entry. Until then a site's variables can still grow, and its
    // project is still in the builder.
    void finish()
    {
        // Results were appended in the order of the entries, so the last one is the latest in the
        // file, and that one is selected.
        for (auto& [key, made] : m_apis)
            if (!made.api->results().empty())
                made.api->setSelectedResult(made.api->results().back());
        for (auto& site : m_sites) {
            // The environment has to be in the project before the builder's finish hands the
            // project over. A site that yields no environment gets none.
            if (auto environment = site.variables.environment(m_outcome.leftOut)) {
                site.builder->project().appendEnvironment(environment);
                site.builder->project().selectEnvironment(environment);
            }
            m_outcome.projects.push_back(site.builder->finish());
        }
        if (m_cookies > 0)
            m_outcome.leftOut.push_back(
                format("%ld requests carried cookies of the recorded session: they are left out.",
                       static_cast<long>(m_cookies)));
    }

private:
    // One project under construction, together with the variables that its requests' tokens and
    // passwords are put into.
    struct Site {
        std::unique_ptr<ProjectBuilder> builder;
        ImportedVariables variables;
    };
    // An Api already made, kept so that later entries can add results to it. The result names are
    // claimed per Api, so each Api numbers its own.
    struct Made {
        std::shared_ptr<QEApi> api;
        Site* site = nullptr;
        UniqueNames resultNames;
    };

    void note(std::size_t number, std::string_view text)
    {
        m_outcome.leftOut.push_back(format("Entry %ld %@", static_cast<long>(number), text));
    }

    // Finds the site of an origin or starts one. The first entry of an origin decides the
    // project's name; an empty host gives "Imported".
    Site& siteFor(const std::string& origin, const std::string& host)
    {
        auto it = m_siteByOrigin.find(origin);
        if (it != m_siteByOrigin.end())
            return m_sites[it->second];
        // The index is taken before the push, when size() is still the position the new site will
        // get: 0 for the first one.
        m_siteByOrigin.emplace(origin, m_sites.size());
        // Different origins can have the same host, for example with another port, so the name is
        // claimed instead of used directly.
        const std::string name = m_projectNames.claim(host.empty() ? std::string("Imported") : host);
        m_sites.push_back({std::make_unique<ProjectBuilder>(name, origin), ImportedVariables()});
        return m_sites.back();
    }

    // Fills a new Api from its first recorded request: headers and authentication first, then the
    // body into the selected group. Each kind of body returns as soon as it is handled, and raw
    // text is the last resort.
    void requestInto(QEApi& api, const JsonValue& request, const std::string& method, Site& site, std::size_t number)
    {
        api.assignValue("requestMethod", method);
        QEParamGroup& group = *api.selectedParamGroup();
        if (const JsonValue* headers = arrayAt(request, "headers")) {
            for (const JsonValue& header : headers->elements()) {
                const std::string name(textAt(header, "name"));
                const std::string value(textAt(header, "value"));
                // Names that start with a colon are the pseudo-headers of HTTP/2, such as
                // ":method", and cannot be sent as ordinary headers.
                if (name.empty() || name.starts_with(":") || isConnectionHeader(name))
                    continue;
                if (sameHeaderName(name, "Cookie")) {
                    // Cookies are counted rather than noted one by one, so that finish can tell of
                    // them in a single line.
                    ++m_cookies;
                    continue;
                }
                if (sameHeaderName(name, "Content-Type") && request.find("postData"))
                    continue;  // the body says it
                // The scheme is taken only while the Api still inherits its authentication, so a
                // second Authorization header does not replace the first; it ends in the note
                // below. The 7 is the length of "Bearer ".
                if (sameHeaderName(name, "Authorization") && startsWithNoCase(value, "Bearer ") &&
                    api.auth().kind() == AuthKind::Inherit) {
                    api.assignValue("authType", "bearer");
                    api.assignValue("authToken", site.variables.secret(value.substr(7), kTokenVariable));
                    continue;
                }
                if (sameHeaderName(name, "Authorization") && startsWithNoCase(value, "Basic ") &&
                    api.auth().kind() == AuthKind::Inherit) {
                    // Credentials that are not base64, or have no colon once decoded, fall through
                    // to the note below and are not kept.
                    if (auto decoded = base64Decode(value.substr(6));
                        decoded && decoded->find(':') != std::string::npos) {
                        // The first colon divides the two, as a password may contain colons
                        // itself: "user:a:b" gives the user "user" and the password "a:b".
                        const std::size_t colon = decoded->find(':');
                        api.assignValue("authType", "basic");
                        api.assignValue("authUser", decoded->substr(0, colon));
                        api.assignValue("authPassword",
                                        site.variables.secret(decoded->substr(colon + 1), kPasswordVariable));
                        continue;
                    }
                }
                if (sameHeaderName(name, "Authorization")) {
                    // A credential of another kind would stand in the file in the clear.
                    note(number, "has an authorization the Api cannot keep as a secret: it is left out.");
                    continue;
                }
                addHeader(api, name, value);
            }
        }
        const JsonValue* postData = request.find("postData");
        if (!postData || !postData->isObject())
            return;
        const std::string mimeType(textAt(*postData, "mimeType"));
        const std::string_view text = textAt(*postData, "text");
        const JsonValue* params = arrayAt(*postData, "params");
        const bool isForm = startsWithNoCase(mimeType, "application/x-www-form-urlencoded");
        const bool isMultipart = startsWithNoCase(mimeType, "multipart/form-data");
        // The parsed params win over the text when there are any. An empty list counts as none, so
        // a form can still be read from its text.
        if ((isForm || isMultipart) && params && !params->empty()) {
            UniqueNames names;
            for (const JsonValue& param : params->elements()) {
                const std::string name(textAt(param, "name"));
                const std::string_view fileName = textAt(param, "fileName");
                if (!fileName.empty()) {
                    auto file = QEParam::makeUnnamed(true);
                    // The display name is made unique within the group, while the key keeps the
                    // recorded name, so repeated fields are still sent under the same key. A
                    // nameless part shows as "Param" and keeps its empty key.
                    file->setName(names.claim(name.empty() ? std::string("Param") : name));
                    file->setParamKey(name);
                    file->setParamType("File");
                    file->setFilename(std::string(fileName));
                    file->setParamValue("");
                    file->setParentGroup(&group);
                    group.appendParam(file, true);
                    note(number, format("sent the file %@: the part names it, choose the file to send.", fileName));
                } else {
                    addParam(group, name, std::string(textAt(param, "value")), true, names);
                }
            }
            return;
        }
        // If the text does not split into pairs, nothing is lost: it goes on to the raw body below
        // with its form content type.
        if (isForm) {
            if (auto pairs = formPairs(text); pairs && !pairs->empty()) {
                UniqueNames names;
                for (const auto& [key, value] : *pairs)
                    addParam(group, key, value, true, names);
                return;
            }
        }
        if (isMultipart) {
            note(number, "has a multipart body without its parts: the body is left out.");
            return;
        }
        // An empty body is dropped except for POST, which keeps an empty raw body together with
        // its content type.
        if (text.empty() && method != "POST")
            return;
        group.assignValue("bodyKind", "raw");
        group.assignValue("bodyContentType", mimeType);
        group.setBodyText(SharedText(std::string(text)));
    }

    // Appends one recorded response to the Api as if it were a run. It works for a new Api and a
    // known one alike, and a missing part of the response leaves out only that part.
    void resultInto(Made& made, const JsonValue& entry, const JsonValue& response, std::size_t number)
    {
        QEApi& api = *made.api;
        auto result = std::make_shared<QEApiResult>();
        result->setName(made.resultNames.claim("Result"));
        // Read before the append at the end, so the count of results so far is this one's index,
        // starting at 0.
        result->setRowIndex(static_cast<std::int64_t>(api.results().size()));
        if (const auto started = isoTime(textAt(entry, "startedDateTime")))
            result->start(*started);
        else
            result->start(0);
        // HAR gives milliseconds and the result keeps seconds: 250 becomes "0.250" and "0.250s".
        // The -1 for unknown is passed over, which leaves both values unset.
        if (const auto time = numberAt(entry, "time"); time && *time >= 0) {
            result->assignValue("processTime", format("%.3lf", *time / 1000));
            result->assignValue("processString", format("%.3lfs", *time / 1000));
        }
        result->setGroupName(api.selectedParamGroup()->name());
        const auto status = numberAt(response, "status");
        // A status of 0 stands for a request that got no answer, so no status line is made up for
        // it.
        if (status && *status > 0) {
            std::string version(textAt(response, "httpVersion"));
            // Recorders may write a protocol name such as "h2" here, which would not begin a
            // status line. With status 200 and text "OK" that becomes "HTTP/1.1 200 OK", while
            // "HTTP/2.0" is kept.
            if (version.empty() || !startsWithNoCase(version, "HTTP/"))
                version = "HTTP/1.1";
            std::string line = format("%@ %ld", version, static_cast<long>(*status));
            if (const std::string_view statusText = textAt(response, "statusText"); !statusText.empty())
                line += " " + std::string(statusText);
            result->setResponseStatus(std::move(line));
        }
        std::string headerText;
        if (const JsonValue* headers = arrayAt(response, "headers"))
            for (const JsonValue& header : headers->elements())
                headerText += format("%@:  %@\n", textAt(header, "name"), textAt(header, "value"));
        result->setResponseHeaders(std::move(headerText));
        if (const JsonValue* content = response.find("content"); content && content->isObject()) {
            const std::string_view text = textAt(*content, "text");
            const bool base64 = textAt(*content, "encoding") == "base64";
            // The decoded size is worked out from the length, so a body over the limit is never
            // decoded: 8 characters count as 6 bytes. Padding is counted too, so the figure can be
            // up to 2 bytes high. A body of exactly the limit is kept.
            const std::size_t size = base64 ? text.size() / 4 * 3 : text.size();
            if (size > m_options.maxBodyBytes) {
                note(number, format("has a response body of %ld bytes, over the limit of %ld: it is left out.",
                                    static_cast<long>(size), static_cast<long>(m_options.maxBodyBytes)));
            } else if (base64) {
                // Read into UTF-8 by the body's charset, as a run reads what comes back.
                if (auto decoded = base64Decode(text))
                    result->setResponseJsonString(
                        decodeTextToUtf8(std::move(*decoded), bodyCharsetOfContentType(textAt(*content, "mimeType"))));
                else
                    note(number, "has a response body that is not base64 as it says: it is left out.");
            } else if (!text.empty()) {
                result->setResponseJsonString(std::string(text));
            }
        }
        api.appendResult(std::move(result));
    }

    const ImportOptions& m_options;
    ImportOutcome& m_outcome;
    // A deque because push_back leaves references to its elements valid; entry and Made hold on to
    // a Site while more are added. In a vector they would dangle after it grows.
    std::deque<Site> m_sites;
    // Holds positions in m_sites, which stay right because sites are only ever added at the end.
    std::unordered_map<std::string, std::size_t> m_siteByOrigin;
    // Keyed by method, a space and the address. The nodes of a map do not move, so a Made stays in
    // place as others are added.
    std::map<std::string, Made> m_apis;
    UniqueNames m_projectNames;
    std::size_t m_cookies = 0;
};

}  // namespace

// A recording with an empty entries array is accepted and gives an outcome without projects; one
// that has entries but yields no project is refused.
ImportResult importHar(std::string_view text, const ImportOptions& options)
{
    std::string error;
    const std::optional<JsonValue> json = parseJson(text, &error);
    if (!json) {
        // The parser only says that it failed, so a second check looks for the line and column. If
        // that finds nothing wrong, the parser's own message is used.
        if (const auto where = checkJsonText(text))
            return ImportResult::refused(
                format("The HAR file is not JSON: column %ld: %@", static_cast<long>(where->column), where->message),
                where->line);
        return ImportResult::refused("The HAR file could not be read: " + error);
    }
    const JsonValue* log = json->isObject() ? json->find("log") : nullptr;
    const JsonValue* entries = log && log->isObject() ? log->find("entries") : nullptr;
    if (!entries || !entries->isArray())
        return ImportResult::refused("The text is no HAR file: it has no \"log\" with \"entries\".");
    ImportOutcome outcome;
    HarReader reader(options, outcome);
    std::size_t number = 0;
    for (const JsonValue& entry : entries->elements())
        reader.entry(entry, ++number);
    reader.finish();
    if (outcome.projects.empty() && number > 0)
        return ImportResult::refused("No entry of the HAR file has a request with an address.");
    return ImportResult::made(std::move(outcome));
}

}  // namespace vantor
