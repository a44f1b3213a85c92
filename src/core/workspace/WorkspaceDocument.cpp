#include "workspace/WorkspaceDocument.h"

#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "model/GlobalSetting.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceArchive.h"

namespace vantor {

namespace {

// Streams the JSON text into the zip entry.
class EntrySink final : public JsonSink {
public:
    explicit EntrySink(ArchiveSink& entry) : m_entry(entry) {}
    bool write(const char* data, std::size_t size) override { return m_entry.write(data, size); }

private:
    ArchiveSink& m_entry;
};

}  // namespace

bool writeWorkspaceFile(const std::string& path, const JsonValue& workspaceDictionary, std::string* error)
{
    bool encoded = true;
    const bool written = writeWorkspaceArchive(
        path,
        [&](ArchiveSink& entry) {
            EntrySink sink(entry);
            encoded = writeJson(workspaceDictionary, sink);
            return encoded;
        },
        error);
    if (!encoded && error && error->empty())
        *error = "the workspace holds text that is not valid UTF-8";
    return written;
}

std::optional<JsonValue> readWorkspaceFile(const std::string& path, std::string* error)
{
    ArchiveReadResult archive = readWorkspaceArchive(path);
    if (!archive.ok) {
        if (error)
            *error = archive.error;
        return std::nullopt;
    }
    if (!isValidUtf8(archive.content)) {
        if (error)
            *error = "the workspace text is not UTF-8";
        return std::nullopt;
    }
    auto dict = parseJson(archive.content, error);
    if (!dict && error && error->empty())
        *error = "the workspace text is not JSON";
    return dict;
}

void WorkspaceDocument::setSaveURL(std::optional<std::string> path)
{
    m_saveURL = std::move(path);
    auto& defaults = AppContext::current().userDefaults();
    if (m_saveURL)
        defaults.setString(kLastSavedPathKey, *m_saveURL);
    defaults.synchronize();
}

JsonValue WorkspaceDocument::workspaceDictionary() const
{
    return m_projects.workspaceDictionary(GlobalSetting::shared().toDict());
}

bool WorkspaceDocument::autoSaveAll()
{
    AppContext& ctx = AppContext::current();
    if (m_saving || !ctx.isModified())
        return false;
    m_saving = true;
    bool written = false;
    if (m_saveURL && !m_saveURL->empty()) {
        vlog("auto saving...");
        std::string error;
        if (writeWorkspaceFile(*m_saveURL, workspaceDictionary(), &error)) {
            ctx.userDefaults().setString(kLastSavedPathKey, *m_saveURL);
            ctx.userDefaults().synchronize();
            ctx.setModified(false);
            vlog("auto save finished...");
            written = true;
        } else {
            vlog("auto save failed: " + error);
        }
    }
    m_saving = false;
    return written;
}

bool WorkspaceDocument::loadFile(const std::string& path, std::string* error)
{
    if (path.empty())
        return false;
    auto dict = readWorkspaceFile(path, error);
    if (!dict)
        return false;
    ProjectList loaded = QEProject::projectsForDictionary(*dict);
    if (loaded.empty()) {
        if (error)
            *error = "the file holds no project";
        return false;
    }
    // Only a workspace that loads replaces the settings, so a failed load changes nothing.
    if (const JsonValue* setting = dict->find("workspace_setting"); setting && setting->isObject())
        GlobalSetting::shared().reloadWithDict(*setting);
    setSaveURL(path);
    m_projects.reloadProjects(loaded);
    return true;
}

void WorkspaceDocument::resetToNewWorkspace()
{
    m_saveURL.reset();
    m_projects.reloadProjects({});
    AppContext::current().undoManager().removeAllActions();
}

}  // namespace vantor
