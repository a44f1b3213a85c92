/*
 * Holds a project's Apis, Beans, mapping table, common parameters and environments, converts them
 * to and from a dictionary, and keeps them consistent while they are edited. Edits to the child
 * lists go through shared collection helpers, which receive an undo closure calling the opposite
 * method and a callback that passes on the changed indexes. The mapping table leads from a key, an
 * Api name alone or followed by "/" and more, to a Bean name. Beans also store their own keys, so
 * adding, removing and renaming have to update both sides. Children point back to the project with
 * plain pointers, set on loading or insertion and cleared by the destructor.
 */
#include "model/QEProject.h"

#include <algorithm>
#include <functional>
#include <map>

#include "model/ChildCollection.h"
#include "model/DictRead.h"
#include "model/WorkspaceProjectList.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"
#include "util/Format.h"

namespace vantor {

namespace {

// True for the Api's own key and for the keys below it. With apiName "user", the keys "user" and
// "user/list" match, but "username" does not, since the character after the prefix is "n" and not
// "/". The size test comes first so that this character exists when it is read.
bool keyBelongsTo(const std::string& key, const std::string& apiName)
{
    return key == apiName ||
           (key.size() > apiName.size() && key.compare(0, apiName.size(), apiName) == 0 && key[apiName.size()] == '/');
}

}  // namespace

// The folders and the mapping exist from the start because the other methods use them without a
// null check. Code that replaces them must keep them non-null.
QEProject::QEProject()
    : QEObject(ObjectKind::Project),
      m_apis(std::make_shared<QEApiFolder>()),
      m_beans(std::make_shared<QEBeanFolder>()),
      m_mapping(std::make_shared<QEMapping>())
{
    m_apis->setProject(this);
    m_beans->setProject(this);
}

QEProject::~QEProject()
{
    // Children that outlive the project (held by undo records or views) must not point at it.
    for (auto& api : m_apis->allChildren())
        if (api->project() == this)
            api->setProject(nullptr);
    // A Bean that already belongs to another project keeps that owner; the Apis above and the
    // environments below are tested in the same way.
    for (auto& bean : m_beans->allChildren())
        if (bean->project() == this)
            bean->setProject(nullptr);
    // The folders are shared as well, as notifications carry them, so they too can outlive the
    // project.
    m_apis->setProject(nullptr);
    m_beans->setProject(nullptr);
    for (auto& environment : m_environments)
        if (environment->project() == this)
            environment->setProject(nullptr);
}

// Sets the pointers without looking at the present owner. It has to run after a folder is
// replaced, since the constructor only set up the folders it created itself.
void QEProject::adoptChildren()
{
    m_apis->setProject(this);
    m_beans->setProject(this);
    for (auto& api : m_apis->allChildren())
        api->setProject(this);
    for (auto& bean : m_beans->allChildren())
        bean->setProject(this);
    for (auto& environment : m_environments)
        environment->setProject(this);
}

std::shared_ptr<QEProject> QEProject::fromDict(const JsonValue& dict)
{
    auto project = std::make_shared<QEProject>();
    project->readBaseDict(dict);
    project->m_auth.read(dict);
    project->m_baseUrl = dictText(dict, "baseUrl");
    project->m_websiteUrl = dictText(dict, "websiteUrl");
    // A missing section keeps the empty folder or mapping made by the constructor, so partial
    // dictionaries still load.
    if (const JsonValue* apis = dictObject(dict, "apis"))
        project->m_apis = QEApiFolder::fromDict(*apis);
    if (const JsonValue* beans = dictObject(dict, "beans"))
        project->m_beans = QEBeanFolder::fromDict(*beans);
    if (const JsonValue* mapping = dictObject(dict, "mapping"))
        project->m_mapping = QEMapping::fromDict(*mapping);
    if (const JsonValue* environments = dictArray(dict, "environments")) {
        std::int64_t i = 0;
        for (const JsonValue& e : environments->elements()) {
            // Entries that are not objects are skipped without using up a row number: an object, a
            // number and another object give rows 0 and 1.
            if (!e.isObject())
                continue;
            auto environment = QEEnvironment::fromDict(e);
            environment->setRowIndex(i++);
            project->m_environments.push_back(std::move(environment));
        }
        // The selection is saved as a name, so it can only be resolved once the list is filled. An
        // unknown name leaves nothing selected, and among equal names the first environment wins.
        if (auto selected = dictOptText(dict, "selectedEnvironment"))
            project->m_selectedEnvironment = project->environmentNamed(*selected);
    }
    // Needed here because the folders read above are new objects, and the environments were added
    // without an owner.
    project->adoptChildren();
    for (bool isPost : {false, true}) {
        if (const JsonValue* params = dictArray(dict, isPost ? "commonPostDatas" : "commonGetParams"))
            for (const JsonValue& p : params->elements())
                project->commonList(isPost).push_back(QEParam::fromDict(p));
    }
    return project;
}

std::vector<std::shared_ptr<QEProject>> QEProject::projectsForDictionary(const JsonValue& dict)
{
    ProjectList projects;
    // Anything but the text "File" under this key yields an empty list, not an error.
    const JsonValue* source = dict.find("QEOBJECT_SOURCE_TYPE");
    if (!source || !source->isString() || source->stringView() != "File")
        return projects;
    if (const JsonValue* datas = dictArray(dict, "project_datas")) {
        for (const JsonValue& p : datas->elements()) {
            // Entries of another type, or without one, are passed over silently, so the result can
            // be shorter than the array.
            const JsonValue* type = p.find("type");
            if (type && type->isString() && type->stringView() == "Project")
                projects.push_back(fromDict(p));
        }
    }
    return projects;
}

const RequestAuth& QEProject::auth() const
{
    return m_auth;
}

JsonValue QEProject::toDict() const
{
    JsonValue dict = QEObject::toDict();
    dict.set("baseUrl", m_baseUrl);
    dict.set("websiteUrl", m_websiteUrl);
    dict.set("apis", m_apis->toDict());
    dict.set("beans", m_beans->toDict());
    dict.set("mapping", m_mapping->toDict());
    for (bool isPost : {false, true}) {
        std::vector<JsonValue> params;
        for (const auto& p : commonParams(isPost))
            params.push_back(p->toDict());
        dict.set(isPost ? "commonPostDatas" : "commonGetParams", JsonValue::array(std::move(params)));
    }
    // Written only when there is something to say, so a project without environments is saved
    // exactly as before they existed.
    if (!m_environments.empty()) {
        std::vector<JsonValue> environments;
        environments.reserve(m_environments.size());
        for (const auto& e : m_environments)
            environments.push_back(e->toDict());
        dict.set("environments", JsonValue::array(std::move(environments)));
        // Saved by name and only together with the environments, matching fromDict, which looks
        // for the selection only when it has found an environments array.
        if (m_selectedEnvironment)
            dict.set("selectedEnvironment", m_selectedEnvironment->name());
    }
    // The authentication puts its keys straight into the project's dictionary, and fromDict hands
    // the same level to read. Its secrets are left out, which is why copy has to carry them over
    // separately.
    m_auth.write(dict);
    return dict;
}

std::optional<std::string> QEProject::valueForKey(std::string_view key) const
{
    if (key == "baseUrl")
        return m_baseUrl;
    if (RequestAuth::isAuthKey(key))
        return m_auth.valueForKey(key);
    if (key == "websiteUrl")
        return m_websiteUrl;
    return QEObject::valueForKey(key);
}

bool QEProject::assignValue(std::string_view key, const std::string& value)
{
    // Stores without checks or undo; the rule for names lives in setValue. The copy method relies
    // on this path to set the secrets of the authentication.
    if (key == "baseUrl")
        m_baseUrl = value;
    else if (RequestAuth::isAuthKey(key))
        m_auth.assignValue(key, value);
    else if (key == "websiteUrl")
        m_websiteUrl = value;
    else
        return QEObject::assignValue(key, value);
    return true;
}

bool QEProject::projectNameExists(std::string_view name) const
{
    // A project that is in no list has nothing to clash with. The loop leaves out this project, so
    // setting its present name again is allowed.
    if (!m_allProjects)
        return false;
    for (const auto& p : m_allProjects->projects())
        if (p.get() != this && p->name() == name)
            return true;
    return false;
}

std::optional<EditRefusal> QEProject::setValue(const std::string& value, const std::string& key)
{
    // Only the name is checked; other keys go straight through. A refusal carries the message and
    // the name still in force, and nothing has been changed by then. An empty result means the
    // edit was made.
    if (key == "name" && (value.empty() || projectNameExists(value))) {
        return EditRefusal{value.empty() ? "Project name can not be empty!" : "Project name already exists!", name()};
    }
    setValueUnvalidated(value, key);
    return std::nullopt;
}

std::string QEProject::apiValueByValue(const QEApi* api, const std::string& value, std::string_view key) const
{
    return QEObject::objectValueByValue(api, value, key, m_apis->allChildren());
}

std::string QEProject::beanValueByValue(const QEBean* bean, const std::string& value, std::string_view key) const
{
    return QEObject::objectValueByValue(bean, value, key, m_beans->allChildren());
}

void QEProject::insertApis(const ApiList& apis)
{
    auto me = self<QEProject>();
    // The helper edits the full list, so refilterChildren is passed as a hook to bring the
    // folder's filtered children back in line. The empty hook before it is the place where
    // insertBeans and removeBeans put their mapping work.
    collection::insertChildren<QEApi>(
        m_apis->allChildren(), apis, {"name"}, [this](QEApi& a) { a.setProject(this); }, context().undoManager(), this,
        [me, apis] { me->removeApis(apis); },
        [&](const IndexSet& indexes) {
            auto& center = context().notifications();
            center.post(ProjectApisChangedNotification{me, apis, ChangeOperation::Insert, indexes});
            center.post(ProjectChildrenNumberChangedNotification{m_apis});
        },
        {{}, [this] { m_apis->refilterChildren(); }});
}

void QEProject::removeApis(const ApiList& apis)
{
    auto me = self<QEProject>();
    // A removed Api lives on in the undo history; its field trees are derived and need not.
    for (const auto& api : apis)
        if (api)
            api->releaseDerivedData();
    collection::removeChildren<QEApi>(
        m_apis->allChildren(), apis, context().undoManager(), this,
        [me](const ApiList& removed) { return [me, removed] { me->insertApis(removed); }; },
        [&](const IndexSet& indexes) {
            auto& center = context().notifications();
            center.post(ProjectApisChangedNotification{me, apis, ChangeOperation::Remove, indexes});
            center.post(ProjectChildrenNumberChangedNotification{m_apis});
        },
        {{}, [this] { m_apis->refilterChildren(); }});
}

void QEProject::insertBeans(const BeanList& beans)
{
    auto me = self<QEProject>();
    // This is also the undo of removeBeans. The hook recoverBeanMappings then rebuilds the table
    // entries from the keys the Beans kept while they were out of the project.
    collection::insertChildren<QEBean>(
        m_beans->allChildren(), beans, {"beanName", "name"}, [this](QEBean& b) { b.setProject(this); },
        context().undoManager(), this, [me, beans] { me->removeBeans(beans); },
        [&](const IndexSet& indexes) {
            // Comes before the posts, so listeners run after it.
            beansChanged();
            auto& center = context().notifications();
            center.post(ProjectBeansChangedNotification{me, beans, ChangeOperation::Insert, indexes});
            center.post(ProjectChildrenNumberChangedNotification{m_beans});
        },
        {[this, beans] { recoverBeanMappings(beans); }, [this] { m_beans->refilterChildren(); }});
}

void QEProject::removeBeans(const BeanList& beans)
{
    auto me = self<QEProject>();
    QEUndoManager& undo = context().undoManager();
    // Removing the properties and removing the Beans registers several undo steps; the group makes
    // them one, so a single undo brings back both.
    undo.beginUndoGrouping();
    // Properties anywhere in the project that hold one of these Beans go with them.
    for (const auto& removed : beans) {
        // Matches are collected first and removed after the walk, because removeProperties changes
        // the list being walked. When Bean "User" goes, an "Array" property with beanName "User"
        // goes too, while a "String" property with that beanName stays. The Beans being removed
        // are scanned as well, so references among them are covered.
        for (const auto& bean : m_beans->allChildren()) {
            PropertyList referring;
            for (const auto& p : bean->properties()) {
                const std::string& type = p->fieldType();
                if ((type == "Object" || type == "Array") && p->beanName().str() == removed->beanName())
                    referring.push_back(p);
            }
            if (!referring.empty())
                bean->removeProperties(referring);
        }
    }
    // Filled by the callback and used only after the undo group is closed, so that the
    // notifications go out once the whole edit is complete.
    IndexSet indexes;
    collection::removeChildren<QEBean>(
        m_beans->allChildren(), beans, context().undoManager(), this,
        [me](const BeanList& removed) { return [me, removed] { me->insertBeans(removed); }; },
        [&](const IndexSet& idx) { indexes = idx; },
        {[this, beans] { removeBeanMappings(beans); }, [this] { m_beans->refilterChildren(); }});
    undo.endUndoGrouping();
    beansChanged();
    auto& center = context().notifications();
    center.post(ProjectBeansChangedNotification{me, beans, ChangeOperation::Remove, indexes});
    center.post(ProjectChildrenNumberChangedNotification{m_beans});
}

std::string QEProject::newParamValueByValue(const std::string& value, std::string_view key, bool isPost) const
{
    return QEObject::uniqueValue(value, [&](const std::string& c) { return paramValueExists(c, key, isPost); });
}

bool QEProject::paramValueExists(std::string_view value, std::string_view key, bool isPost) const
{
    return QEObject::objectValueExists(nullptr, value, key, commonParams(isPost));
}

std::shared_ptr<QEParam> QEProject::defaultParam(bool isPost)
{
    return QEParam::makeDefault(commonParams(isPost), isPost);
}

void QEProject::insertParams(const ParamList& params, bool isPost)
{
    auto me = self<QEProject>();
    // The setter is left empty because a common parameter belongs to no group, so there is no
    // parent to set.
    collection::insertChildren<QEParam>(
        commonList(isPost), params, {"name", "paramKey"}, {}, context().undoManager(), this,
        [me, params, isPost] { me->removeParams(params, isPost); },
        [&](const IndexSet& indexes) {
            context().notifications().post(
                ProjectParamsChangedNotification{me, params, ChangeOperation::Insert, indexes, "param", isPost});
        });
}

void QEProject::removeParams(const ParamList& params, bool isPost)
{
    auto me = self<QEProject>();
    collection::removeChildren<QEParam>(
        commonList(isPost), params, context().undoManager(), this,
        [me, isPost](const ParamList& removed) { return [me, removed, isPost] { me->insertParams(removed, isPost); }; },
        [&](const IndexSet& indexes) {
            context().notifications().post(
                ProjectParamsChangedNotification{me, params, ChangeOperation::Remove, indexes, "param", isPost});
        });
}

bool QEProject::paramExists(const QEParam& param, bool isPost) const
{
    // Compares the key alone, so a parameter with another name or value still counts as present,
    // and so does the parameter itself if it is in the list.
    return QEParam::listHasKey(commonParams(isPost), param.paramKey());
}

void QEProject::addMapping(const std::string& mappingKey, const std::string& beanName)
{
    auto me = self<QEProject>();
    QEUndoManager& undo = context().undoManager();
    undo.beginUndoGrouping();
    // The undo step names the same key and Bean, so removeMapping can reverse exactly this entry.
    undo.registerUndo(this, [me, mappingKey, beanName] { me->removeMapping(mappingKey, beanName); });
    // The table is written first because beanForMappingKey finds the Bean through it. If no Bean
    // has that name, the entry stays in the table and no Bean receives the key.
    m_mapping->beanMapping()[mappingKey] = beanName;
    if (auto bean = beanForMappingKey(mappingKey))
        bean->addMappingKey(mappingKey);
    undo.endUndoGrouping();
    beansChanged();
    // Posted without a project, Beans or indexes, so listeners cannot rely on those fields being
    // filled.
    context().notifications().post(ProjectBeansChangedNotification{});
}

void QEProject::removeMapping(const std::string& mappingKey, const std::string& beanName)
{
    auto me = self<QEProject>();
    QEUndoManager& undo = context().undoManager();
    undo.beginUndoGrouping();
    undo.registerUndo(this, [me, mappingKey, beanName] { me->addMapping(mappingKey, beanName); });
    // The reverse order of addMapping: the Bean is looked up while the entry is still in the
    // table, because after the erase the key would lead nowhere.
    if (auto bean = beanForMappingKey(mappingKey))
        bean->removeMappingKey(mappingKey);
    auto& table = m_mapping->beanMapping();
    // The entry goes only while it still names beanName, and a key that is not in the table is no
    // error.
    if (auto it = table.find(mappingKey); it != table.end() && it->second == beanName)
        table.erase(it);
    undo.endUndoGrouping();
    beansChanged();
    context().notifications().post(ProjectBeansChangedNotification{});
}

std::shared_ptr<QEBean> QEProject::beanForMappingKey(std::string_view mappingKey) const
{
    // Works in two steps, from key to Bean name and from name to Bean. Null therefore means either
    // an unmapped key or an entry whose Bean is not in the project, as when addMapping was given
    // an unknown name.
    const auto& table = m_mapping->beanMapping();
    auto it = table.find(std::string(mappingKey));
    if (it == table.end())
        return nullptr;
    return beanFormName(it->second);
}

std::shared_ptr<QEBean> QEProject::beanFormName(std::string_view beanName) const
{
    // Compares beanName, not the object's name. The first match wins, and each call walks the
    // whole list.
    for (const auto& bean : m_beans->allChildren())
        if (bean->beanName() == beanName)
            return bean;
    return nullptr;
}

std::vector<std::string> QEProject::beanNames() const
{
    std::vector<std::string> names;
    for (const auto& bean : m_beans->allChildren())
        names.push_back(bean->beanName());
    return names;
}

bool QEProject::isBeanName(std::string_view name) const
{
    return beanFormName(name) != nullptr;
}

bool QEProject::isBeanType(const QEField& field) const
{
    return isBeanName(field.fieldType().view());
}

void QEProject::removeBeanMappings(const BeanList& beans)
{
    // Only the table is changed. The Beans keep their own keys, and recoverBeanMappings needs them
    // when the removal is undone.
    auto& table = m_mapping->beanMapping();
    for (const auto& bean : beans)
        for (const auto& key : bean->mappings())
            table.erase(key);
}

void QEProject::recoverBeanMappings(const BeanList& beans)
{
    // Writes the present beanName and overwrites any entry already under the key.
    auto& table = m_mapping->beanMapping();
    for (const auto& bean : beans)
        for (const auto& key : bean->mappings())
            table[key] = bean->beanName();
}

void QEProject::apiNameChange(QEApi&, const std::string& oldName, const std::string& newName)
{
    // Keys change here, so a new table is built instead of altering the one being walked. Keys
    // outside the renamed Api are copied as they are.
    BeanMappingTable renamed;
    for (const auto& [key, beanName] : m_mapping->beanMapping()) {
        if (!keyBelongsTo(key, oldName)) {
            renamed[key] = beanName;
            continue;
        }
        // Only the prefix is replaced. Renaming "user" to "account" turns "user/list" into
        // "account" plus the rest from position 4, "/list", giving "account/list".
        std::string newKey = newName + key.substr(oldName.size());
        // The keys held by the Beans have to follow the table, since removeBeanMappings erases by
        // the Bean's keys and would miss a renamed entry.
        for (const auto& bean : m_beans->allChildren())
            bean->renameMappingKey(key, newKey);
        renamed[std::move(newKey)] = beanName;
    }
    // The table takes a copy because renamed is moved into the notification two lines down; the
    // order must not be swapped.
    m_mapping->beanMapping() = renamed;
    beansChanged();
    context().notifications().post(ProjectMappingChangedNotification{std::move(renamed)});
}

void QEProject::beanNameChange(QEBean&, const std::string& oldName, const std::string& newName)
{
    // Only the Bean names change and the keys stay, so the table can be edited in place.
    for (auto& [key, beanName] : m_mapping->beanMapping())
        if (beanName == oldName)
            beanName = newName;
    // Properties are matched by beanName whatever their field type, unlike in removeBeans, which
    // looks at "Object" and "Array" only.
    for (const auto& bean : m_beans->allChildren())
        for (const auto& p : bean->properties())
            if (p->beanName().str() == oldName)
                p->setBeanName(SharedText(newName));
    beansChanged();
}

void QEProject::selectEnvironment(std::shared_ptr<QEEnvironment> environment)
{
    // An environment outside this project's list counts as no selection, so passing one clears the
    // present choice. An undo that selects an environment must therefore insert it first.
    if (environment && std::find(m_environments.begin(), m_environments.end(), environment) == m_environments.end())
        environment = nullptr;
    // Choosing the same environment again neither marks the document modified nor posts anything.
    // A real change does both but registers no undo step here.
    if (environment == m_selectedEnvironment)
        return;
    m_selectedEnvironment = std::move(environment);
    context().setModified(true);
    context().notifications().post(
        ProjectEnvironmentSelectionChangedNotification{self<QEProject>(), m_selectedEnvironment});
}

std::shared_ptr<QEEnvironment> QEProject::environmentNamed(std::string_view name) const
{
    for (const auto& e : m_environments)
        if (e->name() == name)
            return e;
    return nullptr;
}

bool QEProject::environmentNameExists(std::string_view name, const QEEnvironment* except) const
{
    return QEObject::objectValueExists(except, name, "name", m_environments);
}

std::shared_ptr<QEEnvironment> QEProject::defaultEnvironment() const
{
    auto environment = std::make_shared<QEEnvironment>();
    // The environment is named against the present list but not added to it; insertEnvironments
    // does that and sets the owner.
    environment->setName(QEObject::objectValueByValue(nullptr, "Environment", "name", m_environments));
    return environment;
}

void QEProject::insertEnvironments(const EnvironmentList& environments)
{
    auto me = self<QEProject>();
    collection::insertChildren<QEEnvironment>(
        m_environments, environments, {"name"}, [this](QEEnvironment& e) { e.setProject(this); },
        context().undoManager(), this, [me, environments] { me->removeEnvironments(environments); },
        [&](const IndexSet& indexes) {
            context().notifications().post(
                ProjectEnvironmentsChangedNotification{me, environments, ChangeOperation::Insert, indexes});
        });
}

void QEProject::removeEnvironments(const EnvironmentList& environments)
{
    auto me = self<QEProject>();
    // Noted before the removal so that the undo knows whether to select the environment again. It
    // stays null when the selection is not among those removed.
    std::shared_ptr<QEEnvironment> deselected;
    if (m_selectedEnvironment &&
        std::find(environments.begin(), environments.end(), m_selectedEnvironment) != environments.end())
        deselected = m_selectedEnvironment;
    collection::removeChildren<QEEnvironment>(
        m_environments, environments, context().undoManager(), this,
        [me, deselected](const EnvironmentList& removed) {
            // The insert has to come first, because selectEnvironment treats an environment that
            // is not in the list as none.
            return [me, removed, deselected] {
                me->insertEnvironments(removed);
                if (deselected)
                    me->selectEnvironment(deselected);
            };
        },
        [&](const IndexSet& indexes) {
            context().notifications().post(
                ProjectEnvironmentsChangedNotification{me, environments, ChangeOperation::Remove, indexes});
        });
    if (deselected)
        selectEnvironment(nullptr);
}

void QEProject::appendEnvironment(std::shared_ptr<QEEnvironment> environment)
{
    // Adds without undo or notification. The owner is set before the move, which leaves
    // environment null; a null argument is not allowed.
    environment->setProject(this);
    m_environments.push_back(std::move(environment));
}

std::vector<std::string> QEProject::environmentProblems() const
{
    std::vector<std::string> problems;
    std::map<std::string, int, std::less<>> counts;
    // Reports when the count reaches exactly 2, so a name used three times, counted 1, 2, 3, gives
    // one message and not two.
    for (const auto& e : m_environments)
        if (++counts[e->name()] == 2)
            problems.push_back(format("Project '%@' defines environment '%@' more than once", name(), e->name()));
    for (const auto& e : m_environments) {
        auto more = e->duplicateVariableProblems();
        problems.insert(problems.end(), more.begin(), more.end());
    }
    return problems;
}

std::shared_ptr<QEProject> QEProject::copy() const
{
    // Going through the dictionary yields new child objects throughout, sharing none with this
    // project, but drops whatever toDict leaves out.
    auto copy = fromDict(toDict());
    // Secret values are not in the dictionary form; the copy has the same environments and
    // variables in the same order.
    for (std::size_t e = 0; e < m_environments.size() && e < copy->m_environments.size(); ++e) {
        // Variables are paired by position, not by name, since names may repeat. The bounds on
        // both sides guard against lists of different length.
        const auto& from = m_environments[e]->variables();
        const auto& to = copy->m_environments[e]->variables();
        for (std::size_t v = 0; v < from.size() && v < to.size(); ++v)
            if (from[v]->isSecret())
                to[v]->setVariableValue(from[v]->value());
    }
    // So are the authentication's secrets, of the project and of each Api (same order).
    auto carryAuth = [](const RequestAuth& from, QEObject& to) {
        // A secret that is not stored is skipped, leaving the copy's value as loaded. Taking the
        // target as a QEObject lets one function serve both the project and its Apis.
        for (std::string_view key : {"authToken", "authPassword", "authKeyValue"})
            if (auto value = from.storedSecret(key))
                to.assignValue(key, *value);
    };
    carryAuth(m_auth, *copy);
    const auto fromApis = m_apis->allChildren();
    const auto toApis = copy->m_apis->allChildren();
    for (std::size_t i = 0; i < fromApis.size() && i < toApis.size(); ++i)
        carryAuth(fromApis[i]->auth(), *toApis[i]);
    return copy;
}

}  // namespace vantor
