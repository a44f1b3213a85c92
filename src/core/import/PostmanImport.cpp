// Collections of requests (format 2.0 and 2.1) into one project each: folders become name
// prefixes ("Users/Get user"), since a project keeps its Apis in one folder; the collection's
// and the folders' variables become an environment; saved example responses become results.

#include <cctype>

#include "import/Import.h"
#include "import/ImportBuilding.h"
#include "import/ImportSupport.h"
#include "import/YamlReader.h"
#include "model/Variables.h"
#include "util/Hex.h"
#include "util/Variables.h"

namespace vantor {

namespace {

using importing::bracesToReferences;
using importing::ImportedAuth;
using importing::member;
using importing::ProjectBuilder;
using importing::text;

// A description: a text, or {"content": text, "type": ...}.
std::string descriptionOf(const JsonValue& owner)
{
    const JsonValue* d = member(owner, "description");
    return d && d->isObject() ? text(*d, "content") : text(d);
}

// A missing entry or one that is not a boolean, such as the text "true", counts as enabled.
bool disabled(const JsonValue& entry)
{
    const JsonValue* d = member(entry, "disabled");
    return d && d->isBool() && d->boolValue();
}

// Used when a raw body comes without a Content-Type header. Plain text is the answer for "text"
// and for a language not known here.
std::string contentTypeForLanguage(std::string_view language)
{
    if (language == "json")
        return std::string(kJsonContentType);
    if (language == "xml")
        return std::string(kXmlContentType);
    if (language == "html")
        return "text/html";
    if (language == "javascript")
        return "application/javascript";
    return std::string(kPlainTextContentType);
}

// Walks the collection's tree and flattens it into one project. The folders survive as name
// prefixes, as an inherited authentication handed down the recursion, and as variables in the one
// environment they share.
class PostmanImporter final {
public:
    // Needs a collection whose "info" is there, since the pointer is used unchecked; importPostman
    // tests that first. Collection and options are kept by reference and must outlive the
    // importer.
    PostmanImporter(const JsonValue& collection, const ImportOptions& options)
        : m_collection(collection), m_options(options), m_builder(text(*member(collection, "info"), "name"))
    {
    }

    ImportOutcome run()
    {
        const JsonValue& info = *member(m_collection, "info");
        if (const std::string description = descriptionOf(info); !description.empty())
            m_builder.project().setComment(description);
        // The collection's variables go in before anything else, so the authentication, the
        // folders and the requests find them, and on a clash of names with a folder the
        // collection's value is the one kept.
        addVariables(member(m_collection, "variable"), "collection");
        noteScripts(m_collection, "the collection");
        if (const JsonValue* auth = member(m_collection, "auth"))
            if (auto a = readAuth(*auth, "the collection"))
                ProjectBuilder::setAuth(m_builder.project(), *a);
        // No authentication is handed down at the top: the collection's own was set on the project
        // above and is not repeated on the Apis.
        items(*member(m_collection, "item"), "", std::nullopt);
        // Stays null when the collection needed no variable and held no secret; the project then
        // has no environment to select.
        if (m_environment)
            m_builder.project().selectEnvironment(m_environment);
        ImportOutcome outcome;
        outcome.projects.push_back(m_builder.finish());
        outcome.leftOut = std::move(m_leftOut);
        return outcome;
    }

private:
    // Creates the environment at the first call, even one that just looks for a name, so callers
    // ask for it when they have a variable to handle.
    QEEnvironment& environment()
    {
        if (!m_environment)
            m_environment = m_builder.addEnvironment(m_builder.project().name());
        return *m_environment;
    }

    // Scripts run before or after a request elsewhere; here requests run as they are.
    void noteScripts(const JsonValue& owner, const std::string& name)
    {
        if (const JsonValue* events = member(owner, "event"); events && events->isArray() && !events->empty())
            m_leftOut.push_back("Scripts of " + name + " are not run here; left out");
    }

