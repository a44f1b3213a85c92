// API descriptions (OpenAPI 3.0 and 3.1, Swagger 2.0; JSON or YAML) into one project: an Api for
// every operation, an environment for every server, the security schemes as authentication with
// secret variables, and for every JSON answer of success its Beans, an example result and the
// mapping linking the two.

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "import/Import.h"
#include "import/ImportBuilding.h"
#include "import/SchemaBeans.h"
#include "import/YamlReader.h"
#include "json/JsonWriter.h"
#include "model/Variables.h"

namespace vantor {

namespace {

using importing::ImportedAuth;
using importing::member;
using importing::ProjectBuilder;
using importing::SchemaBeans;
using importing::text;

// Doubles as the filter on a path item's keys: "parameters" or "summary" are not in the list, so
// they are not taken for operations. A path's Apis are added in this order, whatever the order in
// the document.
constexpr std::string_view kMethods[] = {"get", "put", "post", "delete", "options", "head", "patch", "trace"};

// A parameter's value as the parameter lists hold it: scalars as their text, anything else as
// JSON.
std::string valueText(const JsonValue& v)
{
    // A null example gives an empty value, not the word "null". JSON that cannot be written as
    // text below ends up empty too.
    if (v.isNull())
        return {};
    if (v.isObject() || v.isArray())
        return toJsonText(v).value_or(std::string());
    return text(&v);
}

// "{name}" as "${name}".
std::string templateToReferences(std::string_view path)
{
    // With "/users/{id}/posts", open is 7 and close is 10: "/users/" is copied, "${id}" appended,
    // and i moves to 11. The loop then finds no further brace and the tail "/posts" is added after
    // it. An opening brace that is not closed is copied with the tail in the same way.
    std::string out;
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t open = path.find('{', i);
        const std::size_t close = open == std::string_view::npos ? open : path.find('}', open);
        if (close == std::string_view::npos)
            break;
        const std::string_view name = path.substr(open + 1, close - open - 1);
        out.append(path.substr(i, open - i));
        // A name that cannot be a variable keeps its braces. addOperation makes the same test
        // before it defines a path parameter's variable, so the path has no reference to a
        // variable that was refused there.
        if (isValidVariableName(name))
            out.append(importing::reference(name));
        else
            out.append(path.substr(open, close + 1 - open));
        i = close + 1;
    }
    out.append(path.substr(i));
    return out;
}

bool isJsonMediaType(std::string_view type)
{
    // Parameters are cut off first, so "application/json; charset=utf-8" counts as JSON. The
    // suffix test takes in types such as "application/problem+json".
    const std::string_view bare = type.substr(0, type.find(';'));
    return bare == "application/json" || bare.ends_with("+json") || bare == "*/*";
}

// The JSON media type of a content map, if it has one.
const JsonValue* jsonMedia(const JsonValue* content, std::string* type = nullptr)
{
    if (!content || !content->isObject())
        return nullptr;
    // The first match in document order wins. The caller gets the name as written, parameters
    // included, since requestBody sends it as the content type.
    for (const JsonMember& m : content->members()) {
        if (isJsonMediaType(m.name())) {
            if (type)
                *type = std::string(m.name());
            return &m.value;
        }
    }
    return nullptr;
}

std::string reasonPhrase(std::string_view code)
{
    // Callers pass a code with its X's already replaced by zeros. A code not in the table, such as
    // 299, gets "OK", so the status line has a phrase in each case.
    static const std::pair<std::string_view, std::string_view> phrases[] = {
        {"200", "OK"},         {"201", "Created"},
        {"202", "Accepted"},   {"203", "Non-Authoritative Information"},
        {"204", "No Content"}, {"206", "Partial Content"},
    };
    for (const auto& [c, phrase] : phrases)
        if (c == code)
            return std::string(phrase);
    return "OK";
}

// Walks one parsed document and fills one project. The servers come first, then the document's
// security, then the paths; what cannot be represented is noted in m_leftOut instead of stopping
// the import. An object is meant for one run, as run() moves its notes out at the end.
class OpenApiImporter final {
public:
    // The document and the options are kept by reference and must outlive the importer.
    OpenApiImporter(const JsonValue& document, const ImportOptions& options, bool swagger)
        : m_document(document),
          m_options(options),
          m_swagger(swagger),
          m_builder(title(document)),
          m_schemas(document, m_builder, m_leftOut)
    {
    }

