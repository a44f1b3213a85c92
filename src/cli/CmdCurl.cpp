/*
 * Implements the curl command, which prints a shell command for one Api instead of sending the
 * request. `run` narrows down step by step: it loads the project, finds the Api, selects the
 * environment, collects the variables and only then has the command text built. Each step that
 * fails has its reason put on the error stream and ends with status 1, so the output stream holds
 * either the whole command or nothing.
 */
#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

#include "CliVariables.h"
#include "Command.h"
#include "ProjectSelection.h"
#include "network/CurlCommand.h"
#include "network/QENetworkManager.h"
#include "util/Format.h"
#include "workspace/WorkspaceDocument.h"

namespace vantor::cli {

namespace {

class CurlCommandLine final : public Command {
public:
    // The subcommand is made in the base class's initializer, so it exists before the body adds
    // options to it. The options are bound to the members below, which CLI11 fills while parsing,
    // before `run`.
    explicit CurlCommandLine(CLI::App& app)
        : Command(*app.add_subcommand("curl", "Print a curl command that sends an Api's request as run does"))
    {
        subcommand().add_option("file", m_path, "Workspace file to read")->required();
        subcommand().add_option("--project", m_project, "Project name (default: the only project)")->type_name("NAME");
        subcommand().add_option("--api", m_api, "Api name")->type_name("NAME")->required();
        addVariableOption(subcommand(), m_vars);
        subcommand()
            .add_option("--env", m_env,
                        "Environment whose variables ${NAME} stands for (default: the one the workspace selects)")
            ->type_name("NAME");
        addExample("vantor-cli curl hello.vantor --api login", "Print the curl command for the login Api");
        setNotes(
            "The command is for a POSIX shell: every argument is quoted, so nothing in the Api's values\n"
            "runs as a command. It sends the selected parameter group with the project's common\n"
            "parameters, the Api's method, headers, authentication and body, as `run` does.\n"
            "A secret is never written into it: it stands as a shell variable (\"${TOKEN}\"), named in a\n"
            "comment line before the command, to be set in the shell that runs it.\n\n" +
            variablesHelp());
    }

    int run(std::ostream& out, std::ostream& err) override
    {
        WorkspaceDocument document;
        std::shared_ptr<QEProject> project = loadProject(document, m_path, m_project, err);
        if (!project)
            return 1;
        std::shared_ptr<QEApi> api;
        // The loop does not stop at a match, so the last of several Apis with the same name is
        // taken.
        for (const auto& a : project->apis()->allChildren())
            if (a->name() == m_api)
                api = a;
        if (!api) {
            err << format("No Api named %@ in project %@", m_api, project->name()) << "\n";
            return 1;
        }
        // Has to come before the command is built, since it changes the project's selected
        // environment.
        if (!chooseEnvironment(*project, m_env, err))
            return 1;
        Variables variables;
        if (!collectVariables(m_vars, variables, err))
            return 1;
        const CurlCommandResult command = curlCommandFor(*api, &variables);
        // The result holds either a command or an error, so the command is dereferenced only after
        // this test.
        if (!command.command) {
            err << command.error << "\n";
            return 1;
        }
        out << *command.command << "\n";
        return 0;
    }

private:
    std::string m_path;
    std::string m_project;
    std::string m_api;
    std::vector<std::string> m_vars;
    // Left empty when --env is not given, which keeps the workspace's own selection.
    std::optional<std::string> m_env;
};

}  // namespace

std::unique_ptr<Command> addCurlCommand(CLI::App& app)
{
    return std::make_unique<CurlCommandLine>(app);
}

}  // namespace vantor::cli