    void addVariables(const JsonValue* variables, std::string_view where)
    {
        if (!variables || !variables->isArray())
            return;
        for (const JsonValue& v : variables->elements()) {
            // Some variables carry their name as "id" instead of "key"; "key" wins when both are
            // there.
            const std::string name = text(v, "key").empty() ? text(v, "id") : text(v, "key");
            if (disabled(v) || name.empty())
                continue;
            if (!isValidVariableName(name)) {
                m_leftOut.push_back("Variable '" + name + "' of the " + std::string(where) +
                                    " has a name ${...} cannot hold; left out");
                continue;
            }
            // Expanded before it is stored and before the comparison below, so two values that are
            // written differently but come out the same are not reported as a clash.
            const std::string value = expanded(bracesToReferences(text(v, "value")));
            const bool secret = text(v, "type") == "secret";
            // The first definition stays. With "host" as a in the collection and b in a folder,
            // requests of that folder get a as well, and the note tells the user.
            if (auto existing = environment().variableNamed(name)) {
                if (existing->value() != value)
                    m_leftOut.push_back("Variable '" + name + "' of the " + std::string(where) +
                                        " has another value than before; the first one is kept");
                continue;
            }
            ProjectBuilder::addVariable(environment(), name, value, secret);
        }
    }

    // A variable's value with the references to variables defined before it filled in: a value
    // is inserted as it is when a request is sent, never searched for references again.
    std::string expanded(const std::string& value)
    {
        // Returning early also spares the call to environment(), which would create one.
        if (value.find("${") == std::string::npos)
            return value;
        std::string out;
        std::size_t i = 0;
        // With "${base}/v1" and base set to x, open is 0 and close is 6, the name is the 4
        // characters from 2, x is appended and i becomes 7. The tail "/v1" follows after the loop,
        // giving "x/v1". Inserted text is not searched again, so a value that contains a reference
        // cannot cause a loop.
        while (i < value.size()) {
            const std::size_t open = value.find("${", i);
            const std::size_t close = open == std::string::npos ? open : value.find('}', open);
            if (close == std::string::npos)
                break;
            out.append(value, i, open - i);
            auto variable = environment().variableNamed(std::string_view(value).substr(open + 2, close - open - 2));
            // A secret's value is not copied into a variable that may be an open one; its
            // reference stays as written, as does one to a name not defined yet.
            if (variable && !variable->isSecret())
                out.append(variable->value());
            else
                out.append(value, open, close + 1 - open);
            i = close + 1;
        }
        out.append(value, i);
        return out;
    }

    // A secret as a reference: "{{x}}" is ${x}; any other value goes into a secret variable of
    // the environment, named from `base`, which the reference then names.
    std::string secretReference(const std::string& value, const std::string& base)
    {
        std::string converted = bracesToReferences(value);
        // A lone reference already names a variable, so no new one is made. A text with more
        // around it, such as "abc{{x}}", is stored as a whole.
        if (isVariableReference(converted))
            return converted;
        QEEnvironment& env = environment();
        // A candidate is taken only if a variable of that name holds another value. The same token
        // met in two requests therefore leads to one name, while a second, different token gets a
        // name of its own.
        const std::string name = QEObject::uniqueValue(base, [&](const std::string& candidate) {
            auto existing = env.variableNamed(candidate);
            return existing && existing->value() != converted;
        });
        ProjectBuilder::addVariable(env, name, converted, true);
        return importing::reference(name);
    }

    // The settings of an authentication entry: 2.1 lists them as {key, value} pairs, 2.0 as
    // one object.
    static std::string authSetting(const JsonValue& settings, std::string_view key)
    {
        // In the list form the entry is searched by its "key", so [{"key": "token", "value": "t"}]
        // and {"token": "t"} both give t for "token". A key that is not listed gives an empty
        // text.
        if (settings.isArray()) {
            for (const JsonValue& pair : settings.elements())
                if (text(pair, "key") == key)
                    return text(pair, "value");
            return {};
        }
        return text(settings, key);
    }