    // The order matters. defineEverywhere reaches just the environments that exist at that moment,
    // so servers() must make them before security or path parameters define variables. The
    // document's security is read before the operations, so its schemes are the first to ask for
    // the short secret names.
    ImportOutcome run()
    {
        QEProject& project = m_builder.project();
        if (const JsonValue* info = member(m_document, "info"))
            if (const std::string description = text(*info, "description"); !description.empty())
                project.setComment(description);
        servers();
        if (const JsonValue* security = member(m_document, "security"))
            if (auto auth = authFor(*security, "the document"))
                ProjectBuilder::setAuth(project, *auth);
        if (const JsonValue* paths = member(m_document, "paths"); paths && paths->isObject())
            for (const JsonMember& path : paths->members())
                pathItem(std::string(path.name()), path.value);
        // Without servers, secrets or path variables no environment was made, and front() of an
        // empty list would be undefined.
        if (!project.environments().empty())
            project.selectEnvironment(project.environments().front());
        ImportOutcome outcome;
        outcome.projects.push_back(m_builder.finish());
        outcome.leftOut = std::move(m_leftOut);
        return outcome;
    }

private:
    // Static because it runs in the constructor's initializer list, before the members exist. A
    // missing or empty title gives "API", so the project has a name.
    static std::string title(const JsonValue& document)
    {
        const JsonValue* info = member(document, "info");
        const std::string name = info ? text(*info, "title") : std::string();
        return name.empty() ? std::string("API") : name;
    }

    // Every environment, or a first one named after the project when there is none yet.
    const EnvironmentList& environments()
    {
        // Reached with an empty list when servers() found none: the first variable to be defined
        // then creates the environment that holds it.
        if (m_builder.project().environments().empty())
            m_builder.addEnvironment(m_builder.project().name());
        return m_builder.project().environments();
    }

    // A variable in every environment, once per name.
    void defineEverywhere(const std::string& name, const std::string& value, bool secret)
    {
        // The first value wins. If two operations both have a path parameter "id" with examples 1
        // and 7, the variable holds 1 and the second call changes nothing.
        if (!m_defined.insert(name).second)
            return;
        for (const auto& environment : environments())
            ProjectBuilder::addVariable(*environment, name, value, secret);
    }

    // Gathers the servers of either format into one list, then makes the environments from it.
    // Swagger 2.0 builds the addresses from host, basePath and schemes; OpenAPI 3 lists them with
    // variables of their own.
    void servers()
    {
        struct Server {
            std::string name;
            std::string url;  // with the defaults of its variables filled in
            std::vector<std::pair<std::string, std::string>> variables;
        };
        std::vector<Server> found;
        if (m_swagger) {
            const std::string host = text(m_document, "host");
            const std::string basePath = text(m_document, "basePath");
            std::vector<std::string> schemes;
            if (const JsonValue* s = member(m_document, "schemes"); s && s->isArray())
                for (const JsonValue& scheme : s->elements())
                    if (scheme.isString())
                        schemes.emplace_back(scheme.stringView());
            // One server is made per scheme and named after it, so "http" and "https" give two
            // environments that differ in the start of the address. With no scheme stated, https
            // is assumed.
            if (schemes.empty())
                schemes.emplace_back("https");
            if (!host.empty())
                for (const std::string& scheme : schemes)
                    found.push_back(Server{scheme, scheme + "://" + host + basePath, {}});
            else if (!basePath.empty())
                found.push_back(Server{"default", basePath, {}});
        } else if (const JsonValue* list = member(m_document, "servers"); list && list->isArray()) {
            for (const JsonValue& server : list->elements()) {
                std::string url = text(server, "url");
                if (url.empty())
                    continue;
                Server s;
                if (const JsonValue* variables = member(server, "variables"); variables && variables->isObject()) {
                    for (const JsonMember& v : variables->members()) {
                        // Kept apart from the address as well, so the variable can still be
                        // defined in the environment although its placeholder is replaced here by
                        // the default.
                        const std::string value = text(v.value, "default");
                        s.variables.emplace_back(std::string(v.name()), value);
                        const std::string placeholder = "{" + std::string(v.name()) + "}";
                        for (std::size_t at; (at = url.find(placeholder)) != std::string::npos;)
                            url.replace(at, placeholder.size(), value);
                    }
                }
                // Taken after the placeholders are filled in, so a server without a description is
                // named by its finished address.
                s.name = text(server, "description").empty() ? url : text(server, "description");
                s.url = url;
                found.push_back(std::move(s));
            }
        }
        // Returning here leaves the project without an environment for now; environments() creates
        // one if a secret or a path parameter needs it.
        if (found.empty()) {
            m_leftOut.push_back("The document names no server; set the project's base URL");
            return;
        }
        // The first server listed gives the project's own base URL; the environments made below
        // each hold theirs under kBaseUrlName, which the Apis refer to.
        m_builder.project().setBaseUrl(found.front().url);
        for (const Server& server : found) {
            auto environment = m_builder.addEnvironment(server.name);
            // The base URL with its variables' defaults in place: a value is inserted as it is,
            // never searched for references again.
            ProjectBuilder::addVariable(*environment, VariableScope::kBaseUrlName, server.url, false);
            // A variable whose name a reference cannot hold is skipped; its default is already
            // part of server.url.
            for (const auto& [name, value] : server.variables)
                if (isValidVariableName(name))
                    ProjectBuilder::addVariable(*environment, name, value, false);
        }
    }

