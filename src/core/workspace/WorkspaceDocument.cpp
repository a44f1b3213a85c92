/*
 * Saves the open workspace as JSON text inside a zip archive and loads it back. A save runs from
 * autoSaveAll through the secret store and workspaceDictionary to writeWorkspaceFile, which
 * streams the text through a size-counting sink. A load runs in two steps: read builds a
 * dictionary and projects without touching the document, then install puts them in place. The
 * context's modified flag decides whether a save is due, and m_saveURL where it goes.
 */
#include "workspace/WorkspaceDocument.h"

#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "model/GlobalSetting.h"
#include "runtime/AppContext.h"
#include "util/Format.h"
#include "workspace/WorkspaceArchive.h"

namespace vantor {

// The current context is looked up once, here; m_context is a reference, so a context installed
// later is not picked up.
WorkspaceDocument::WorkspaceDocument() : WorkspaceDocument(AppContext::current()) {}

namespace {

// Streams the JSON text into the zip entry, counting it against the size the loader accepts.
class EntrySink final : public JsonSink {
public:
    EntrySink(ArchiveSink& entry, std::size_t maxBytes) : m_entry(entry), m_left(maxBytes) {}
    bool write(const char* data, std::size_t size) override
    {
        // Checking before subtracting keeps the unsigned m_left from wrapping. With a limit of 10,
        // a chunk of 6 leaves 4; a following chunk of 4 still fits, while one of 5 is refused
        // whole and sets m_tooLarge.
        if (size > m_left) {
            m_tooLarge = true;
            return false;
        }
        m_left -= size;
        return m_entry.write(data, size);
    }
    bool tooLarge() const { return m_tooLarge; }

private:
    ArchiveSink& m_entry;
    std::size_t m_left;
    bool m_tooLarge = false;
};

}  // namespace

bool writeWorkspaceFile(const std::string& path, const JsonValue& workspaceDictionary, std::string* error,
                        std::size_t maxBytes)
{
    // These starting values stand if the callback never runs, so the archive writer's own error is
    // then kept.
    bool encoded = true;
    bool tooLarge = false;
    const bool written = writeWorkspaceArchive(
        path,
        [&](ArchiveSink& entry) {
            EntrySink sink(entry, maxBytes);
            encoded = writeJson(workspaceDictionary, sink);
            // The sink ends with the callback, so its verdict is copied out for choosing the
            // message below.
            tooLarge = sink.tooLarge();
            return encoded;
        },
        error);
    // A file the loader would refuse is never written: the old file stays as it was.
    if (tooLarge && error)
        *error = format("the workspace is larger than the %@ a workspace file may hold", byteCountText(maxBytes));
    else if (!encoded && error && error->empty())
        *error = "the workspace holds text that is not valid UTF-8";
    return written;
}

std::optional<JsonValue> readWorkspaceFile(const std::string& path, std::string* error)
{
    // Without a limit argument the default of 1 << 30 bytes applies, the same default
    // writeWorkspaceFile has.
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
    std::string detail;
    auto dict = parseJson(archive.content, &detail);
    if (!dict && error)
        *error = detail.empty() ? "the workspace text is not JSON" : "the workspace text is not JSON: " + detail;
    return dict;
}

void WorkspaceDocument::setSaveURL(std::optional<std::string> path)
{
    m_saveURL = std::move(path);
    auto& defaults = m_context.userDefaults();
    // Clearing the location leaves the remembered path in the user defaults as it was.
    if (m_saveURL)
        defaults.setString(kLastSavedPathKey, *m_saveURL);
    defaults.synchronize();
}

JsonValue WorkspaceDocument::workspaceDictionary() const
{
    JsonValue dict = m_projects.workspaceDictionary(m_context.service<GlobalSetting>().toDict());
    m_secrets.addId(dict);
    return dict;
}

bool WorkspaceDocument::autoSaveAll()
{
    AppContext& ctx = m_context;
    // The m_saving test turns away a call that arrives while a save is still running.
    if (m_saving || !ctx.isModified())
        return false;
    m_saving = true;
    bool written = false;
    if (m_saveURL && !m_saveURL->empty()) {
        vlog(LogLevel::Info, "auto saving...");
        std::string error;
        m_lastSaveError.clear();
        // The values go to the store first: the file names them, and a file is never written
        // with a secret in it.
        m_secretProblems = m_secrets.save(m_projects.projects(), *m_saveURL);
        // A refused secret is only logged and kept in m_secretProblems; the file is still written.
        for (const auto& problem : m_secretProblems)
            vlog(LogLevel::Warning, problem);
        // The dictionary is built only now because m_secrets.save may just have created the
        // workspace id. Built earlier, a first save would lack the id, and the next load could not
        // find the secrets.
        if (writeWorkspaceFile(*m_saveURL, workspaceDictionary(), &error)) {
            ctx.userDefaults().setString(kLastSavedPathKey, *m_saveURL);
            ctx.userDefaults().synchronize();
            ctx.setModified(false);
            vlog(LogLevel::Info, "auto save finished...");
            written = true;
        } else {
            vlog(LogLevel::Warning, "auto save failed: " + error);
            m_lastSaveError = error;
        }
    }
    m_saving = false;
    return written;
}

bool WorkspaceDocument::loadFile(const std::string& path, std::string* error)
{
    auto done = read(path, error);
    if (!done)
        return false;
    install(std::move(*done), path);
    return true;
}

std::optional<WorkspaceDocument::Read> WorkspaceDocument::read(const std::string& path, std::string* error)
{
    if (path.empty())
        return std::nullopt;
    auto dict = readWorkspaceFile(path, error);
    if (!dict)
        return std::nullopt;
    ProjectList loaded = QEProject::projectsForDictionary(*dict);
    if (loaded.empty()) {
        if (error)
            *error = kNoProjectReason;
        return std::nullopt;
    }
    return Read{std::move(*dict), std::move(loaded)};
}

void WorkspaceDocument::install(Read read, const std::string& path)
{
    const JsonValue& dict = read.dictionary;
    // Fills the stored secret values into the loaded project objects, so it comes before
    // reloadProjects hands them over.
    std::vector<std::string> warnings = m_secrets.load(dict, read.projects, path);
    for (const auto& project : read.projects) {
        auto problems = project->environmentProblems();
        warnings.insert(warnings.end(), problems.begin(), problems.end());
    }
    m_loadWarnings = std::move(warnings);
    // Only a workspace that loads replaces the settings, so a failed load changes nothing.
    if (const JsonValue* setting = dict.find("workspace_setting"); setting && setting->isObject())
        m_context.service<GlobalSetting>().reloadWithDict(*setting);
    // m_secrets.load got this same path, so the next save here keeps the workspace id; a save to a
    // different path gets a new one.
    setSaveURL(path);
    m_projects.reloadProjects(read.projects);
    // Saves of this file that were killed left their temporary files; a live one keeps its.
    removeSaveLeftovers(path);
}

void WorkspaceDocument::resetToNewWorkspace()
{
    m_saveURL.reset();
    // Forgets the id but erases nothing from the store, so the previous file still finds its
    // secrets when reopened.
    m_secrets.reset();
    m_loadWarnings.clear();
    m_secretProblems.clear();
    m_projects.reloadProjects({});
    m_context.undoManager().removeAllActions();
}

}  // namespace vantor