    // No value means the kind is not supported, and a note is left. "noauth" is a real answer,
    // "none", which replaces an inherited authentication instead of falling back to it.
    std::optional<ImportedAuth> readAuth(const JsonValue& auth, const std::string& owner)
    {
        const std::string type = text(auth, "type");
        ImportedAuth out;
        if (type == "noauth") {
            out.type = "none";
            return out;
        }
        // The settings stand under a key with the name of the type, as in {"type": "bearer",
        // "bearer": ...}.
        const JsonValue* settings = member(auth, type);
        const JsonValue empty;
        const JsonValue& s = settings ? *settings : empty;
        if (type == "bearer") {
            out.type = "bearer";
            out.token = secretReference(authSetting(s, "token"), std::string(kTokenVariable));
        } else if (type == "basic") {
            out.type = "basic";
            // The user name is no secret and stays readable, with its references converted; the
            // password goes through secretReference.
            out.user = bracesToReferences(authSetting(s, "username"));
            out.password = secretReference(authSetting(s, "password"), std::string(kPasswordVariable));
        } else if (type == "apikey") {
            out.type = "apikey";
            out.keyName = bracesToReferences(authSetting(s, "key"));
            // Anything but "query", a missing setting included, means the header.
            out.keyPlacement = authSetting(s, "in") == "query" ? "query" : "header";
            out.keyValue = secretReference(authSetting(s, "value"), std::string(kApiKeyVariable));
        } else {
            m_leftOut.push_back("Authentication '" + type + "' of " + owner + " is not supported; left out");
            return std::nullopt;
        }
        return out;
    }

    // Goes through folders depth first. The prefix grows with each level, so "Get user" in "Users"
    // in "Admin" becomes "Admin/Users/Get user".
    void items(const JsonValue& list, const std::string& prefix, const std::optional<ImportedAuth>& inherited)
    {
        if (!list.isArray())
            return;
        for (const JsonValue& item : list.elements()) {
            if (!item.isObject())
                continue;
            const std::string name = text(item, "name");
            noteScripts(item, "'" + prefix + name + "'");
            // The key "item" is what marks a folder. An entry with neither "item" nor "request"
            // adds no Api.
            if (const JsonValue* children = member(item, "item")) {
                // Added before the children are visited, so path variables in their addresses do
                // not take these names first.
                addVariables(member(item, "variable"), "folder '" + name + "'");
                // Starts as the outer folder's authentication and is replaced just when this
                // folder's own could be read, so an unsupported kind leaves the outer one in
                // force. "noauth" counts as read and stops the inheritance below this folder.
                std::optional<ImportedAuth> auth = inherited;
                if (const JsonValue* a = member(item, "auth"))
                    if (auto read = readAuth(*a, "folder '" + name + "'"))
                        auth = read;
                items(*children, prefix + (name.empty() ? std::string("Folder") : name) + "/", auth);
            } else if (const JsonValue* request = member(item, "request")) {
                addRequest(prefix + name, *request, member(item, "response"), inherited);
            }
        }
    }

