/*
 * Implements the export command, which writes chosen Beans and Apis of a workspace project as
 * source files. `run` turns the parsed options into one `ExportRequest`, resolving every given
 * name to an object of the project, and passes it to the export engine in a single call. All names
 * are resolved before that call, so a misspelt one ends the command before the engine writes
 * anything. The paths of written files go to the output stream, messages to the error stream.
 */
#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "Command.h"
#include "ProjectSelection.h"
#include "export/QEExportEngine.h"
#include "util/Format.h"
#include "workspace/WorkspaceDocument.h"

namespace vantor::cli {

namespace {

class ExportCommand final : public Command {
public:
    explicit ExportCommand(CLI::App& app)
        : Command(*app.add_subcommand("export", "Write a project's Beans and Apis as Objective-C and Java sources"))
    {
        subcommand().add_option("file", m_path, "Workspace file to read")->required();
        subcommand().add_option("--project", m_project, "Project name (default: the only project)")->type_name("NAME");
        // The check lets only these three words through, and `run` relies on it when it derives
        // the two language switches.
        subcommand()
            .add_option("--lang", m_lang, "Target language")
            ->type_name("LANG")
            ->required()
            ->check(CLI::IsMember({"objc", "java", "all"}));
        subcommand().add_option("--out", m_out, "Destination folder")->type_name("DIR")->required();
        subcommand()
            .add_option("--bean", m_beans, "A Bean to export, by name or class name (default: all)")
            ->type_name("NAME");
        subcommand().add_option("--api", m_apis, "An Api to export, by name (default: all)")->type_name("NAME");
        addExample("vantor-cli export hello.vantor --lang all --out generated",
                   "Write every Bean and Api as Objective-C and Java below generated/Helloworld/");
        addExample("vantor-cli export hello.vantor --lang java --out src --bean User --api users",
                   "Write the User Bean and the users Api as Java only");
    }

    int run(std::ostream& out, std::ostream& err) override
    {
        WorkspaceDocument document;
        std::shared_ptr<QEProject> project = loadProject(document, m_path, m_project, err);
        if (!project)
            return 1;

        ExportRequest request;
        // Each language is on unless the other one alone was asked for: "java" gives false and
        // true, "objc" true and false, "all" true for both.
        request.objc = m_lang != "java";
        request.java = m_lang != "objc";
        request.destination = m_out;
        // No --bean means all Beans, and the loop below then has nothing to do. Beans and Apis are
        // chosen separately: giving only --api still exports every Bean.
        if (m_beans.empty())
            request.beans = project->beans()->allChildren();
        for (const std::string& name : m_beans) {
            std::shared_ptr<QEBean> found;
            // Either the name or the class name may match. The search runs to the end, so the last
            // match wins.
            for (const auto& b : project->beans()->allChildren())
                if (b->name() == name || b->beanName() == name)
                    found = b;
            if (!found) {
                err << format("No Bean named %@ in project %@", name, project->name()) << "\n";
                return 1;
            }
            request.beans.push_back(found);
        }
        // The same rule as for Beans, but an Api is matched by its name alone.
        if (m_apis.empty())
            request.apis = project->apis()->allChildren();
        for (const std::string& name : m_apis) {
            std::shared_ptr<QEApi> found;
            for (const auto& a : project->apis()->allChildren())
                if (a->name() == name)
                    found = a;
            if (!found) {
                err << format("No Api named %@ in project %@", name, project->name()) << "\n";
                return 1;
            }
            request.apis.push_back(found);
        }

        const ExportResult result = QEExportEngine::exportProject(*project, request);
        if (!result.ok) {
            for (const std::string& error : result.errors)
                err << error << "\n";
            // A failed export can still have written some files. They are listed even then, so
            // that the user knows what is in the folder, and the message appears only when there
            // are none.
            if (result.written.empty())
                err << "Export failed; nothing was written\n";
            for (const std::string& file : result.written)
                out << file << "\n";
            return 1;
        }
        for (const std::string& file : result.written)
            out << file << "\n";
        return 0;
    }

private:
    std::string m_path;
    std::string m_project;
    std::string m_lang;
    std::string m_out;
    // Empty stands for "all", not for "none".
    std::vector<std::string> m_beans;
    std::vector<std::string> m_apis;
};

}  // namespace

std::unique_ptr<Command> addExportCommand(CLI::App& app)
{
    return std::make_unique<ExportCommand>(app);
}

}  // namespace vantor::cli