    // ---- Security

    // The authentication of the first requirement whose schemes can be represented; "none"
    // for an empty list (an operation open to all).
    std::optional<ImportedAuth> authFor(const JsonValue& requirements, const std::string& owner)
    {
        // No value means that nothing could be read or represented, and the caller then sets no
        // authentication. That differs from the "none" returned below, which is set on the Api or
        // project.
        if (!requirements.isArray())
            return std::nullopt;
        if (requirements.empty())
            return ImportedAuth{"none", {}, {}, {}, {}, {}, {}};
        const JsonValue* schemes = nullptr;
        if (m_swagger) {
            schemes = member(m_document, "securityDefinitions");
        } else if (const JsonValue* components = member(m_document, "components")) {
            schemes = member(*components, "securitySchemes");
        }
        std::vector<std::string> unsupported;
        for (const JsonValue& requirement : requirements.elements()) {
            if (!requirement.isObject())
                continue;
            // An empty requirement among the alternatives allows a request without authentication.
            // The list is tried in order, so this is reached when those before it could not be
            // represented, and one that could be used after it is not looked at.
            if (requirement.empty())
                return ImportedAuth{"none", {}, {}, {}, {}, {}, {}};
            // One scheme of a requirement is what the project can send; the first will do.
            const std::string name(requirement.members().front().name());
            const JsonValue* scheme = schemes ? member(*schemes, name) : nullptr;
            // A scheme may be a reference to another place in the document, so it is followed
            // before its type is read.
            if (scheme)
                scheme = m_schemas.resolve(*scheme);
            if (!scheme) {
                unsupported.push_back("'" + name + "' (not defined)");
                continue;
            }
            if (auto auth = schemeAuth(name, *scheme))
                return auth;
            unsupported.push_back("'" + name + "' (" + text(*scheme, "type") + ")");
        }
        std::string list;
        for (const std::string& u : unsupported)
            list += (list.empty() ? "" : ", ") + u;
        // The owner and the list together form the key, so the same note is made once. The note is
        // written just when no alternative worked; one that failed before a usable one is not
        // mentioned.
        if (!list.empty() && m_notedSecurity.insert(owner + list).second)
            m_leftOut.push_back("Security of " + owner + " by " + list + " is not supported; left out");
        return std::nullopt;
    }

