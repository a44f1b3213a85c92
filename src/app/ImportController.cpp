/*
 * Reads a file or a pasted text, shows what an import of it would bring, and merges that into the
 * workspace on request. openFile() and openText() store the text, and preview() parses it into
 * m_preview, or into m_problem when there is nothing to show. Changing the format or the smart
 * option parses again; changing the target only rewrites the summary. The workspace is first
 * touched in importNow(), which uses up the preview.
 */
#include "ImportController.h"

#include <filesystem>
#include <fstream>

#include "import/ImportMerge.h"
#include "import/ImportSummary.h"
#include "util/Format.h"

namespace vantor {

namespace {

// The order is shared with formats(), where "Detect" comes first: choice n stands for kFormats[n -
// 1].
constexpr ImportFormat kFormats[] = {ImportFormat::Curl, ImportFormat::Har, ImportFormat::Postman,
                                     ImportFormat::OpenApi};

std::string formatTitle(ImportFormat format)
{
    switch (format) {
        case ImportFormat::Curl:
            return "cURL command";
        case ImportFormat::Har:
            return "HAR (browser network log)";
        case ImportFormat::Postman:
            return "Postman collection";
        case ImportFormat::OpenApi:
            return "OpenAPI / Swagger";
    }
    return {};
}

}  // namespace

ImportController::ImportController(UiHost& host, WorkspaceProjectList& projects)
    : ViewController(host), m_projects(projects)
{
}

void ImportController::openFile(const std::string& path)
{
    m_sourceName = std::filesystem::path(path).filename().string();
    // Emptied before any check, so that after a failed read a later preview() cannot bring back
    // the previous file's contents.
    m_text.clear();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) {
        m_preview.reset();
        m_summary.clear();
        m_problem = format("%@ could not be read.", m_sourceName);
        notifyChanged({});
        return;
    }
    // The size is checked before the text buffer is allocated, so an oversized file costs no
    // memory. The shift by 20 turns bytes into whole MB for the message.
    if (size > kMaxFileBytes) {
        m_preview.reset();
        m_summary.clear();
        m_problem = format("%@ is larger than %@ MB: it is not imported.", m_sourceName,
                           static_cast<long>(kMaxFileBytes >> 20));
        notifyChanged({});
        return;
    }
    m_text.resize(static_cast<std::size_t>(size));
    in.read(m_text.data(), static_cast<std::streamsize>(m_text.size()));
    // Trims the buffer to the bytes really read, in case the file became shorter after its size
    // was taken; otherwise zero bytes would trail the text.
    m_text.resize(static_cast<std::size_t>(in.gcount()));
    m_options.sourceName = m_sourceName;
    preview();
}

void ImportController::openText(std::string text, std::string sourceName)
{
    m_text = std::move(text);
    m_sourceName = std::move(sourceName);
    m_options.sourceName = m_sourceName;
    preview();
}

const std::vector<std::string>& ImportController::formats()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out{"Detect"};
        for (ImportFormat f : kFormats)
            out.push_back(formatTitle(f));
        return out;
    }();
    return names;
}

void ImportController::chooseFormat(std::size_t index)
{
    if (index >= formats().size() || index == m_format)
        return;
    m_format = index;
    preview();
}

// Looks at the text itself and ignores the chosen format, so it can differ from what preview() was
// told to use.
std::string ImportController::detectedFormat() const
{
    if (auto f = detectImportFormat(m_text))
        return formatTitle(*f);
    return "unknown";
}

std::vector<std::string> ImportController::targets() const
{
    std::vector<std::string> out{"New projects"};
    for (const auto& p : m_projects.projects())
        out.push_back(format("Into \"%@\"", p->name()));
    return out;
}

// Target 0 is "New projects" and gives an empty name; target n is projects[n - 1]. With two
// projects, 2 names the second, and a target left at 3 after a project went away gives an empty
// name instead of reading past the end.
std::string ImportController::targetName() const
{
    const auto& projects = m_projects.projects();
    return m_target > 0 && m_target <= projects.size() ? std::string(projects[m_target - 1]->name()) : std::string();
}

// The upper bound is size() itself, not size() - 1, because entry 0 of targets() is no project.
void ImportController::chooseTarget(std::size_t index)
{
    if (index > m_projects.projects().size() || index == m_target)
        return;
    m_target = index;
    // The same projects, only told as going elsewhere: no need to import again.
    if (m_preview) {
        summarize();
        notifyChanged({});
    }
}

void ImportController::setSmart(bool smart)
{
    if (smart == m_options.smart)
        return;
    m_options.smart = smart;
    preview();
}

// Clears the earlier result first, so that either m_preview or m_problem is set afterwards, never
// both. The format stays empty for "Detect", which leaves the choice to importText().
void ImportController::preview()
{
    m_preview.reset();
    m_summary.clear();
    m_problem.clear();
    std::optional<ImportFormat> format;
    if (m_format > 0)
        format = kFormats[m_format - 1];
    ImportResult result = importText(m_text, format, m_options);
    if (!result.ok()) {
        m_problem = result.error ? result.error->describe(m_sourceName) : std::string("Nothing to import.");
    } else if (result.outcome->projects.empty()) {
        m_problem = "The file holds nothing to import.";
    } else {
        m_preview = std::move(result.outcome);
        summarize();
    }
    notifyChanged({});
}

// Needs m_preview to be set; both callers make sure of it.
void ImportController::summarize()
{
    m_summary = importSummaryLines(*m_preview, targetName());
    for (const auto& line : m_preview->leftOut)
        m_summary.push_back("Left out: " + line);
}

// The outcome is moved out and m_preview reset before the merge, so a second call returns an empty
// list instead of importing twice. The result is the one target project when the merge had one,
// otherwise the projects it added.
ProjectList ImportController::importNow()
{
    if (!m_preview)
        return {};
    ImportOutcome outcome = std::move(*m_preview);
    m_preview.reset();
    const ImportMerge merge = mergeImportedProjects(m_projects, outcome.projects, targetName());
    m_summary.clear();
    notifyChanged({});
    if (merge.target)
        return {merge.target};
    return merge.addedProjects;
}

}  // namespace vantor