    // The address without its query into the Api's url; the query into the GET parameters.
    void address(QEApi& api, QEParamGroup& group, const JsonValue* url)
    {
        std::string raw;
        const JsonValue* query = nullptr;
        if (url && url->isObject()) {
            // The raw text is preferred; the address is put together from its parts when that is
            // missing.
            raw = text(*url, "raw");
            query = member(*url, "query");
            if (raw.empty()) {
                raw = text(*url, "protocol");
                if (!raw.empty())
                    raw += "://";
                // Parts come as one text or as a list. A host of "api" and "test" joins to
                // "api.test", a path of "users" and ":id" to "users/:id". An element that is an
                // object gives its "value".
                auto joined = [](const JsonValue* parts, char sep) {
                    if (!parts)
                        return std::string();
                    if (!parts->isArray())
                        return text(parts);
                    std::string out;
                    for (const JsonValue& p : parts->elements()) {
                        if (!out.empty())
                            out.push_back(sep);
                        out += p.isObject() ? text(p, "value") : text(&p);
                    }
                    return out;
                };
                raw += joined(member(*url, "host"), '.');
                if (const std::string path = joined(member(*url, "path"), '/'); !path.empty())
                    raw += "/" + path;
            }
            // Path variables (":id") stand as ${id}, their values in the environment.
            if (const JsonValue* variables = member(*url, "variable"); variables && variables->isArray())
                for (const JsonValue& v : variables->elements())
                    if (const std::string key = text(v, "key"); isValidVariableName(key))
                        if (!environment().variableNamed(key))
                            ProjectBuilder::addVariable(environment(), key,
                                                        expanded(bracesToReferences(text(v, "value"))), false);
        } else {
            raw = text(url);
        }
        // Split at the first "?", so later ones belong to the query. Without one, substr with npos
        // takes the whole text as the base.
        const std::size_t q = raw.find('?');
        std::string base = raw.substr(0, q);
        std::string ownQuery = q == std::string::npos ? std::string() : raw.substr(q + 1);
        // ":name" path segments.
        std::string withVariables;
        for (std::size_t i = 0; i < base.size(); ++i) {
            if (base[i] == ':' && i > 0 && base[i - 1] == '/') {
                std::size_t end = i + 1;
                while (end < base.size() && base[end] != '/')
                    ++end;
                const std::string name = base.substr(i + 1, end - i - 1);
                if (isValidVariableName(name)) {
                    withVariables += importing::reference(name);
                    // In "/users/:id/posts" the colon is at 7 and end is 10, so "id" is taken and
                    // i set to 9. The loop's own step then goes on at the slash, which is copied
                    // as usual.
                    i = end - 1;
                    continue;
                }
            }
            withVariables.push_back(base[i]);
        }
        // Done after the ":name" segments, so both ways of writing a variable end up as the same
        // kind of reference. The url holds the whole address, hence the empty path.
        api.setUrl(bracesToReferences(withVariables));
        api.setPath("");
        // The list of parameters knows which ones are disabled, so it is used in place of the
        // query in the raw text. An empty list adds none.
        if (query && query->isArray()) {
            for (const JsonValue& p : query->elements())
                if (!disabled(p) && p.isObject())
                    ProjectBuilder::addParam(group, bracesToReferences(text(p, "key")),
                                             bracesToReferences(text(p, "value")), false);
        } else if (!ownQuery.empty()) {
            // The bound is inclusive so that the last piece is handled like the others: its end is
            // the size, and start then becomes size + 1, which ends the loop. In "a=1&&b" the
            // empty piece is skipped and b gets an empty value.
            std::size_t start = 0;
            while (start <= ownQuery.size()) {
                std::size_t end = ownQuery.find('&', start);
                if (end == std::string::npos)
                    end = ownQuery.size();
                const std::string_view pair = std::string_view(ownQuery).substr(start, end - start);
                if (!pair.empty()) {
                    // The first "=" separates, so "q=a=b" gives the key q and the value "a=b".
                    // Decoding comes before the conversion of braces, so a variable whose braces
                    // were escaped in the address is recognised too.
                    const std::size_t eq = pair.find('=');
                    ProjectBuilder::addParam(
                        group, bracesToReferences(importsupport::percentDecode(pair.substr(0, eq), true)),
                        eq == std::string_view::npos
                            ? std::string()
                            : bracesToReferences(importsupport::percentDecode(pair.substr(eq + 1), true)),
                        false);
                }
                start = end + 1;
            }
        }
    }