    // The name of the secret variable of a scheme: TOKEN, PASSWORD, API_KEY for the first
    // scheme of a kind, the scheme's own name after that.
    std::string secretVariable(const std::string& scheme, std::string_view base)
    {
        // A scheme used by many operations keeps the variable it got the first time, so its secret
        // has to be filled in once.
        if (auto it = m_secretNames.find(scheme); it != m_secretNames.end())
            return it->second;
        std::string name(base);
        // m_defined also holds the names of path parameters, so one of those can have taken the
        // short name too. A second bearer scheme "partner-key" becomes PARTNER_KEY and, with the
        // base added, PARTNER_KEY_TOKEN.
        if (m_defined.count(name)) {
            name.clear();
            for (char c : scheme)
                name.push_back(std::isalnum(static_cast<unsigned char>(c))
                                   ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                                   : '_');
            // Two schemes can become the same text, as "my-key" and "my.key" both give MY_KEY; the
            // test against m_defined keeps their variables apart.
            name = QEObject::uniqueValue(name + "_" + std::string(base),
                                         [this](const std::string& n) { return m_defined.count(n) > 0; });
        }
        // The value stays empty because the document describes a secret without holding it. The
        // call also enters the name in m_defined, which the uniqueness test above relies on.
        defineEverywhere(name, "", true);
        m_secretNames.emplace(scheme, name);
        return name;
    }

    // OpenAPI 3 writes type "http" with a scheme name, Swagger 2.0 writes "basic" as the type
    // itself; both forms are accepted. No value, for instance for "oauth2", lets authFor try the
    // next alternative.
    std::optional<ImportedAuth> schemeAuth(const std::string& name, const JsonValue& scheme)
    {
        const std::string type = text(scheme, "type");
        ImportedAuth auth;
        if ((type == "http" && text(scheme, "scheme") == "bearer") || type == "bearer") {
            auth.type = "bearer";
            auth.token = importing::reference(secretVariable(name, kTokenVariable));
            return auth;
        }
        if ((type == "http" && text(scheme, "scheme") == "basic") || type == "basic") {
            auth.type = "basic";
            // All basic schemes share this one user name variable, as defineEverywhere ignores the
            // second definition. Their passwords go through secretVariable and stay separate per
            // scheme.
            defineEverywhere("USERNAME", "", false);
            auth.user = importing::reference("USERNAME");
            auth.password = importing::reference(secretVariable(name, kPasswordVariable));
            return auth;
        }
        if (type == "apiKey") {
            const std::string in = text(scheme, "in");
            // Tested before secretVariable is called, so a key sent in a cookie leaves no unused
            // secret variable in the environments.
            if (in != "header" && in != "query")
                return std::nullopt;
            auth.type = "apikey";
            auth.keyName = text(scheme, "name");
            auth.keyPlacement = in;
            auth.keyValue = importing::reference(secretVariable(name, kApiKeyVariable));
            return auth;
        }
        return std::nullopt;
    }

    // ---- Operations

    void pathItem(const std::string& path, const JsonValue& itemValue)
    {
        // A path item can be a reference as well. One that leads nowhere adds no Api.
        const JsonValue* item = m_schemas.resolve(itemValue);
        if (!item || !item->isObject())
            return;
        const JsonValue* shared = member(*item, "parameters");
        for (std::string_view method : kMethods)
            if (const JsonValue* operation = member(*item, method); operation && operation->isObject())
                addOperation(path, method, *operation, shared);
    }

    // The parameters of an operation with those of its path, the operation's winning on the
    // same name and place.
    std::vector<const JsonValue*> parameters(const JsonValue* shared, const JsonValue* own)
    {
        // Shared parameters go in first and an operation's own one replaces its match in place.
        // With "id" and "limit" on the path and "limit" and "sort" on the operation, the result is
        // id, the operation's limit, sort.
        std::vector<const JsonValue*> out;
        auto add = [&](const JsonValue* list) {
            if (!list || !list->isArray())
                return;
            for (const JsonValue& p : list->elements()) {
                const JsonValue* resolved = m_schemas.resolve(p);
                if (!resolved || !resolved->isObject())
                    continue;
                // The place is part of the identity: "id" in the path and "id" in the query are
                // two parameters and both stay.
                auto same = [&](const JsonValue* q) {
                    return text(*q, "name") == text(*resolved, "name") && text(*q, "in") == text(*resolved, "in");
                };
                if (auto it = std::find_if(out.begin(), out.end(), same); it != out.end())
                    *it = resolved;
                else
                    out.push_back(resolved);
            }
        };
        add(shared);
        add(own);
        return out;
    }

