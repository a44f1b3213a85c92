/*
 * Builds the HTTP request for an Api: address, method, body, authentication and headers, with
 * variables filled in. buildApiRequest drives it, and its helpers write into one ApiRequest, which
 * gathers the request itself, a refusal, notes, left-out headers and the secret texts to mask. A
 * failure sets the refusal and building mostly goes on, so a caller has to look at the refusal
 * before sending. In the mode that keeps secrets as references, marked variable names stand where
 * the values would, and parseSecretReferences finds them again. The address has to be set before
 * the authentication, and the authentication before the Api's own headers.
 */
#include "network/ApiRequest.h"

#include <strings.h>

#include <algorithm>
#include <functional>

#include "json/JsonTextCheck.h"
#include "model/QEApi.h"
#include "model/QEEnvironment.h"
#include "model/QEProject.h"
#include "model/QEVariable.h"
#include "model/Variables.h"
#include "network/http/HttpClient.h"
#include "network/http/HttpFormEncoding.h"
#include "runtime/AppContext.h"
#include "util/Base64.h"
#include "util/Format.h"
#include "util/UrlAddress.h"

namespace vantor {

namespace {

// These two characters frame a variable's name in a text; secretReference writes them and
// parseSecretReferences splits at them, so both must use the same pair.
constexpr char kReferenceOpen = '\x01';
constexpr char kReferenceClose = '\x02';

using Fill = std::function<std::string(std::string_view)>;

void addParam(HttpRequest& request, const QEParam& param, const Fill& fill)
{
    // Only the key of a file parameter is filled; its file name is passed on as stored.
    if (param.paramType() == "File")
        request.addFile(fill(param.paramKey()), param.filename());
    else
        request.addValue(fill(param.paramKey()), fill(param.paramValue()));
}

// Fills the variables ${NAME} stands for into the request's texts: the values given to the run
// (the command line's) first, then the project's selected environment, then PROJECT_BASEURL as
// the project's base URL. A reference that cannot be filled refuses the request, so nothing goes
// out with a literal "${...}". The values of secret variables are noted for masking, or, in a
// text that is shown or handed on, stand as references to their variables.
class VariableFill {
public:
    VariableFill(ApiRequest& out, const QEApi& api, const Variables& given, bool asReferences)
        : m_out(out), m_asReferences(asReferences)
    {
        const QEProject* project = api.project();
        // The scope keeps the first definition of a name, so the given values have to be added
        // before the environment's to win over them.
        for (const auto& [name, value] : given)
            m_scope.define(name, value);
        if (project && project->selectedEnvironment()) {
            // A secret whose value is not at hand here (the command line reads no keyring) is
            // not defined: its use refuses the request rather than send it empty. A text that
            // is shown or handed on names it all the same.
            const QEEnvironment& environment = *project->selectedEnvironment();
            for (const auto& variable : environment.variables())
                if (!variable->isSecret() || !variable->value().empty() || asReferences)
                    m_scope.define(variable->name(), variable->value(), variable->isSecret());
            m_scope.setEnvironmentName(environment.name());
        }
        m_scope.define(VariableScope::kBaseUrlName, project ? project->baseUrl() : std::string());
        // Done once all definitions are in, so that none is missed. The replaced values no longer
        // count as secret, so in this mode a substitution reports no secret ranges and the
        // references are found by their markers instead.
        if (asReferences)
            m_scope = m_scope.withSecretsReplaced([](const std::string& name) { return secretReference(name); });
    }

    std::string operator()(std::string_view text)
    {
        if (text.find("${") == std::string_view::npos)
            return std::string(text);
        SubstitutionResult r = substituteVariables(text, m_scope);
        if (!r.ok()) {
            // The first failure is the one reported. The text goes back unfilled so that the rest
            // of the request can still be built, while the refusal marks it as not to be sent.
            if (!m_out.refusal)
                m_out.refusal = r.errorText();
            return std::string(text);
        }
        for (const auto& range : r.secretRanges) {
            std::string value = r.text.substr(range.offset, range.length);
            if (value.empty())
                continue;
            // The value may show up in a URL as well as in a header or body, so both its escaped
            // and its plain form are noted. The escaped one comes first because the second push
            // moves the value away.
            m_out.secretTexts.push_back(urladdress::escapeQueryPart(value));
            m_out.secretTexts.push_back(std::move(value));
        }
        if (m_asReferences) {
            // A variable used in several texts is listed once; its name is the key for that check.
            for (const auto& piece : parseSecretReferences(r.text))
                if (piece.isVariable && std::none_of(m_out.secrets.begin(), m_out.secrets.end(),
                                                     [&](const SecretUse& u) { return u.variable == piece.text; }))
                    m_out.secrets.push_back({piece.text, format("The variable %@", piece.text)});
        }
        // The text is a member of a local, which a plain return would copy, so it is moved
        // explicitly.
        return std::move(r.text);
    }

