/*
 * Prints the fields of one Api's response beside the project's Beans, and can map them and store
 * the outcome. Control runs straight through run(): load the workspace, find the Api, choose the
 * body, parse it into field trees, map on request, print, save on request. The steps share the
 * Api's selected result, so a body from a file takes that place until the rows are printed.
 * Failures return 1, but a body that cannot be read into the trees returns 2.
 */
#include <CLI/CLI.hpp>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "Command.h"
#include "ProjectSelection.h"
#include "json/JsonReader.h"
#include "mapping/ApiFieldTrees.h"
#include "mapping/MappingRows.h"
#include "mapping/QEMappingEngine.h"
#include "runtime/AppContext.h"
#include "util/Format.h"
#include "workspace/WorkspaceDocument.h"

namespace vantor::cli {

namespace {

// The whole file, read into a buffer of its size with room for the JSON reader behind it.
std::optional<std::string> readBodyFile(const std::string& path)
{
    // Opening at the end makes tellg() give the file's size, so the buffer can be sized before one
    // single read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0)
        return std::nullopt;
    std::string body;
    // Reserving comes first so that resize() stays inside that capacity: a 10-byte file gives a
    // size of 10 with room for at least 10 + kResponsePadding bytes.
    body.reserve(static_cast<std::size_t>(size) + QEApiResult::kResponsePadding);
    body.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    // An empty file skips the read and comes back as an empty string, which the caller tells apart
    // from nullopt, the sign of a failure.
    if (size > 0 && !in.read(body.data(), size))
        return std::nullopt;
    return body;
}

class MapCommand final : public Command {
public:
    // CLI11 writes the parsed values straight into the bound fields, so the object must stay alive
    // at the same address until parsing is done.
    explicit MapCommand(CLI::App& app)
        : Command(*app.add_subcommand("map", "Show an Api's response beside the project's Beans, row by row"))
    {
        subcommand().add_option("file", m_path, "Workspace file to read")->required();
        subcommand().add_option("--project", m_project, "Project name (default: the only project)")->type_name("NAME");
        subcommand().add_option("--api", m_api, "Api name")->type_name("NAME")->required();
        subcommand()
            .add_option("--body", m_body, "Read the response body from this JSON file instead")
            ->type_name("FILE");
        subcommand().add_flag("--json", m_json, "Print the rows as a JSON array");
        subcommand().add_flag("--smart", m_smart, "Smart-map every top-level row before printing");
        subcommand().add_flag("--save", m_save, "Write the resulting Beans and mappings back into the workspace");
        addExample("vantor-cli map hello.vantor --api users", "Show the users Api's last response beside the Beans");
        addExample("vantor-cli map hello.vantor --api users --body users.json --smart --save",
                   "Map the response in users.json to Beans and keep them in the workspace");
    }

    int run(std::ostream& out, std::ostream& err) override
    {
        WorkspaceDocument document;
        std::shared_ptr<QEProject> project = loadProject(document, m_path, m_project, err);
        if (!project)
            return 1;
        std::shared_ptr<QEApi> api;
        // The loop does not stop at a match, so among Apis of the same name the last one is used.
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
        if (!m_body.empty()) {
            std::optional<std::string> body = readBodyFile(m_body);
            if (!body) {
                err << format("Fail to open file %@", m_body) << "\n";
                return 1;
            }
            scratch = std::make_shared<QEApiResult>();
            scratch->setResponseJsonString(std::move(*body));
            // `previous` was read before this point; after the switch the Api no longer tells
            // which result was selected.
            api->appendResult(scratch);
            api->switchResult(scratch);
        } else if (!api->selectedResult()) {
            err << format("Api %@ has no result; give one with --body", api->name()) << "\n";
            return 1;
        }
        // Reading the body into the trees is the JSON check as well: one parse.
        if (const FieldTreesPtr read = ApiFieldTrees::of(*api).trees(); !read->isJson()) {
            err << (read->outOfMemory() ? notEnoughMemoryText(read->unreadBytes()) : std::string("Json parse failed"))
                << "\n";
            // Returning here comes before mapping, printing and saving, so the workspace file
            // stays as it was.
            return 2;
        }

        if (m_smart) {
            QEUndoManager& undo = AppContext::current().undoManager();
            undo.beginUndoGrouping();
            for (std::size_t i = 0; i < ApiFieldTrees::of(*api).trees()->topCount(); ++i) {
                // Fields are reloaded and trees fetched again for each row, and topCount() is read
                // again in the loop condition, so row 1 is looked up in trees loaded after row 0
                // was mapped. The undo group around the loop makes one undo step of it.
                api->reloadMappingFields();
                const FieldTreesPtr trees = ApiFieldTrees::of(*api).trees();
                QEMappingEngine::smartMapJsonField(trees->field(static_cast<FieldRow>(i), FieldSide::Json),
                                                   trees->field(static_cast<FieldRow>(i), FieldSide::Bean), *project);
            }
            undo.endUndoGrouping();
            api->reloadMappingFields();
        }
        // The rows go out one by one as they are read from the trees: a large response would
        // otherwise be held again as rows and once more as text.
        const FieldTreesPtr trees = ApiFieldTrees::of(*api).trees();
        if (m_json) {
            writeMappingRowsJson(*trees, out);
            out << "\n";
        } else {
            renderMappingRows(*trees, out);
        }

        if (m_save) {
            if (scratch) {
                // This has to wait until the rows are printed, because they are read from the
                // scratch body, and has to precede workspaceDictionary(), which gathers what is
                // written.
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