    // A parameter's example: its own, else its schema's (made from the schema at worst).
    std::string parameterValue(const JsonValue& parameter)
    {
        if (const JsonValue* example = member(parameter, "example"))
            return valueText(*example);
        if (const JsonValue* schema = member(parameter, "schema"))
            return valueText(m_schemas.example(*schema));
        // Swagger 2.0 puts the default on the parameter itself, outside a schema, so this is
        // reached for its query, header, path and form parameters.
        if (const JsonValue* d = member(parameter, "default"))
            return valueText(*d);
        return {};
    }

    // Makes one Api: name and address first, then the parameters by the place they are sent in,
    // then the body, the authentication and the example answers. The later steps use api->name()
    // in their notes, so the Api must exist before them.
    void addOperation(const std::string& path, std::string_view method, const JsonValue& operation,
                      const JsonValue* shared)
    {
        std::string upper(method);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string operationId = text(operation, "operationId");
        auto api = m_builder.addApi(operationId.empty() ? upper + " " + path : operationId);
        api->assignValue("requestMethod", upper);
        // The server is referred to, not copied, so the value of this variable in the environment
        // decides where the Api is sent. The path is kept apart from it.
        api->setUrl(std::string("${") + VariableScope::kBaseUrlName + "}");
        api->setPath(templateToReferences(path));
        std::string comment = text(operation, "summary");
        if (const std::string description = text(operation, "description"); !description.empty())
            comment += (comment.empty() ? "" : "\n\n") + description;
        if (!comment.empty())
            api->setComment(comment);
        QEParamGroup& group = *api->selectedParamGroup();

        // Swagger 2.0 describes the body as a parameter. It is remembered here and used after the
        // loop, where it takes precedence over a "requestBody".
        const JsonValue* bodyParameter = nullptr;
        for (const JsonValue* p : parameters(shared, member(operation, "parameters"))) {
            const std::string name = text(*p, "name");
            const std::string in = text(*p, "in");
            // The value goes into a variable, not a parameter list, because templateToReferences
            // has turned "{id}" in the path into a reference to it.
            if (in == "path") {
                if (isValidVariableName(name))
                    defineEverywhere(name, parameterValue(*p), false);
            } else if (in == "query") {
                ProjectBuilder::addParam(group, name, parameterValue(*p), false);
            } else if (in == "header") {
                ProjectBuilder::addHeader(*api, name, parameterValue(*p));
            } else if (in == "formData") {
                // "formData" fields go to the POST list. For a file the example text is cleared
                // again below, as it would not be a file's content.
                auto param = ProjectBuilder::addParam(group, name, parameterValue(*p), true);
                if (text(*p, "type") == "file") {
                    param->setParamType("File");
                    param->setParamValue("");
                }
            } else if (in == "body") {
                bodyParameter = p;
            } else {
                // A cookie parameter ends here and reads "is sent in a cookie"; one without "in"
                // reads "is sent in no known place".
                m_leftOut.push_back("Parameter '" + name + "' of '" + api->name() + "' is sent in " +
                                    (in.empty() ? std::string("no known place") : "a " + in) + "; left out");
            }
        }
        if (bodyParameter) {
            if (const JsonValue* schema = member(*bodyParameter, "schema"))
                ProjectBuilder::setRawBody(group, std::string(kJsonContentType),
                                           toPrettyJson(m_schemas.example(*schema)));
        } else if (const JsonValue* body = member(operation, "requestBody")) {
            requestBody(group, *body);
        }

        // Absent and empty differ. Without the key nothing is set on the Api, while an empty list
        // makes authFor return "none", which is set and marks an operation open to all.
        const JsonValue* security = member(operation, "security");
        if (security)
            if (auto auth = authFor(*security, "'" + api->name() + "'"))
                ProjectBuilder::setAuth(*api, *auth);
        // The name is passed as the document gives it, not as api->name(), which may have been
        // altered to be unique; the Beans are named from it.
        responses(*api, member(operation, "responses"), operationId.empty() ? upper + " " + path : operationId);
    }