    // Where the names are looked up (with secrets as references in a text that is shown).
    const VariableScope& scope() const { return m_scope; }

private:
    ApiRequest& m_out;
    bool m_asReferences;
    VariableScope m_scope;
};

bool sameName(std::string_view a, std::string_view b)
{
    // HTTP header names ignore case, so "content-type" equals "Content-Type". The sizes are
    // compared first because the views need not end in a null character and strncasecmp must stay
    // within both.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

HttpRequest::Method httpMethod(RequestMethod method)
{
    // Automatic and Unknown have no case here; buildApiRequest turns them into Post or Get before
    // it calls this.
    switch (method) {
        case RequestMethod::Post:
            return HttpRequest::Method::Post;
        case RequestMethod::Put:
            return HttpRequest::Method::Put;
        case RequestMethod::Patch:
            return HttpRequest::Method::Patch;
        case RequestMethod::Delete:
            return HttpRequest::Method::Delete;
        case RequestMethod::Head:
            return HttpRequest::Method::Head;
        case RequestMethod::Options:
            return HttpRequest::Method::Options;
        default:
            return HttpRequest::Method::Get;
    }
}

// The secrets of one authentication, resolved for the request or standing as references.
class AuthBuilder {
public:
    // The request, the authentication and the scope are held by reference and must outlive the
    // builder.
    AuthBuilder(ApiRequest& out, const RequestAuth& auth, const VariableScope& scope, bool asReferences)
        : m_out(out), m_auth(auth), m_scope(scope), m_asReferences(asReferences)
    {
    }

    // A plain text of the authentication (a user or key name): its references filled in.
    std::optional<std::string> plain(const std::string& text, std::string_view what)
    {
        SubstitutionResult s = substituteVariables(text, m_scope);
        if (!s.ok()) {
            // Only the first problem is passed on, since a refusal carries one message.
            refuse(what, s.problems.front());
            return std::nullopt;
        }
        noteSecrets(s);
        return std::move(s.text);
    }

    // A secret: its value or reference, else the reference to its default variable; filled in,
    // or a reference to its variable.
    std::optional<std::string> secret(std::string_view key, std::string_view defaultVariable, std::string_view what)
    {
        // Without a stored secret the text becomes a reference to the default variable, so both
        // cases take the same path below.
        const std::string text = m_auth.secret(key).value_or("${" + std::string(defaultVariable) + "}");
        std::string variable;
        // A text that is not just one reference, such as a value typed in directly, is listed
        // under the default variable's name, so the value itself does not appear there.
        if (!isVariableReference(text, &variable))
            variable = std::string(defaultVariable);
        // Pushed before anything can fail: addAuth reads out.secrets.back() for its description
        // even when this method returns nothing.
        m_out.secrets.push_back({variable, std::string(what)});
        // Returned without a look in the scope, so a variable that has no value here does not
        // refuse a request that is only shown or handed on.
        if (m_asReferences)
            return secretReference(variable);
        SubstitutionResult s = substituteVariables(text, m_scope);
        if (!s.ok()) {
            refuse(what, s.problems.front());
            return std::nullopt;
        }
        if (s.text.empty()) {
            m_out.refusal = format("The request has no value for %@.", what);
            return std::nullopt;
        }
        // The whole filled text is noted, not only the ranges of secret variables, so a secret
        // typed in directly is masked too.
        m_out.secretTexts.push_back(s.text);
        return std::move(s.text);
    }

private:
    void refuse(std::string_view what, const VariableProblem& problem)
    {
        // An earlier refusal stays, so the user sees the first cause and not one that follows from
        // it.
        if (m_out.refusal)
            return;
        m_out.refusal = problem.kind == VariableProblem::Kind::Undefined
                            ? format("%@ refers to the variable %@, which has no value.", what, problem.name)
                            : format("%@: %@", what, problem.message);
    }
    // The values of secret variables in a filled text are hidden wherever the request is shown.
    void noteSecrets(const SubstitutionResult& s)
    {
        for (const auto& range : s.secretRanges)
            if (range.length > 0)
                m_out.secretTexts.push_back(s.text.substr(range.offset, range.length));
    }

    ApiRequest& m_out;
    const RequestAuth& m_auth;
    const VariableScope& m_scope;
    bool m_asReferences;
};

// Adds the authentication's header or query parameter; the header name it set, if any.
std::optional<std::string> addAuth(ApiRequest& out, const QEApi& api, const VariableScope& scope, bool asReferences)
{
    // Inheritance goes one step, from the Api to its project. Without a project, or when the
    // project itself says Inherit, the result is no authentication.
    const RequestAuth* auth = &api.auth();
    AuthKind kind = auth->kind();
    std::string owner = "The Api's";
    if (kind == AuthKind::Inherit) {
        auth = api.project() ? &api.project()->auth() : nullptr;
        kind = auth ? auth->kind() : AuthKind::None;
        if (kind == AuthKind::Inherit)
            kind = AuthKind::None;
        owner = "The project's";
    }
    if (kind == AuthKind::None)
        return std::nullopt;
    if (kind == AuthKind::Unknown) {
        out.refusal = format("%@ authentication \"%@\" is not one this version knows.", owner, auth->type());
        return std::nullopt;
    }
    AuthBuilder b(out, *auth, scope, asReferences);
    HttpRequest& request = out.request;
    if (kind == AuthKind::Bearer) {
        auto token = b.secret("authToken", kTokenVariable, "The bearer token");
        // Set before the token is checked, so that a refused request can still say which
        // authentication it was meant to have.
        out.authDescription = format("Bearer token (%@)", out.secrets.back().variable);
        if (!token)
            return std::nullopt;
        request.setHeader("Authorization", "Bearer " + *token);
        return "Authorization";
    }
    if (kind == AuthKind::Basic) {
        // Both parts are resolved before either is tested, so the password's entry in out.secrets
        // exists for the description even if the user name failed.
        auto user = b.plain(auth->user(), "The user name");
        auto password = b.secret("authPassword", kPasswordVariable, "The password");
        out.authDescription = format("Basic, user %@, password (%@)", auth->user(), out.secrets.back().variable);
        if (!user || !password)
            return std::nullopt;
        // Base64 would bury the password's marker, so no header is made here: the user name is
        // handed over separately and the password's variable is already in out.secrets.
        if (asReferences) {
            out.basicAuthUser = *user;
            return std::nullopt;
        }
        const std::string value = "Basic " + base64Encode(*user + ":" + *password);
        // The encoded pair can be turned back into the password, so it is masked as well. The
        // offset 6 skips "Basic ": for user "u" and password "p" the text noted is "dTpw".
        out.secretTexts.push_back(value.substr(6));
        request.setHeader("Authorization", value);
        return "Authorization";
    }
    // An API key, as a header or as a query parameter.
    auto name = b.plain(auth->keyName(), "The API key's name");
    auto value = b.secret("authKeyValue", kApiKeyVariable, "The API key");
    out.authDescription = format("API key %@ in the %@ (%@)", auth->keyName(), auth->keyInQuery() ? "query" : "header",
                                 out.secrets.back().variable);
    if (!name || !value)
        return std::nullopt;
    // Tested after filling, because a name made of references can come out empty even though the
    // stored one is not.
    if (name->empty()) {
        out.refusal = "The API key has no name.";
        return std::nullopt;
    }
    if (auth->keyInQuery()) {
        std::string url = request.url();
        // A reference goes in unescaped, since escaping would change its markers and
        // parseSecretReferences would no longer find it.
        const std::string escaped = asReferences ? *value : urladdress::escapeQueryPart(*value);
        url.append(urladdress::querySeparator(url))
            .append(urladdress::escapeQueryPart(*name))
            .append("=")
            .append(escaped);
        out.authQuery = std::make_pair(*name, *value);
        request.setUrl(std::move(url));
        // The plain value was noted by secret(); the escaped form is added only when it differs,
        // as "a&b" does.
        if (!asReferences && escaped != *value)
            out.secretTexts.push_back(escaped);
        return std::nullopt;
    }
    // With references the value at hand is a marked name and not what will be sent, so a harmless
    // "x" takes its place and in effect only the key's name is judged.
    if (!HttpClient::isValidHeader(*name, asReferences ? std::string("x") : *value)) {
        out.refusal = "The API key's name or value cannot stand in a header.";
        return std::nullopt;
    }
    request.setHeader(*name, *value);
    return *name;
}

}  // namespace

std::string secretReference(std::string_view variable)
{
    return kReferenceOpen + std::string(variable) + kReferenceClose;
}

std::vector<TextPiece> parseSecretReferences(std::string_view text)
{
    std::vector<TextPiece> pieces;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find(kReferenceOpen, pos);
        // When no opening marker is left, npos is carried over, so one test covers both a missing
        // opening and a missing closing marker. The rest is then plain text, including an opening
        // marker that is never closed.
        const std::size_t close = open == std::string_view::npos ? open : text.find(kReferenceClose, open);
        if (close == std::string_view::npos) {
            pieces.push_back({std::string(text.substr(pos)), false});
            break;
        }
        // Empty plain pieces are left out: "a", a marked T and "b" give three pieces, while a
        // marked T alone gives one.
        if (open > pos)
            pieces.push_back({std::string(text.substr(pos, open - pos)), false});
        pieces.push_back({std::string(text.substr(open + 1, close - open - 1)), true});
        pos = close + 1;
    }
    return pieces;
}

std::string maskSecrets(std::string text, const std::vector<std::string>& secretTexts)
{
    for (const auto& secret : secretTexts) {
        // An empty text is found at every position, so replacing it would insert masks without
        // end.
        if (secret.empty())
            continue;
        // The search resumes behind the inserted mask, which is 12 bytes long (four bullets of
        // three bytes). Resuming inside it would loop forever for a secret that is itself a
        // bullet.
        for (std::size_t pos = text.find(secret); pos != std::string::npos;
             pos = text.find(secret, pos + kMaskedSecret.size()))
            text.replace(pos, secret.size(), kMaskedSecret);
    }
    return text;
}

ApiRequest buildApiRequest(const QEApi& api, const ApiAddressEdits& edits, const ApiRequestOptions& options)
{
    ApiRequest out;
    const Variables* variables = options.variables;
    if (!variables) {
        auto* fromContext = api.context().serviceIfCreated<RequestVariables>();
        // Static, because the pointer is used after this block ends.
        static const Variables none;
        variables = fromContext ? &fromContext->values : &none;
    }
    VariableFill fillVariables(out, api, *variables, options.secretsAsReferences);
    // The wrapper refers to the one filler, so a copy of the function does not copy the scope, and
    // all texts report into the same ApiRequest.
    const Fill fill = [&fillVariables](std::string_view text) { return fillVariables(text); };
    out.address = api.requestUrlString(edits.url ? edits.url : api.url(), edits.path.value_or(api.path()), fill);
    HttpRequest& request = out.request;
    // Without an address the URL is empty; out.address stays unset, which lets a caller tell the
    // two cases apart.
    request.setUrl(out.address.value_or(std::string()));

    RequestMethod method = api.requestMethod();
    if (method == RequestMethod::Unknown) {
        out.refusal = format("The request method \"%@\" is not one of GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS.",
                             api.requestMethodText());
        // Carrying on as Automatic lets the rest of the request be built beside the refusal.
        method = RequestMethod::Automatic;
    }

    const auto& group = api.selectedParamGroup();
    const QEProject* project = api.project();
    // An Api without a selected group counts as an empty form, which ends in a request without a
    // body.
    const RequestBodyKind bodyKind = group ? group->bodyKind() : RequestBodyKind::Form;
    const bool hasFormData = group && !group->postDatas().empty();
    // Automatic is the rule of old: the group's POST data alone decide (a raw body counts too).
    if (method == RequestMethod::Automatic)
        method = (bodyKind == RequestBodyKind::Raw || (bodyKind == RequestBodyKind::Form && hasFormData))
                     ? RequestMethod::Post
                     : RequestMethod::Get;
    request.setMethod(httpMethod(method));
    const bool isHead = method == RequestMethod::Head;
    // Asks the Api again, since Automatic has been replaced in the local variable by now.
    const bool explicitMethod = api.requestMethod() != RequestMethod::Automatic;

    bool hasBody = false;
    if (bodyKind == RequestBodyKind::Raw) {
        // A body without references goes out as it is, shared; one with them is filled in.
        const SharedText text = group->bodyText().view().find("${") == std::string_view::npos
                                    ? group->bodyText()
                                    : SharedText(fill(group->bodyText().view()));
        const std::string& contentType = group->bodyContentType();
        // Checked after filling, because {"n": ${N}} is valid JSON only once N has a value. If
        // filling failed, its refusal stands and the leftover "${" is not reported as a JSON
        // error.
        if (isJsonContentType(contentType) && !isHead) {
            if (auto error = checkJsonText(text.view()); error && !out.refusal) {
                out.bodyDoesNotParse = true;
                out.refusal = format("The JSON body does not parse: line %ld, column %ld: %@",
                                     static_cast<long>(error->line), static_cast<long>(error->column), error->message);
            }
        }
        if (isHead)
            out.notes.push_back("HEAD takes no body: the group's raw body is left out.");
        else
            request.setRawBody(text, contentType);  // shared, not copied
        hasBody = !isHead;
    } else if (bodyKind == RequestBodyKind::Form && hasFormData) {
        if (isHead) {
            out.notes.push_back("HEAD takes no body: the group's POST data are left out.");
        } else {
            for (const auto& param : group->postDatas())
                addParam(request, *param, fill);
            if (project) {
                // The group's own parameter wins over a common one with the same key. Keys are
                // compared as stored, before their references are filled.
                for (const auto& common : project->commonPostDatas())
                    if (!QEParam::listHasKey(group->postDatas(), common->paramKey()))
                        addParam(request, *common, fill);
            }
            hasBody = true;
        }
    } else {
        // Reached for a body kind of none and for a form without data; only the first can have
        // POST data to mention.
        if (bodyKind == RequestBodyKind::None && hasFormData)
            out.notes.push_back("The group's body is none: its POST data are not sent.");
        request.setNoForm(true);
        // The project's common POST data go out only beside POST data of the group.
        out.commonPostDatasLeftOut = project && !project->commonPostDatas().empty();
    }
    // A note and not a refusal. Automatic needs no such note, because it picks Post whenever the
    // group supplies a body.
    if (hasBody && explicitMethod && (method == RequestMethod::Get || method == RequestMethod::Delete))
        out.notes.push_back(
            format("A %@ request with a body: it is sent as asked, but many servers ignore or "
                   "refuse the body.",
                   requestMethodName(method)));

    // Called once the URL is set, since an API key may be appended to it, and before the loop,
    // which has to know the header name that is taken.
    const std::optional<std::string> authHeader = addAuth(out, api, fillVariables.scope(), options.secretsAsReferences);

    // A raw body without a content type does not count, so a Content-Type header of the Api can
    // still describe it.
    const bool bodySaysType = request.sendsForm() || (request.hasRawBody() && !request.rawBodyContentType().empty());
    for (const auto& h : api.apiHeaders()) {
        const std::string& name = h->headerKey();
        const std::string value = fill(h->headerValue());
        // The value is tested after filling, so a header whose variable is empty is left out
        // rather than sent blank.
        if (name.empty() || value.empty()) {
            out.leftOutHeaders.push_back({name, value, "no name or no value"});
            continue;
        }
        if (!HttpClient::isValidHeader(name, value)) {
            out.leftOutHeaders.push_back({name, value, "not a valid header"});
            continue;
        }
        // A body says what it is itself; a Content-Type of the Api would contradict it.
        if (bodySaysType && sameName(name, "Content-Type")) {
            out.leftOutHeaders.push_back({name, value,
                                          request.sendsForm() ? "the form body sets its own Content-Type"
                                                              : "the raw body's content type is sent"});
            continue;
        }
        // Without this check the Api's header would replace the one addAuth has just set.
        if (authHeader && sameName(name, *authHeader)) {
            out.leftOutHeaders.push_back({name, value, "the authentication sets this header"});
            continue;
        }
        // A second value for a name replaces the first, in the first one's place.
        for (const auto& [setName, setValue] : request.headers())
            if (sameName(setName, name))
                out.leftOutHeaders.push_back({setName, setValue, "replaced by a later header of the same name"});
        request.setHeader(name, value);
    }
    return out;
}

}  // namespace vantor
