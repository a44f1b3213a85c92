#include <CLI/CLI.hpp>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "Command.h"
#include "ProjectSelection.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "mapping/MappingRows.h"
#include "mapping/QEMappingEngine.h"
#include "runtime/AppContext.h"
#include "util/Format.h"
#include "workspace/WorkspaceDocument.h"

namespace vantor::cli {

namespace {

class MapCommand final : public Command {
public:
    explicit MapCommand(CLI::App& app)
        : Command(*app.add_subcommand("map", "Show an Api's response beside the project's Beans, row by row"))
    {
        subcommand().add_option("file", m_path, "Workspace file to read")->required();
        subcommand().add_option("--project", m_project, "Project name (default: the only project)");
        subcommand().add_option("--api", m_api, "Api name")->required();
        subcommand().add_option("--body", m_body, "Read the response body from this JSON file instead");
        subcommand().add_flag("--json", m_json, "Print the rows as a JSON array");
        subcommand().add_flag("--smart", m_smart, "Smart-map every top-level row before printing");
        subcommand().add_flag("--save", m_save, "Write the resulting Beans and mappings back into the workspace");
    }

    int run(std::ostream& out, std::ostream& err) override
    {
        WorkspaceDocument document;
        std::shared_ptr<QEProject> project = loadProject(document, m_path, m_project, err);
        if (!project)
            return 1;
        std::shared_ptr<QEApi> api;
        for (const auto& a : project->apis()->allChildren())
            if (a->name() == m_api)
                api = a;
        if (!api) {
            err << format("No Api named %@ in project %@", m_api, project->name()) << "\n";
            return 1;
        }

        // A body from a file is mapped through a result of its own, taken out again before
        // anything is saved: --save writes Beans and mappings, not the body.
        std::shared_ptr<QEApiResult> previous = api->selectedResult();
        std::shared_ptr<QEApiResult> scratch;
        std::string body;
        if (!m_body.empty()) {
            std::ifstream in(m_body, std::ios::binary);
            if (!in) {
                err << format("Fail to open file %@", m_body) << "\n";
                return 1;
            }
            std::ostringstream text;
            text << in.rdbuf();
            body = text.str();
            scratch = std::make_shared<QEApiResult>();
            scratch->setResponseJsonString(body);
            api->appendResult(scratch);
            api->switchResult(scratch);
        } else if (api->selectedResult()) {
            body = api->selectedResult()->responseJsonString();
        } else {
            err << format("Api %@ has no result; give one with --body", api->name()) << "\n";
            return 1;
        }
        if (!parseJson(body)) {
            err << "Json parse failed\n";
            return 2;
        }

        if (m_smart) {
            QEUndoManager& undo = AppContext::current().undoManager();
            undo.beginUndoGrouping();
            for (std::size_t i = 0; i < api->fields().size(); ++i) {
                api->reloadMappingFields();
                QEMappingEngine::smartMapJsonField(api->fields()[i], api->beanFields()[i], *project);
            }
            undo.endUndoGrouping();
        }
        api->reloadMappingFields();
        const auto rows = mappingRows(api->fields(), api->beanFields());
        if (m_json)
            out << toPrettyJson(mappingRowsToJson(rows)) << "\n";
        else
            out << renderMappingRows(rows);

        if (m_save) {
            if (scratch) {
                api->removeResults({scratch});
                api->switchResult(previous);
            }
            std::string error;
            if (!writeWorkspaceFile(m_path, document.workspaceDictionary(), &error)) {
                err << format("Fail to save file %@", m_path) << ": " << error << "\n";
                return 1;
            }
        }
        return 0;
    }

private:
    std::string m_path;
    std::string m_project;
    std::string m_api;
    std::string m_body;
    bool m_json = false;
    bool m_smart = false;
    bool m_save = false;
};

}  // namespace

std::unique_ptr<Command> addMapCommand(CLI::App& app)
{
    return std::make_unique<MapCommand>(app);
}

}  // namespace vantor::cli