    // Prefers a JSON type wherever it stands in the content map. Without one, the first type
    // listed decides: form types become POST parameters, anything else a raw body.
    void requestBody(QEParamGroup& group, const JsonValue& bodyValue)
    {
        const JsonValue* body = m_schemas.resolve(bodyValue);
        if (!body)
            return;
        const JsonValue* content = member(*body, "content");
        std::string type;
        if (const JsonValue* media = jsonMedia(content, &type)) {
            ProjectBuilder::setRawBody(group, type == "*/*" ? std::string(kJsonContentType) : type,
                                       toPrettyJson(mediaExample(*media)));
            return;
        }
        if (!content || !content->isObject() || content->empty())
            return;
        const JsonMember& first = content->members().front();
        const std::string_view firstType = first.name();
        if (firstType == "application/x-www-form-urlencoded" || firstType == "multipart/form-data") {
            const JsonValue* schema = member(first.value, "schema");
            if (!schema)
                return;
            const importing::SchemaShape& shape = m_schemas.shape(*schema);
            // One POST parameter per property of the schema, with an example made from that
            // property's own schema.
            for (const auto& [name, propertySchema] : shape.properties) {
                const JsonValue* resolved = m_schemas.resolve(*propertySchema);
                // OpenAPI 3 marks an upload by the format "binary" where Swagger 2.0 has the type
                // "file"; the result is the same kind of parameter with an empty value.
                const bool file = resolved && text(*resolved, "format") == "binary";
                auto param = ProjectBuilder::addParam(
                    group, name, file ? std::string() : valueText(m_schemas.example(*propertySchema)), true);
                if (file)
                    param->setParamType("File");
            }
            return;
        }
        // Another type of text: sent raw, its example when it has one.
        std::string example;
        // An example that is not a string is ignored, because its JSON form would not be text of
        // the stated type. The type is set even when the body stays empty.
        if (const JsonValue* e = member(first.value, "example"); e && e->isString())
            example = std::string(e->stringView());
        ProjectBuilder::setRawBody(group, std::string(firstType), example);
    }

    // The example of a media type: its own, the first of its named examples, else its schema's.
    JsonValue mediaExample(const JsonValue& media)
    {
        // The media type's own example is preferred to one made from the schema, as it shows what
        // the author of the description meant to be sent.
        if (const JsonValue* example = member(media, "example"))
            return *example;
        // A named example without a "value", such as one that only points to an external file, is
        // passed over and the next one tried.
        if (const JsonValue* examples = member(media, "examples"); examples && examples->isObject())
            for (const JsonMember& m : examples->members())
                if (const JsonValue* e = m_schemas.resolve(m.value))
                    if (const JsonValue* value = member(*e, "value"))
                        return *value;
        if (const JsonValue* schema = member(media, "schema"))
            return m_schemas.example(*schema);
        return JsonValue();
    }

