#pragma once

#include <optional>
#include <string>

#include "model/WorkspaceProjectList.h"
#include "workspace/WorkspaceArchive.h"
#include "workspace/WorkspaceSecrets.h"

namespace vantor {

// The open workspace: its projects, the file it lives in, and the two operations that touch
// that file, writing (autoSaveAll) and reading (loadFile). The window logic adds the dialogs.
class WorkspaceDocument final {
public:
    static constexpr const char* kLastSavedPathKey = "QEFILE_LASTSAVED_PATH_KEY";
    static constexpr const char* kNoProjectReason = "the file holds no project";

    // The document keeps its settings, undo history and modified flag in the given context;
    // without one, in the context installed where it is made.
    WorkspaceDocument();
    explicit WorkspaceDocument(AppContext& context) : m_context(context), m_projects(context) {}

    WorkspaceProjectList& projects() { return m_projects; }
    const WorkspaceProjectList& projects() const { return m_projects; }

    const std::optional<std::string>& saveURL() const { return m_saveURL; }
    // Stores the location; a location is also remembered as the last saved path. The user
    // defaults are flushed either way.
    void setSaveURL(std::optional<std::string> path);
    bool isSaving() const { return m_saving; }
    // Why the last write failed (empty after a successful one).
    const std::string& lastSaveError() const { return m_lastSaveError; }

    // Writes the workspace when it is modified and has a file. Only a complete write clears
    // the modified flag; a failed one leaves the old file and the flag as they were (the next
    // timer tick tries again). Returns whether a file was written.
    bool autoSaveAll();
    // Reads a workspace file and replaces the projects. Any failure (missing, not a zip, too
    // large, not UTF-8, not JSON, not a workspace, no project) returns false and changes
    // nothing. The modified flag is not touched. A file that loads has the leftovers of its
    // killed saves removed (removeSaveLeftovers).
    bool loadFile(const std::string& path, std::string* error = nullptr);

    // loadFile in two halves, so the reading (the slow part: inflating, parsing, making the
    // projects) can run off the main thread: read touches nothing of the document; install
    // replaces the workspace with what was read, on the main thread.
    struct Read {
        JsonValue dictionary;
        ProjectList projects;
    };
    static std::optional<Read> read(const std::string& path, std::string* error = nullptr);
    void install(Read read, const std::string& path);
    // Starts an empty, untitled workspace with no undo history.
    void resetToNewWorkspace();

    // The workspace dictionary as it is saved (with "workspace_id" once the workspace has one).
    JsonValue workspaceDictionary() const;

    // The values of secret variables: kept in a store (in memory until the program sets the
    // keyring with secrets().setStore), never in the file.
    WorkspaceSecrets& secrets() { return m_secrets; }
    const WorkspaceSecrets& secrets() const { return m_secrets; }
    // What the last successful load found worth telling the user: secrets whose value was not
    // found, environments or variables defined twice. Empty after a clean load.
    const std::vector<std::string>& loadWarnings() const { return m_loadWarnings; }
    // Secret values the store refused at the last save (the file was written without them,
    // as always, and they stay in memory). Empty when every value was stored.
    const std::vector<std::string>& secretProblems() const { return m_secretProblems; }

private:
    AppContext& m_context;
    WorkspaceProjectList m_projects;
    std::optional<std::string> m_saveURL;
    bool m_saving = false;
    std::string m_lastSaveError;
    WorkspaceSecrets m_secrets;
    std::vector<std::string> m_loadWarnings;
    std::vector<std::string> m_secretProblems;
};

// Writes the dictionary into a workspace file (atomically; see writeWorkspaceArchive). A text
// over `maxBytes` (the size the loader accepts) is not written at all and the old file stays.
bool writeWorkspaceFile(const std::string& path, const JsonValue& workspaceDictionary, std::string* error = nullptr,
                        std::size_t maxBytes = kDefaultMaxWorkspaceBytes);
// Reads a workspace file's dictionary: nothing for any failure, with the reason in `error`.
std::optional<JsonValue> readWorkspaceFile(const std::string& path, std::string* error = nullptr);

}  // namespace vantor
