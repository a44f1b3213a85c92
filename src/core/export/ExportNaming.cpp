/*
 * Chooses the names and types that generated Objective-C or Java code uses for Beans, parameters,
 * methods and request macros, and gathers what each Api's request needs. The naming functions for
 * classes, members, parameters and methods go through assignNames, which differs per scope only in
 * what counts as a clash. For Apis, the parameters are named first, because a method's clash key
 * is built from them. The common parameters must be named before apiExports runs, since their
 * accessors occupy names in the wrapper class.
 */
#include "export/ExportNaming.h"

#include <algorithm>

#include "export/QEExportEngine.h"
#include "network/ApiRequest.h"
#include "util/Format.h"

namespace vantor::exportnaming {

using exporttext::identifier;
using exporttext::isValidIdentifier;

// Two passes let a valid name keep its text even when an earlier invalid one would turn into it.
// For "id", "id_1", "id" the first pass settles the first two; if identifier() leaves the third as
// "id", it tries "id_1", which is taken, and ends as "id_2".
std::vector<std::string> assignNames(const std::vector<std::string>& names, ExportLanguage language,
                                     IdentifierRole role,
                                     const std::function<bool(const std::string&, std::size_t)>& isFree,
                                     const std::function<void(const std::string&, std::size_t)>& take)
{
    std::vector<std::string> out(names.size());
    std::vector<bool> done(names.size(), false);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (isValidIdentifier(names[i], language, role) && isFree(names[i], i)) {
            out[i] = names[i];
            take(out[i], i);
            done[i] = true;
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (done[i])
            continue;
        const std::string base = identifier(names[i], language, role);
        std::string candidate = base;
        // Ends only when isFree accepts a candidate, so the suffix has to change whatever isFree
        // compares.
        for (long long n = 1; !isFree(candidate, i); ++n)
            candidate = format("%@_%d", base, n);
        // Taken at once, so the following names are checked against it.
        out[i] = candidate;
        take(out[i], i);
    }
    return out;
}

// `taken` may already hold reserved names, but they must be in the form `key` returns or they will
// never match. The keys of the chosen names are added to it for the caller.
std::vector<std::string> assignNames(const std::vector<std::string>& names, ExportLanguage language,
                                     IdentifierRole role, std::set<std::string>& taken,
                                     const std::function<std::string(const std::string&, std::size_t)>& key)
{
    return assignNames(
        names, language, role, [&](const std::string& c, std::size_t i) { return !taken.contains(key(c, i)); },
        [&](const std::string& c, std::size_t i) { taken.insert(key(c, i)); });
}

BeanClassNames::BeanClassNames(const QEProject& project, const BeanList& extra, ExportLanguage language)
    : m_language(language)
{
    std::vector<std::string> names;
    for (const auto& bean : project.beans()->allChildren())
        names.push_back(bean->beanName());
    // A Bean in `extra` whose name is already listed is skipped, so it shares that name's class
    // and gets no numbered second one.
    for (const auto& bean : extra)
        if (std::find(names.begin(), names.end(), bean->beanName()) == names.end())
            names.push_back(bean->beanName());
    // Each class is a file of its own name, and two names that differ in letter case only would
    // be one file on a file system that ignores case (the usual one on a Mac): they clash. The
    // request class of the Objective-C caller is a class of the generated project too.
    const auto folded = [](std::string text) {
        // Folds only A to Z; the bytes of other letters stay as they are, so names differing in
        // the case of those do not clash here.
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    std::set<std::string> taken;
    // Stored folded, since the set is searched with folded keys.
    if (language == ExportLanguage::ObjC)
        taken.insert(folded(QEExportEngine::requestClassName()));
    // "User" and "user" both have the key "user", so the one settled second gets a suffix.
    const auto classNames = assignNames(names, language, IdentifierRole::Class, taken,
                                        [&](const std::string& c, std::size_t) { return folded(c); });
    // emplace keeps the first entry, so when two Beans have the same name, the class of the
    // earlier one is the one found.
    for (std::size_t i = 0; i < names.size(); ++i)
        m_names.emplace(names[i], classNames[i]);
}

std::string BeanClassNames::className(const std::string& beanName) const
{
    auto it = m_names.find(beanName);
    if (it != m_names.end())
        return it->second;
    return identifier(beanName, m_language, IdentifierRole::Class);
}

// The result has one entry per property in the same order, so callers can pair the two by index.
std::vector<std::string> memberNames(const QEBean& bean, ExportLanguage language)
{
    std::vector<std::string> names;
    for (const auto& p : bean.properties())
        names.push_back(p->fieldName());
    std::set<std::string> taken;
    return assignNames(names, language, IdentifierRole::BeanMember, taken,
                       [](const std::string& c, std::size_t) { return QEExportEngine::upperFirstLetter(c); });
}

namespace {

// The "String" entry must exist for both platforms: it is dereferenced without a check, and the
// argument of value_or is evaluated even when the parameter's own type is known.
std::string paramType(const QEParam& param, bool post, ExportLanguage language)
{
    const int platform =
        language == ExportLanguage::ObjC ? QEExportEngine::kPlatformIOS : QEExportEngine::kPlatformJava;
    // A GET parameter goes out as text whatever its type (the request sends a File parameter's
    // value); an unknown type is text too.
    if (!post)
        return *QEExportEngine::exportTypeNameForParamType("String", platform);
    return QEExportEngine::exportTypeNameForParamType(param.paramType(), platform)
        .value_or(*QEExportEngine::exportTypeNameForParamType("String", platform));
}

// Names for parameters whose variables (or members) are the name, or "p_" and the name for
// POST fields.
void nameParams(std::vector<ExportParam>& params, ExportLanguage language, IdentifierRole role, bool accessorKeys)
{
    std::vector<std::string> keys;
    for (const auto& p : params)
        keys.push_back(p.param->paramKey());
    std::set<std::string> taken;
    // The lambda reads params[i].post, so that flag must be set before the names are given out.
    const auto names = assignNames(keys, language, role, taken, [&](const std::string& c, std::size_t i) {
        const std::string variable = (params[i].post ? "p_" : "") + c;
        return accessorKeys ? QEExportEngine::upperFirstLetter(variable) : variable;
    });
    for (std::size_t i = 0; i < params.size(); ++i)
        params[i].name = names[i];
}

// Keeps a pointer to the parameter, which must outlive the result. The name stays empty until
// nameParams fills it in.
ExportParam makeParam(const QEParam& param, bool post, ExportLanguage language)
{
    ExportParam p;
    p.param = &param;
    p.post = post;
    p.type = paramType(param, post, language);
    // A File parameter sent by GET goes out as text, so it is not marked as a file.
    p.file = post && param.paramType() == "File";
    return p;
}

// The selectors (Objective-C) or signatures (Java) of an Api's wrapper and caller methods
// under a method name.
std::pair<std::string, std::string> signatures(const std::string& method, const std::vector<ExportParam>& params,
                                               ExportLanguage language)
{
    if (language == ExportLanguage::ObjC) {
        std::string selector = method;
        // With method "getUser", a GET "id" and a POST "name", the wrapper's selector is
        // "getUserId:p_name:" and the caller's is "getUserId:p_name:delegate:". With no parameters
        // they are "getUser" and "getUserDelegate:".
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (i == 0)
                selector += QEExportEngine::upperFirstLetter(params[i].name);
            else
                selector += (params[i].post ? "p_" : "") + params[i].name;
            selector += ":";
        }
        // Without parameters the delegate is the first argument and names the selector's first part.
        return {selector, selector + (params.empty() ? "Delegate:" : "delegate:")};
    }
    // Java tells overloads apart by parameter types, so the names are left out:
    // "load(String,String)" is the same signature whatever its parameters are called.
    std::string signature = method + "(";
    for (std::size_t i = 0; i < params.size(); ++i)
        signature += (i ? "," : "") + params[i].type;
    signature += ")";
    return {signature, signature};
}

}  // namespace

// Named in one go, GET parameters before POST fields, because both become members of the same
// class.
std::vector<ExportParam> commonParams(const QEProject& project, ExportLanguage language)
{
    std::vector<ExportParam> params;
    for (const auto& p : project.commonGetParams())
        params.push_back(makeParam(*p, false, language));
    for (const auto& p : project.commonPostDatas())
        params.push_back(makeParam(*p, true, language));
    nameParams(params, language, IdentifierRole::CommonParam, true);
    return params;
}

// Without a selected group there are no parameters. A parameter is dropped only when the project
// has it on the same side, GET or POST; an Api outside a project keeps them all.
std::vector<ExportParam> methodParams(const QEApi& api, ExportLanguage language)
{
    std::vector<ExportParam> params;
    const auto& group = api.selectedParamGroup();
    if (!group)
        return params;
    const QEProject* project = api.project();
    for (const auto& p : group->getParams())
        if (!project || !project->paramExists(*p, false))
            params.push_back(makeParam(*p, false, language));
    for (const auto& p : group->postDatas())
        if (!project || !project->paramExists(*p, true))
            params.push_back(makeParam(*p, true, language));
    nameParams(params, language, IdentifierRole::Parameter, false);
    return params;
}

// Leaves method and macro empty, since they depend on the other Apis; apiExports fills them in.
ApiExport apiExport(const QEApi& api, ExportLanguage language)
{
    ApiExport e;
    e.api = &api;
    e.params = methodParams(api, language);
    // The method, the body, the authentication and the headers are the run's: the request it
    // would send decides them. Secrets stand in it as references, so no value can reach the code.
    ApiRequestOptions options;
    options.secretsAsReferences = true;
    const ApiRequest request = buildApiRequest(api, {}, options);
    const HttpRequest& r = request.request;
    e.post = r.method() == HttpRequest::Method::Post;
    e.httpMethod = std::string(HttpRequest::methodName(r.method()));
    e.sendsForm = r.sendsForm();
    for (const auto& [name, value] : r.headers())
        e.headers.emplace_back(name, value);
    if (r.hasRawBody()) {
        e.rawBody = r.rawBody().str();
        e.rawContentType = r.rawBodyContentType();
    }
    if (request.basicAuthUser) {
        e.basicUser = request.basicAuthUser;
        // The password's variable is that of the last secret in the request. The empty check comes
        // first because back() needs at least one element.
        e.basicPasswordVariable = request.secrets.empty() ? std::string("PASSWORD") : request.secrets.back().variable;
    }
    e.authQuery = request.authQuery;
    const bool plainGet = r.method() == HttpRequest::Method::Get && !e.sendsForm && !e.rawBody;
    const bool formPost = e.post && e.sendsForm;
    // A GET without form, raw body or secrets is not general, and neither is a POST of a form
    // without them. A PUT of the same form is, and so is that POST once it carries a secret.
    e.general = !(plainGet || formPost) || e.rawBody || !request.secrets.empty();
    return e;
}

// Null entries are skipped, so positions in the result can differ from those in `apis`; the lists
// built below are indexed like `out`. The results point to the Apis, which must outlive them.
std::vector<ApiExport> apiExports(const ApiList& apis, const std::vector<ExportParam>& common, ExportLanguage language)
{
    std::vector<ApiExport> out;
    for (const auto& api : apis)
        if (api)
            out.push_back(apiExport(*api, language));

    // What the templates and every object already define in the two classes.
    std::set<std::string> wrapperTaken;
    std::set<std::string> callerTaken;
    if (language == ExportLanguage::ObjC) {
        for (const char* s :
             {"class", "superclass", "hash", "description", "debugDescription", "copy", "mutableCopy", "retain",
              "release", "autorelease", "retainCount", "dealloc", "init", "new", "alloc", "zone", "isProxy", "self"}) {
            wrapperTaken.insert(s);
            callerTaken.insert(s);
        }
        wrapperTaken.insert({"commonParams", "wrapCommonParamsWithGetParams:postDatas:"});
        callerTaken.insert({"demoRunApi:group:delegate:", "vantorWrapper", "setVantorWrapper:"});
        // The accessors of common parameters exist only in the wrapper: a GET "token" reserves
        // "token" and "setToken:" there.
        for (const auto& p : common) {
            const std::string member = (p.post ? "p_" : "") + p.name;
            wrapperTaken.insert({member, "set" + QEExportEngine::upperFirstLetter(member) + ":"});
        }
    } else {
        for (const char* s :
             {"getClass()", "hashCode()", "toString()", "clone()", "finalize()", "notify()", "notifyAll()", "wait()"}) {
            wrapperTaken.insert(s);
            callerTaken.insert(s);
        }
        callerTaken.insert({"demoRun(String,String)", "getVantorWrapper()", "setVantorWrapper(VantorWrapper)",
                            "getHttpClient()", "setHttpClient(HttpClient)",
                            "callApi(String,String,Object,Object,String,String[])", "vantorJoinPath(String,String)",
                            "vantorEscape(String,boolean)", "vantorQuerySeparator(String)"});
        // For Java the reserved entries are whole signatures: a GET "token" of type String
        // reserves "getToken()" and "setToken(String)".
        for (const auto& p : common) {
            const std::string accessor = QEExportEngine::upperFirstLetter((p.post ? "p_" : "") + p.name);
            wrapperTaken.insert({"get" + accessor + "()", "set" + accessor + "(" + p.type + ")"});
        }
    }

    std::vector<std::string> methodNames;
    std::vector<std::string> macroNames;
    for (const auto& e : out) {
        // An Api without an export prefix uses its own name, and the macro falls back in the same
        // way. Neither has to be a valid identifier yet.
        methodNames.push_back(e.api->exportPrefix().empty() ? e.api->name() : e.api->exportPrefix());
        macroNames.push_back(e.api->macroName().empty() ? e.api->name() : e.api->macroName());
    }
    // Clashes are counted on signatures, not on bare names, so two Java methods may both be called
    // "load" if their parameter types differ. A candidate must be free in both classes, as the
    // wrapper and the caller share the method name.
    const auto methods = assignNames(
        methodNames, language, IdentifierRole::Method,
        [&](const std::string& c, std::size_t i) {
            const auto [w, k] = signatures(c, out[i].params, language);
            return !wrapperTaken.contains(w) && !callerTaken.contains(k);
        },
        [&](const std::string& c, std::size_t i) {
            const auto [w, k] = signatures(c, out[i].params, language);
            wrapperTaken.insert(w);
            callerTaken.insert(k);
        });

    // The request macros follow "kRequest_", so any run of letters, digits and "_" is a name.
    const auto macroValid = [](const std::string& m) {
        // all_of is true for an empty range, so the empty name needs its own check.
        return !m.empty() && std::all_of(m.begin(), m.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        });
    };
    std::set<std::string> macrosTaken;
    std::vector<bool> named(out.size(), false);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].method = methods[i];
        // The insert both tests and reserves the name. An Api whose macro repeats an earlier one
        // stays unnamed here and gets its name in the next loop.
        if (macroValid(macroNames[i]) && macrosTaken.insert(macroNames[i]).second) {
            out[i].macro = macroNames[i];
            named[i] = true;
        }
    }
    // Runs after the valid macros have all been reserved, so a made-up name cannot take the text
    // of a valid one further down the list.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (named[i])
            continue;
        const std::string base = identifier(macroNames[i], language, IdentifierRole::Method);
        std::string candidate = base;
        // Tries the plain identifier first, then "_1", "_2" and so on until one is not in the set.
        for (long long n = 1; macrosTaken.contains(candidate); ++n)
            candidate = format("%@_%d", base, n);
        macrosTaken.insert(candidate);
        out[i].macro = candidate;
    }
    return out;
}

}  // namespace vantor::exportnaming