    // Turns the documented answers of success into results, and into Beans and a mapping where a
    // schema is given. Error answers and "default" add nothing.
    void responses(QEApi& api, const JsonValue* list, const std::string& operationName)
    {
        if (!list || !list->isObject())
            return;
        std::vector<const JsonMember*> success;
        // Three characters starting with '2' take in "200" as well as the range "2XX", and leave
        // out "404" and "default".
        for (const JsonMember& m : list->members())
            if (m.name().size() == 3 && m.name().front() == '2')
                success.push_back(&m);
        // Ordered by text, so "200" comes before "201" and "2XX" last, since digits sort before
        // letters. Pointers are sorted; the document stays as it is.
        std::stable_sort(success.begin(), success.end(),
                         [](const JsonMember* a, const JsonMember* b) { return a->name() < b->name(); });
        for (const JsonMember* m : success) {
            const JsonValue* response = m_schemas.resolve(m->value);
            if (!response)
                continue;
            const JsonValue* schema = nullptr;
            JsonValue example;
            // Swagger 2.0 has the schema directly on the answer and its examples keyed by media
            // type. OpenAPI 3 has both inside the content map, where mediaExample chooses.
            if (m_swagger) {
                schema = member(*response, "schema");
                const JsonValue* examples = member(*response, "examples");
                const JsonValue* own = examples ? member(*examples, "application/json") : nullptr;
                if (own)
                    example = *own;
                else if (schema)
                    example = m_schemas.example(*schema);
            } else if (const JsonValue* media = jsonMedia(member(*response, "content"))) {
                schema = member(*media, "schema");
                example = mediaExample(*media);
            }
            // An answer without content, typically 204, has neither schema nor example, so there
            // is nothing to store.
            if (!schema && example.isNull())
                continue;
            const std::string code(m->name());
            // Compact, as answers mostly come; the views lay it out.
            std::string body = toJsonText(example).value_or(std::string());
            // The limit applies to the compact text. Going on to the next answer also skips the
            // Beans and the mapping for this one, so no mapping is recorded without its result.
            if (body.size() > m_options.maxBodyBytes) {
                m_leftOut.push_back("The example of answer " + code + " of '" + api.name() +
                                    "' is larger than the limit for a response; left out");
                continue;
            }
            // A status line needs a number, so "2XX" becomes "200" and reads "HTTP/1.1 200 OK".
            // The result itself is still added under the code as documented.
            std::string statusCode = code;
            std::replace(statusCode.begin(), statusCode.end(), 'X', '0');
            std::replace(statusCode.begin(), statusCode.end(), 'x', '0');
            const std::string status = "HTTP/1.1 " + statusCode + " " + reasonPhrase(statusCode);
            ProjectBuilder::addResult(api, code, status, "Content-Type:  application/json\n", body);
            if (schema) {
                // The code is added when there are several answers of success, so 200 and 201 give
                // names ending in Response200 and Response201 while a lone answer ends in
                // Response. Answers skipped above count as well.
                const std::string fallback =
                    importing::className(operationName) + "Response" + (success.size() > 1 ? code : std::string());
                m_schemas.beanFor(*schema, fallback);
                // Gets the same text that was stored as the result, so the mapping is made for
                // exactly that body.
                m_schemas.recordMapping(api, body, *schema);
            }
        }
    }

    const JsonValue& m_document;
    const ImportOptions& m_options;
    bool m_swagger;
    // Declared before m_schemas, as is m_builder: members are constructed in the order of
    // declaration, and the constructor of m_schemas is given both.
    std::vector<std::string> m_leftOut;
    ProjectBuilder m_builder;
    SchemaBeans m_schemas;
    // Names given to defineEverywhere so far, secrets and path parameters alike.
    std::unordered_set<std::string> m_defined;
    // From a security scheme's name to the name of its secret variable.
    std::unordered_map<std::string, std::string> m_secretNames;
    std::unordered_set<std::string> m_notedSecurity;
};

}  // namespace

// Refuses a text that cannot be parsed, is not an object or states another version, before a
// project is begun. After that the import succeeds, and what could not be taken over is listed in
// the outcome.
ImportResult importOpenApi(std::string_view text, const ImportOptions& options)
{
    YamlReadError error;
    auto document = parseJsonOrYaml(text, error);
    if (!document)
        return ImportResult::refused(error.message, error.line);
    if (!document->isObject())
        return ImportResult::refused("The text is no API description: it is not a mapping of keys");
    const JsonValue* openapi = member(*document, "openapi");
    const JsonValue* swagger = member(*document, "swagger");
    if (openapi) {
        // The parameter "text" hides the function of that name here, so the call is qualified.
        // "3.0.3" and "3.1.0" pass the test below, "4.0.0" does not.
        const std::string version = vantor::text(openapi);
        if (!version.starts_with("3."))
            return ImportResult::refused("OpenAPI version '" + version + "' is not supported (3.0 and 3.1 are)");
    } else if (swagger) {
        const std::string version = vantor::text(swagger);
        if (version != "2.0")
            return ImportResult::refused("Swagger version '" + version + "' is not supported (2.0 is)");
    } else {
        return ImportResult::refused("The text is no API description: it has no \"openapi\" or \"swagger\" version");
    }
    // Declared before the importer, whose constructor already makes the project, and destroyed
    // after it, so it covers the whole import.
    importing::UndoPause pause;
    // With both keys present "openapi" decides, so the Swagger flag is simply its absence.
    OpenApiImporter importer(*document, options, !openapi);
    return ImportResult::made(importer.run());
}

}  // namespace vantor
