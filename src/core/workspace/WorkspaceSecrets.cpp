#include "workspace/WorkspaceSecrets.h"

#include <functional>
#include <set>

#include "model/DictRead.h"
#include "runtime/Log.h"
#include "util/Format.h"
#include "util/Uuid.h"

namespace vantor {

namespace {

// One secret of the workspace: where the store keeps it (the workspace id left out), how to read
// and set its value, and whether the file says it exists (a secret variable does; an
// authentication's value leaves no trace in the file, so its absence from the store is no fault).
struct SecretSlot {
    SecretKey key;
    std::string description;
    bool declared = false;
    std::function<std::optional<std::string>()> value;
    std::function<void(const std::string&)> set;
};

constexpr std::string_view kAuthSecretKeys[] = {"authToken", "authPassword", "authKeyValue"};

std::string_view authSecretName(std::string_view key)
{
    return key == "authToken" ? "bearer token" : key == "authPassword" ? "password" : "API key";
}

// The authentication secrets of one owner: those it holds (`held`), or for a loaded file those
// its kind may have left in the store.
void addAuthSlots(std::vector<SecretSlot>& slots, const QEProject& project, QEObject& owner, const RequestAuth& auth,
                  const std::string& scope, const std::string& ownerText)
{
    for (std::string_view key : kAuthSecretKeys) {
        if (auto held = auth.secret(key); held && !auth.storedSecret(key))
            continue;  // a reference, saved in the file
        SecretSlot slot;
        slot.key = SecretKey{"", project.name(), "", "auth:" + scope + "/" + std::string(key)};
        slot.description = format("the %@ of %@", authSecretName(key), ownerText);
        slot.value = [&auth, key] { return auth.storedSecret(key); };
        slot.set = [&owner, key](const std::string& v) { owner.assignValue(key, v); };
        slots.push_back(std::move(slot));
    }
}

std::vector<SecretSlot> secretSlots(const ProjectList& projects)
{
    std::vector<SecretSlot> slots;
    for (const auto& project : projects) {
        for (const auto& environment : project->environments())
            for (const auto& variable : environment->variables())
                if (variable->isSecret()) {
                    QEVariable* v = variable.get();
                    slots.push_back(SecretSlot{SecretKey{"", project->name(), environment->name(), variable->name()},
                                               format("the secret '%@' of environment '%@' in project '%@'",
                                                      variable->name(), environment->name(), project->name()),
                                               true, [v]() -> std::optional<std::string> { return v->value(); },
                                               [v](const std::string& value) { v->setVariableValue(value); }});
                }
        const RequestAuth& projectAuth = project->auth();
        if (!projectAuth.type().empty())
            addAuthSlots(slots, *project, *project, projectAuth, "project", format("project '%@'", project->name()));
        for (const auto& api : project->apis()->allChildren()) {
            const RequestAuth& auth = api->auth();
            if (!auth.type().empty())
                addAuthSlots(slots, *project, *api, auth, "api/" + api->name(),
                             format("Api '%@' in project '%@'", api->name(), project->name()));
        }
    }
    return slots;
}

}  // namespace

WorkspaceSecrets::WorkspaceSecrets() : m_store(std::make_shared<MemorySecretStore>()) {}

void WorkspaceSecrets::setStore(std::shared_ptr<SecretStore> store)
{
    m_store = store ? std::move(store) : std::make_shared<MemorySecretStore>();
    m_stored.clear();
}

SecretKey WorkspaceSecrets::keyFor(const QEProject& project, const QEEnvironment& environment,
                                   const QEVariable& variable)
{
    if (!m_id)
        m_id = makeUuid();
    return SecretKey{*m_id, project.name(), environment.name(), variable.name()};
}

std::vector<std::string> WorkspaceSecrets::load(const JsonValue& workspaceDictionary, const ProjectList& projects,
                                                const std::string& path)
{
    std::vector<std::string> problems;
    std::optional<std::string> id = dictOptText(workspaceDictionary, kWorkspaceIdKey);
    if (id && id->empty())
        id.reset();
    std::map<SecretKey, std::string> stored;
    std::set<SecretKey> asked;
    std::vector<SecretSlot> slots = secretSlots(projects);
    for (SecretSlot& slot : slots) {
        slot.key.workspace = id.value_or(std::string());
        if (!asked.insert(slot.key).second)  // a repeated name: its value is the first one's
            continue;
        if (!id) {
            if (slot.declared)
                problems.push_back(
                    format("The value of %@ was not found: the workspace has no id to find it by", slot.description));
            continue;
        }
        std::string error;
        if (auto value = m_store->get(slot.key, &error)) {
            stored.emplace(slot.key, std::move(*value));
        } else if (!error.empty()) {
            problems.push_back(format("The value of %@ could not be read: %@", slot.description, error));
        } else if (slot.declared) {
            problems.push_back(format("The value of %@ was not found in the %@", slot.description,
                                      m_store->persistent() ? "keyring" : "secrets of this session"));
        }
    }
    // Repeated names share one key: the later variables get the first one's value too.
    for (SecretSlot& slot : slots)
        if (auto it = stored.find(slot.key); id && it != stored.end())
            slot.set(it->second);
    m_id = std::move(id);
    m_idPath = path;
    m_stored = std::move(stored);
    return problems;
}

std::vector<std::string> WorkspaceSecrets::save(const ProjectList& projects, const std::string& path)
{
    std::vector<std::string> problems;
    std::vector<SecretSlot> slots = secretSlots(projects);
    std::erase_if(slots, [](const SecretSlot& slot) { return !slot.value(); });
    if (m_id && !m_idPath.empty() && m_idPath != path) {
        // Another file: it gets its own id, so the secrets of the file it came from stay.
        m_id.reset();
        m_stored.clear();
    }
    m_idPath = path;
    if (slots.empty() && m_stored.empty())
        return problems;
    if (!m_id)
        m_id = makeUuid();

    std::map<SecretKey, std::string> current;
    std::map<SecretKey, std::string> descriptions;
    for (SecretSlot& slot : slots) {
        slot.key.workspace = *m_id;
        // The first variable of a name is the one that counts (as for ${NAME}).
        if (current.try_emplace(slot.key, *slot.value()).second)
            descriptions.emplace(slot.key, slot.description);
    }
    std::map<SecretKey, std::string> stored;
    for (auto& [key, value] : current) {
        auto known = m_stored.find(key);
        if (known != m_stored.end() && known->second == value) {
            stored.emplace(key, value);
            continue;
        }
        std::string error;
        if (m_store->put(key, value, &error))
            stored.emplace(key, value);
        else
            problems.push_back(format("The value of %@ could not be stored: %@", descriptions[key], error));
    }
    for (const auto& [key, value] : m_stored) {
        if (current.count(key))
            continue;
        std::string error;
        if (!m_store->erase(key, &error)) {
            vlog(LogLevel::Warning, "secrets: an old value stays in the store: " + error);
            stored.emplace(key, value);  // tried again at the next save
        }
    }
    m_stored = std::move(stored);
    return problems;
}

void WorkspaceSecrets::addId(JsonValue& workspaceDictionary) const
{
    if (m_id)
        workspaceDictionary.set(kWorkspaceIdKey, *m_id);
}

void WorkspaceSecrets::reset()
{
    m_id.reset();
    m_idPath.clear();
    m_stored.clear();
}

}  // namespace vantor
