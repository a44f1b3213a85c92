/*
 * Decides which format a text is in, runs the importer for it and, when asked, smart-maps what
 * came out. importText is the entry point: a format given by the caller wins, otherwise the
 * content is tested, first for a curl command, then for JSON, then for YAML. Nothing is kept
 * between calls, and the importers get the original text and not the result of the detection. A
 * text that no test recognizes ends as a refusal with a message, placed at a line where the JSON
 * check can give one.
 */
#include "import/Import.h"

#include <array>

#include "import/ImportSmart.h"
#include "json/JsonReader.h"
#include "json/JsonTextCheck.h"
#include "util/Format.h"

namespace vantor {

namespace {

// Serves the lookups in both directions, so a name must stand for one format only. A format
// missing here would get an empty name and could not be found by name.
constexpr std::array<std::pair<ImportFormat, std::string_view>, 4> kFormatNames{{
    {ImportFormat::Curl, "curl"},
    {ImportFormat::Har, "har"},
    {ImportFormat::Postman, "postman"},
    {ImportFormat::OpenApi, "openapi"},
}};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view skipBlanks(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return text.substr(at);
}

// A command line for curl: the word curl, then a blank or the end; comment lines before it (the
// cURL copy names the variables it takes so) are passed over.
bool isCurlCommand(std::string_view text)
{
    // Each round drops blanks and then one comment up to its newline, which the next round drops
    // as a blank. "# token" followed by a line "curl -v" therefore counts as a command, while a
    // text of comments alone runs empty and does not.
    for (;;) {
        text = skipBlanks(text);
        if (text.empty() || text[0] != '#')
            break;
        const std::size_t end = text.find('\n');
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    // What follows the word is tested so that "curly" is not taken for curl. A backslash is
    // allowed because it can continue the command on the next line.
    return text.size() >= 4 && text.substr(0, 4) == "curl" && (text.size() == 4 || isBlank(text[4]) || text[4] == '\\');
}

// A YAML document with "openapi:" or "swagger:" at the start of a line, before any indentation.
bool isYamlApiDescription(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // The last line may have no newline; it is then taken to the end of the text, and the loop
        // stops after it.
        const std::string_view line =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // The quoted keys catch YAML that quotes them, and also JSON that failed to parse but has
        // such a key at the start of a line.
        if (line.starts_with("openapi:") || line.starts_with("swagger:") || line.starts_with("\"openapi\":") ||
            line.starts_with("\"swagger\":"))
            return true;
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return false;
}

}  // namespace

std::string_view importFormatName(ImportFormat format)
{
    for (const auto& [f, name] : kFormatNames)
        if (f == format)
            return name;
    return {};
}

std::optional<ImportFormat> importFormatFromName(std::string_view name)
{
    for (const auto& [f, formatName] : kFormatNames)
        if (formatName == name)
            return f;
    return std::nullopt;
}

std::optional<ImportFormat> detectImportFormat(std::string_view text)
{
    if (isCurlCommand(text))
        return ImportFormat::Curl;
    const std::string_view start = skipBlanks(text);
    if (start.starts_with("{")) {
        // A text that starts with a brace but does not parse is not given up here: YAML may start
        // so too, and the line test below still gets its turn.
        if (const std::optional<JsonValue> json = parseJson(text); json && json->isObject()) {
            if (const JsonValue* log = json->find("log"); log && log->isObject() && log->contains("entries"))
                return ImportFormat::Har;
            if (json->contains("info") && json->contains("item"))
                return ImportFormat::Postman;
            if (json->contains("openapi") || json->contains("swagger"))
                return ImportFormat::OpenApi;
            // JSON that parsed as an object has been judged by its members, so the YAML test is
            // not tried on it.
            return std::nullopt;
        }
    }
    if (isYamlApiDescription(text))
        return ImportFormat::OpenApi;
    return std::nullopt;
}

std::string ImportError::describe(std::string_view sourceName) const
{
    if (sourceName.empty())
        return line > 0 ? format("line %ld: %@", static_cast<long>(line), message) : message;
    if (line > 0)
        return format("%@:%ld: %@", sourceName, static_cast<long>(line), message);
    return format("%@: %@", sourceName, message);
}

ImportResult importText(std::string_view text, std::optional<ImportFormat> given, const ImportOptions& options)
{
    // A given format is not checked against the text; a mismatch is left to that importer to
    // refuse.
    const std::optional<ImportFormat> chosen = given ? given : detectImportFormat(text);
    // Reached only when nothing was detected. Valid JSON of an unknown shape passes the check and
    // gets the general message below.
    if (!chosen && (skipBlanks(text).starts_with("{") || skipBlanks(text).starts_with("["))) {
        // Meant as JSON: where it goes wrong says more than that it is no known format.
        if (const auto error = checkJsonText(text))
            return ImportResult::refused(
                format("The text is not JSON: column %ld: %@", static_cast<long>(error->column), error->message),
                error->line);
    }
    if (!chosen)
        return ImportResult::refused(
            "The text is none of the formats that can be imported: a curl command, a HAR file, a collection "
            "(v2.0 or v2.1) or an API description (OpenAPI 3 or Swagger 2, JSON or YAML).");
    ImportResult result;
    switch (*chosen) {
        case ImportFormat::Curl:
            result = importCurl(text, options);
            break;
        case ImportFormat::Har:
            result = importHar(text, options);
            break;
        case ImportFormat::Postman:
            result = importPostman(text, options);
            break;
        case ImportFormat::OpenApi:
            result = importOpenApi(text, options);
            break;
    }
    // The outcome exists only when the import succeeded, so ok() has to be tested before it is
    // reached into. The mapping changes the projects in place.
    if (result.ok() && options.smart)
        smartMapImportedProjects(result.outcome->projects);
    return result;
}

}  // namespace vantor
