#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

#include "Command.h"
#include "WorkspaceTree.h"
#include "json/JsonWriter.h"
#include "model/WorkspaceProjectList.h"
#include "util/Format.h"
#include "workspace/WorkspaceDocument.h"

namespace vantor::cli {

namespace {

class ShowCommand final : public Command {
public:
    explicit ShowCommand(CLI::App& app)
        : Command(*app.add_subcommand("show", "Print the projects, Apis, Beans and mappings of a workspace"))
    {
        subcommand().add_option("file", m_path, "Workspace file to read")->required();
        subcommand().add_flag("--json", m_json, "Print the workspace dictionary as indented JSON");
        addExample("vantor-cli show hello.vantor", "List the projects, their Apis with results, and the Beans");
        addExample("vantor-cli show hello.vantor --json", "Print everything the workspace file holds");
    }

    int run(std::ostream& out, std::ostream& err) override
    {
        // The user gets the one message the application shows for a workspace that does not
        // load, and the reason on a line of its own; a file without any project does not load.
        std::string reason;
        auto dict = readWorkspaceFile(m_path, &reason);
        ProjectList projects = dict ? QEProject::projectsForDictionary(*dict) : ProjectList{};
        if (projects.empty()) {
            err << format("Fail to open file %@", m_path) << "\n";
            err << (dict ? std::string(WorkspaceDocument::kNoProjectReason) : reason) << "\n";
            return 1;
        }
        if (m_json) {
            out << toPrettyJson(*dict) << "\n";
            return 0;
        }
        // The list gives the projects their rows and workspace, as when the application opens it.
        WorkspaceProjectList list;
        list.reloadProjects(projects);
        out << workspaceTree(list.projects());
        return 0;
    }

private:
    std::string m_path;
    bool m_json = false;
};

}  // namespace

std::unique_ptr<Command> addShowCommand(CLI::App& app)
{
    return std::make_unique<ShowCommand>(app);
}

}  // namespace vantor::cli
