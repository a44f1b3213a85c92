#include "workspace/WorkspaceSecrets.h"

#include <set>

#include "model/DictRead.h"
#include "runtime/Log.h"
#include "util/Format.h"
#include "util/Uuid.h"

namespace vantor {

namespace {

template <class Visit>
void forEachSecret(const ProjectList& projects, Visit visit)
{
    for (const auto& project : projects)
        for (const auto& environment : project->environments())
            for (const auto& variable : environment->variables())
                if (variable->isSecret())
                    visit(*project, *environment, *variable);
}

std::string secretText(const SecretKey& key)
{
    return format("the secret '%@' of environment '%@' in project '%@'", key.name, key.environment, key.project);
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
    forEachSecret(projects, [&](const QEProject& project, const QEEnvironment& environment, QEVariable& variable) {
        SecretKey key{id.value_or(std::string()), project.name(), environment.name(), variable.name()};
        if (!asked.insert(key).second)  // a repeated name: its value is the first one's
            return;
        if (!id) {
            problems.push_back(
                format("The value of the secret '%@' of environment '%@' in project '%@' was not "
                       "found: the workspace has no id to find it by",
                       variable.name(), environment.name(), project.name()));
            return;
        }
        std::string error;
        if (auto value = m_store->get(key, &error)) {
            variable.setVariableValue(*value);
            stored.emplace(std::move(key), std::move(*value));
        } else if (!error.empty()) {
            problems.push_back(format("The value of %@ could not be read: %@", secretText(key), error));
        } else {
            problems.push_back(format("The value of %@ was not found in the %@", secretText(key),
                                      m_store->persistent() ? "keyring" : "secrets of this session"));
        }
    });
    // Repeated names share one key: the later variables get the first one's value too.
    forEachSecret(projects, [&](const QEProject& project, const QEEnvironment& environment, QEVariable& variable) {
        if (!id)
            return;
        auto it = stored.find(SecretKey{*id, project.name(), environment.name(), variable.name()});
        if (it != stored.end())
            variable.setVariableValue(it->second);
    });
    m_id = std::move(id);
    m_idPath = path;
    m_stored = std::move(stored);
    return problems;
}

std::vector<std::string> WorkspaceSecrets::save(const ProjectList& projects, const std::string& path)
{
    std::vector<std::string> problems;
    bool anySecret = false;
    forEachSecret(projects, [&](const QEProject&, const QEEnvironment&, const QEVariable&) { anySecret = true; });
    if (m_id && !m_idPath.empty() && m_idPath != path) {
        // Another file: it gets its own id, so the secrets of the file it came from stay.
        m_id.reset();
        m_stored.clear();
    }
    m_idPath = path;
    if (!anySecret && m_stored.empty())
        return problems;

    std::map<SecretKey, std::string> current;
    forEachSecret(projects,
                  [&](const QEProject& project, const QEEnvironment& environment, const QEVariable& variable) {
                      // The first variable of a name is the one that counts (as for ${NAME}).
                      current.try_emplace(keyFor(project, environment, variable), variable.value());
                  });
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
            problems.push_back(format("The value of %@ could not be stored: %@", secretText(key), error));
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
