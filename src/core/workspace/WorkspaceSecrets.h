#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/QEProject.h"
#include "secrets/SecretStore.h"

namespace vantor {

// The values of a workspace's secrets, kept out of its file: its secret variables and the
// authentication values (tokens, passwords, API keys) of its projects and Apis that are not a
// ${NAME} reference. The file holds the workspace's id ("workspace_id"); the values live in a
// SecretStore under {workspace id, project, environment, variable} for a variable and
// {workspace id, project, "", "auth:project/KEY"} or {..., "auth:api/API/KEY"} for an
// authentication value (no variable name holds ':').
//
// - The id is made (a random UUID) the first time a workspace with secrets is saved, so a
//   workspace without secrets never gets one and its file stays as it was.
// - An id belongs to one file: saving to another file than the one it was read from or last
//   written to (Save As) makes a new id, so the two files keep their own secrets.
// - A save puts the values that changed since the last save or load, and erases the keys of
//   this file that no longer stand for a secret (the variable, its environment or project was
//   removed or renamed, or it is no longer secret).
class WorkspaceSecrets final {
public:
    static constexpr const char* kWorkspaceIdKey = "workspace_id";

    // Starts with a store in memory; the program sets the keyring (chooseSecretStore).
    WorkspaceSecrets();

    const std::shared_ptr<SecretStore>& store() const { return m_store; }
    // A new store knows none of the values: the next save puts them all.
    void setStore(std::shared_ptr<SecretStore> store);

    const std::optional<std::string>& workspaceId() const { return m_id; }
    // The store's key of a secret variable of a project of this workspace (the id made when
    // missing).
    SecretKey keyFor(const QEProject& project, const QEEnvironment& environment, const QEVariable& variable);

    // Before a workspace read from `path` replaces the current one: takes its id from the
    // dictionary and the values of its secret variables from the store. Returns a problem text
    // for every secret whose value was not found.
    std::vector<std::string> load(const JsonValue& workspaceDictionary, const ProjectList& projects,
                                  const std::string& path);
    // Before the projects are written to `path`: puts the values, erases what is stale, and
    // returns a problem text for every value the store refused (the file is written anyway;
    // those values stay in memory). Then add the id with addId.
    std::vector<std::string> save(const ProjectList& projects, const std::string& path);
    // Writes "workspace_id" into the workspace dictionary when the workspace has an id.
    void addId(JsonValue& workspaceDictionary) const;
    // An empty, untitled workspace: no id, nothing known about the store.
    void reset();

private:
    std::shared_ptr<SecretStore> m_store;
    std::optional<std::string> m_id;
    // The file the id belongs to (empty until the workspace is first saved or read).
    std::string m_idPath;
    // What this workspace's file has in the store, as far as this session knows.
    std::map<SecretKey, std::string> m_stored;
};

}  // namespace vantor