    // Adds the headers and hands the Content-Type back to the caller, which needs it to choose the
    // type of a raw body. The parameter is left as it was when there is no such header.
    void headers(QEApi& api, const JsonValue* list, std::string& contentType)
    {
        if (!list)
            return;
        auto add = [&](std::string key, std::string value) {
            if (key.empty())
                return;
            std::string lower = key;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Header names are compared without case; the Api still gets the name as written. If
            // the header is repeated, the last value is the one handed back.
            if (lower == "content-type")
                contentType = value;
            ProjectBuilder::addHeader(api, bracesToReferences(key), bracesToReferences(value));
        };
        if (list->isString()) {
            // 2.0 also allows the headers as one text of "Name: value" lines.
            std::string_view rest = list->stringView();
            while (!rest.empty()) {
                const std::size_t nl = rest.find('\n');
                std::string_view line = rest.substr(0, nl);
                rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
                // The first colon separates, so the line "Host: a:80" gives the value "a:80". A
                // line without a colon is skipped.
                const std::size_t colon = line.find(':');
                if (colon == std::string_view::npos)
                    continue;
                std::string_view value = line.substr(colon + 1);
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                    value.remove_prefix(1);
                // Lines may end in "\r\n": the split at "\n" leaves the "\r" at the end of the
                // value, and it must not be sent.
                while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
                    value.remove_suffix(1);
                add(std::string(line.substr(0, colon)), std::string(value));
            }
            return;
        }
        if (list->isArray())
            for (const JsonValue& h : list->elements())
                if (h.isObject() && !disabled(h))
                    add(text(h, "key"), text(h, "value"));
    }

    // Needs the content type found by headers(), so it runs after it. "raw" becomes a text body,
    // both form kinds become POST parameters, and other kinds are noted and left out.
    void body(const std::string& apiName, QEParamGroup& group, const JsonValue& body, const std::string& contentType)
    {
        const std::string mode = text(body, "mode");
        if (mode.empty())
            return;
        if (mode == "raw") {
            // A Content-Type header decides. Without one the editor's language does, and without
            // that the body is plain text.
            std::string type = contentType;
            if (type.empty()) {
                const JsonValue* options = member(body, "options");
                const JsonValue* raw = options ? member(*options, "raw") : nullptr;
                type = contentTypeForLanguage(raw ? text(*raw, "language") : std::string("text"));
            }
            ProjectBuilder::setRawBody(group, type, bracesToReferences(text(body, "raw")));
        } else if (mode == "urlencoded" || mode == "formdata") {
            // The fields stand under a key with the same name as the mode, so one lookup serves
            // both kinds of form.
            const JsonValue* fields = member(body, mode);
            if (!fields || !fields->isArray())
                return;
            for (const JsonValue& f : fields->elements()) {
                if (!f.isObject() || disabled(f))
                    continue;
                const std::string key = bracesToReferences(text(f, "key"));
                if (text(f, "type") == "file") {
                    const JsonValue* src = member(f, "src");
                    // "src" is one path or a list of them; of a list the first is taken, as the
                    // parameter holds one file name.
                    std::string path = src && src->isArray() && !src->empty() ? text(&(*src)[0]) : text(src);
                    auto param = ProjectBuilder::addParam(group, key, "", true);
                    param->setParamType("File");
                    param->setFilename(path);
                    // The path is kept on the parameter but belongs to another machine, so the
                    // note tells the user to choose the file again.
                    m_leftOut.push_back("File part '" + key + "' of '" + apiName + "' names a file of the machine " +
                                        "it was made on (" + (path.empty() ? std::string("none") : path) +
                                        "); choose the file again");
                } else {
                    auto param = ProjectBuilder::addParam(group, key, bracesToReferences(text(f, "value")), true);
                    if (const std::string type = text(f, "contentType"); !type.empty())
                        param->setContentType(type);
                }
            }
        } else {
            m_leftOut.push_back("Body of kind '" + mode + "' of '" + apiName + "' is not supported; left out");
        }
    }

