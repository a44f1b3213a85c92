#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewController.h"
#include "import/Import.h"
#include "model/WorkspaceProjectList.h"

namespace vantor {

struct ImportChange {};

// The Import dialog: a file (a cURL command, a HAR file, a Postman collection, an OpenAPI or
// Swagger description) read and imported as a preview, its format detected or chosen, smart
// mapping one check away, and the project it goes into chosen (new projects, or everything into
// one of the workspace's). Nothing changes in the workspace until importNow(), which adds the
// preview's projects as one undo step.
class ImportController final : public ViewController<ImportChange> {
public:
    // Files larger than this are refused before they are read.
    static constexpr std::size_t kMaxFileBytes = std::size_t{512} << 20;

    ImportController(UiHost& host, WorkspaceProjectList& projects);

    // Reads the file and makes the preview; a file that cannot be read leaves problem() saying why.
    void openFile(const std::string& path);
    // The same for a text at hand (a pasted command).
    void openText(std::string text, std::string sourceName);
    const std::string& sourceName() const { return m_sourceName; }

    // "Detect", then the formats by name.
    static const std::vector<std::string>& formats();
    std::size_t chosenFormat() const { return m_format; }
    void chooseFormat(std::size_t index);
    // What the text was found to be ("OpenAPI / Swagger"), or "unknown".
    std::string detectedFormat() const;

    // "New projects", then the workspace's projects by name.
    std::vector<std::string> targets() const;
    std::size_t chosenTarget() const { return m_target; }
    void chooseTarget(std::size_t index);

    bool smart() const { return m_options.smart; }
    void setSmart(bool smart);

    // The preview: what will be made and what is left out, or why nothing can be.
    const std::vector<std::string>& summary() const { return m_summary; }
    const std::string& problem() const { return m_problem; }
    bool canImport() const { return m_preview.has_value(); }

    // Adds the preview's projects to the workspace (one undo step) and returns the projects that
    // took them in; empty when there is nothing to import.
    ProjectList importNow();

private:
    void preview();
    void summarize();
    std::string targetName() const;

    WorkspaceProjectList& m_projects;
    std::string m_text;
    std::string m_sourceName;
    std::size_t m_format = 0;
    std::size_t m_target = 0;
    ImportOptions m_options;
    std::optional<ImportOutcome> m_preview;
    std::vector<std::string> m_summary;
    std::string m_problem;
};

}  // namespace vantor
