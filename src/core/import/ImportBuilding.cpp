/*
 * Turns what an importer has found into the objects of one new project, and reads the JSON scalars
 * it comes from. A builder is made with the project's name; its add calls then create children,
 * name them and hook them in. Apis and Beans are pushed straight into the folders' child lists, so
 * finish() comes last to bring the filtered lists up to date. The builder does not pause undo
 * registration itself: that takes an UndoPause around the building.
 */
#include "import/ImportBuilding.h"

#include "model/Variables.h"
#include "runtime/AppContext.h"

namespace vantor::importing {

const JsonValue* member(const JsonValue& v, std::string_view key)
{
    return v.isObject() ? v.find(key) : nullptr;
}

// A number goes the same way as a string, by its written characters, so 1.10 does not become 1.1.
// A missing member, a JSON null, an array, an object and an empty string come out alike as "",
// which lets a lookup be passed in unchecked.
std::string text(const JsonValue* v)
{
    if (!v)
        return {};
    if (v->isString() || v->isNumber())
        return std::string(v->stringView());
    if (v->isBool())
        return v->boolValue() ? "true" : "false";
    return {};
}

std::string text(const JsonValue& v, std::string_view key)
{
    return text(member(v, key));
}

// Works from left to right in one pass: "x{{A}}y" has its braces at 1 and 4, so "x" and "${A}" are
// appended and the search goes on at 6. A "{{" without a "}}" ends the loop, and the last append
// copies the rest as it stands.
std::string bracesToReferences(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find("{{", i);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = text.find("}}", open + 2);
        if (close == std::string_view::npos)
            break;
        const std::string_view name = text.substr(open + 2, close - open - 2);
        out.append(text.substr(i, open - i));
        if (isValidVariableName(name))
            out.append(reference(name));
        else
            out.append(text.substr(open, close + 2 - open));
        i = close + 2;
    }
    out.append(text.substr(i));
    return out;
}

std::string reference(std::string_view name)
{
    std::string out = "${";
    out.append(name);
    out.push_back('}');
    return out;
}

// The context is looked up once and kept, so the destructor turns registration on again in the
// same undo manager, also when the scope is left by an exception. The context must outlive the
// pause.
UndoPause::UndoPause() : m_context(AppContext::current())
{
    m_context.undoManager().disableUndoRegistration();
}

UndoPause::~UndoPause()
{
    m_context.undoManager().enableUndoRegistration();
}

ProjectBuilder::ProjectBuilder(const std::string& name) : m_project(std::make_shared<QEProject>())
{
    m_project->setName(name.empty() ? std::string("Imported") : name);
    m_project->setExpanded(true);
    m_project->apis()->setProject(m_project.get());
    m_project->beans()->setProject(m_project.get());
}

std::shared_ptr<QEApi> ProjectBuilder::addApi(const std::string& name)
{
    auto api = std::make_shared<QEApi>();
    api->setName(m_apiNames.claim(name.empty() ? std::string("Api") : name));
    auto& apis = m_project->apis()->allChildren();
    // Read before the push, so the size is the row the Api gets: 0 for the first, 1 for the next.
    api->setRowIndex(static_cast<std::int64_t>(apis.size()));
    api->setProject(m_project.get());
    apis.push_back(api);
    return api;
}

void ProjectBuilder::addHeader(QEApi& api, const std::string& key, const std::string& value)
{
    auto header = std::make_shared<QEApiHeader>();
    header->setHeaderKey(key);
    header->setHeaderValue(value);
    api.insertApiHeaders({header});
}

std::shared_ptr<QEParam> ProjectBuilder::addParam(QEParamGroup& group, const std::string& key, const std::string& value,
                                                  bool isPost)
{
    auto param = QEParam::makeUnnamed(isPost);
    param->setName(key.empty() ? std::string("Param") : key);
    param->setParamKey(key);
    param->setParamValue(value);
    group.appendParam(param, isPost);
    return param;
}

void ProjectBuilder::setRawBody(QEParamGroup& group, const std::string& contentType, const std::string& text)
{
    group.assignValue("bodyKind", std::string(requestBodyKindText(RequestBodyKind::Raw)));
    group.assignValue("bodyContentType", contentType);
    group.assignValue("bodyText", text);
}

void ProjectBuilder::setAuth(QEObject& owner, const ImportedAuth& auth)
{
    owner.assignValue("authType", auth.type);
    const std::pair<const char*, const std::string*> keys[] = {
        {"authUser", &auth.user},   {"authKeyName", &auth.keyName},   {"authKeyPlacement", &auth.keyPlacement},
        {"authToken", &auth.token}, {"authPassword", &auth.password}, {"authKeyValue", &auth.keyValue},
    };
    // Empty fields are skipped and so do not overwrite what the owner has; the type is written
    // even when empty. A bearer type with the token "${TOKEN}" touches authType and authToken
    // only.
    for (const auto& [key, value] : keys)
        if (!value->empty())
            owner.assignValue(key, *value);
}

std::shared_ptr<QEApiResult> ProjectBuilder::addResult(QEApi& api, const std::string& name,
                                                       const std::string& statusLine, const std::string& headers,
                                                       std::string body)
{
    auto result = std::make_shared<QEApiResult>();
    result->setName(api.newResultValueByValue(name.empty() ? std::string("Result") : name, "name"));
    result->setRowIndex(static_cast<std::int64_t>(api.results().size()));
    result->setIsLocal(true);
    result->setResponseStatus(statusLine);
    result->setResponseHeaders(headers);
    result->setResponseJsonString(std::move(body));
    api.appendResult(result);
    // The first result becomes the selected one; later ones leave the selection alone.
    if (!api.selectedResult())
        api.setSelectedResult(result);
    return result;
}

std::shared_ptr<QEEnvironment> ProjectBuilder::addEnvironment(const std::string& name)
{
    auto environment = std::make_shared<QEEnvironment>();
    const std::string base = name.empty() ? std::string("Environment") : name;
    // Uniqueness is asked of the project itself, not of a set kept here, so an environment must be
    // appended before the next one is named.
    environment->setName(QEObject::uniqueValue(
        base, [this](const std::string& candidate) { return m_project->environmentNameExists(candidate); }));
    m_project->appendEnvironment(environment);
    return environment;
}

std::string ProjectBuilder::addVariable(QEEnvironment& environment, const std::string& name, const std::string& value,
                                        bool secret)
{
    // The first definition wins: a second "HOST" changes neither the value nor the secret flag.
    if (!environment.variableNamed(name))
        environment.appendVariable(QEVariable::make(name, value, secret));
    return name;
}

std::shared_ptr<QEBean> ProjectBuilder::addBean(const std::string& name)
{
    auto bean = std::make_shared<QEBean>();
    const std::string base = name.empty() ? std::string("NewBean") : name;
    bean->setName(m_beanNames.claim(base));
    bean->setBeanName(m_beanClassNames.claim(base));
    bean->setBeanType("Object");
    auto& beans = m_project->beans()->allChildren();
    bean->setRowIndex(static_cast<std::int64_t>(beans.size()));
    bean->setProject(m_project.get());
    beans.push_back(bean);
    return bean;
}

std::shared_ptr<QEProject> ProjectBuilder::finish()
{
    m_project->apis()->refilterChildren();
    m_project->beans()->refilterChildren();
    return m_project;
}

}  // namespace vantor::importing