    // Turns the saved examples into results. The status line is built from what is there: code 200
    // and status OK give "HTTP/1.1 200 OK", and a part that is missing leaves no extra space.
    void responses(QEApi& api, const JsonValue* list)
    {
        if (!list || !list->isArray())
            return;
        for (const JsonValue& r : list->elements()) {
            if (!r.isObject())
                continue;
            std::string body = text(r, "body");
            // Just this example is dropped; the request and its other examples are still imported.
            if (body.size() > m_options.maxBodyBytes) {
                m_leftOut.push_back("Example '" + text(r, "name") + "' of '" + api.name() +
                                    "' is larger than the limit for a response; left out");
                continue;
            }
            std::string status = "HTTP/1.1";
            if (const std::string code = text(r, "code"); !code.empty())
                status += " " + code;
            if (const std::string reason = text(r, "status"); !reason.empty())
                status += " " + reason;
            std::string headerText;
            if (const JsonValue* hs = member(r, "header"); hs && hs->isArray())
                for (const JsonValue& h : hs->elements())
                    if (h.isObject())
                        headerText += text(h, "key") + ":  " + text(h, "value") + "\n";
            // An example without a name is called "Example". The body is moved into the result, so
            // it must not be read after this call.
            ProjectBuilder::addResult(api, text(r, "name").empty() ? "Example" : text(r, "name"), status, headerText,
                                      std::move(body));
        }
    }

    void addRequest(const std::string& name, const JsonValue& request, const JsonValue* examples,
                    const std::optional<ImportedAuth>& inherited)
    {
        auto api = m_builder.addApi(name);
        QEParamGroup& group = *api->selectedParamGroup();
        if (request.isString()) {
            // 2.0 allows a request to be only its address.
            address(*api, group, &request);
            // An address alone says nothing of a method, so GET is set.
            api->assignValue("requestMethod", "GET");
            return;
        }
        std::string method = text(request, "method");
        for (char& c : method)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Methods are stored in upper case, and a request that names none is a GET.
        api->assignValue("requestMethod", method.empty() ? std::string("GET") : method);
        if (const std::string description = descriptionOf(request); !description.empty())
            api->setComment(description);
        address(*api, group, member(request, "url"));
        // Filled by headers() and read by body(), so the headers must come first.
        std::string contentType;
        headers(*api, member(request, "header"), contentType);
        if (const JsonValue* b = member(request, "body"))
            body(api->name(), group, *b, contentType);
        // An entry of its own ends the inheritance, even one that could not be read: the folder's
        // authentication is then not used and the note from readAuth tells why.
        if (const JsonValue* auth = member(request, "auth")) {
            if (auto a = readAuth(*auth, "'" + api->name() + "'"))
                ProjectBuilder::setAuth(*api, *a);
        } else if (inherited) {
            ProjectBuilder::setAuth(*api, *inherited);
        }
        responses(*api, examples);
    }

    const JsonValue& m_collection;
    const ImportOptions& m_options;
    ProjectBuilder m_builder;
    // Null until environment() is first called; all variables of the collection, its folders and
    // its requests go into this one.
    std::shared_ptr<QEEnvironment> m_environment;
    std::vector<std::string> m_leftOut;
};

}  // namespace

// Refuses a text that cannot be parsed or lacks the two keys. Once past that, parts that cannot be
// taken over are listed in the outcome instead of failing the import.
ImportResult importPostman(std::string_view text, const ImportOptions& options)
{
    YamlReadError error;
    auto document = parseJsonOrYaml(text, error);
    if (!document)
        return ImportResult::refused(error.message, error.line);
    const JsonValue* info = member(*document, "info");
    const JsonValue* items = member(*document, "item");
    // These tests are what lets the importer use "info" and "item" without checking the pointers
    // again.
    if (!info || !info->isObject() || !items || !items->isArray())
        return ImportResult::refused("The text is no collection of requests: it has no \"info\" and \"item\"");
    // Must stand before the importer, whose constructor already begins the project; it ends after
    // the importer is gone.
    importing::UndoPause pause;
    PostmanImporter importer(*document, options);
    return ImportResult::made(importer.run());
}

}  // namespace vantor
