/*
 * Creates a workspace file that holds the built-in example project. run() refuses to overwrite an
 * existing file without --force, wraps the project in a temporary project list and writes that
 * list's dictionary together with the shared global settings.
 */
#include <CLI/CLI.hpp>
#include <filesystem>
#include <ostream>
#include <string>

#include "Command.h"
#include "model/GlobalSetting.h"
#include "model/WorkspaceProjectList.h"
#include "util/Format.h"
#include "workspace/WorkspaceDocument.h"

namespace vantor::cli {

namespace {

class NewCommand final : public Command {
public:
    explicit NewCommand(CLI::App& app)
        : Command(*app.add_subcommand("new", "Create a workspace file holding the example project"))
    {
        subcommand().add_option("file", m_path, "Workspace file to create")->required();
        subcommand().add_flag("-f,--force", m_force, "Replace the file when it exists");
        addExample("vantor-cli new hello.vantor", "Write hello.vantor holding the example project Helloworld");
    }

    int run(std::ostream& out, std::ostream& err) override
    {
        // With an error_code, exists() returns false on a failed check instead of throwing, so
        // such a path goes on to the write, whose own failure is reported below.
        std::error_code ec;
        // A workspace holds a user's work: never replace one unless asked to.
        if (!m_force && std::filesystem::exists(m_path, ec)) {
            err << format("File %@ exists already; use --force to replace it", m_path) << "\n";
            return 1;
        }
        auto project = GlobalSetting::helloworldProject();
        if (!project) {
            err << "The example project is missing from this build\n";
            return 1;
        }
        WorkspaceProjectList list;
        list.reloadProjects({project});
        std::string error;
        if (!writeWorkspaceFile(m_path, list.workspaceDictionary(GlobalSetting::shared().toDict()), &error)) {
            err << format("Fail to save file %@", m_path);
            // The reason is optional: the colon is printed only when the writer supplied a text,
            // and the line break follows in both cases.
            if (!error.empty())
                err << ": " << error;
            err << "\n";
            return 1;
        }
        out << format("Created %@ with the example project %@", m_path, project->name()) << "\n";
        return 0;
    }

private:
    std::string m_path;
    bool m_force = false;
};

}  // namespace

std::unique_ptr<Command> addNewCommand(CLI::App& app)
{
    return std::make_unique<NewCommand>(app);
}

}  // namespace vantor::cli
