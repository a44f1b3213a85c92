/*
 * Implements the help command, which prints the help of the tool or of one named command. It
 * reaches the tool as the parent of its own subcommand and looks the name up there, so it knows
 * exactly the commands that were added to the tree.
 */
#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "CliApp.h"
#include "Command.h"
#include "Suggestion.h"

namespace vantor::cli {

namespace {

class HelpCommand final : public Command {
public:
    explicit HelpCommand(CLI::App& app)
        : Command(*app.add_subcommand("help",
                                      "Print the help of the tool or the synopsis, options and examples of a command"))
    {
        subcommand().add_option("command", m_command, "The command to explain");
        addExample("vantor-cli help run", "Explain the run command");
    }

    int run(std::ostream& out, std::ostream& err) override
    {
        // The help of the tool itself would follow the parsed subcommand (this one), so the
        // formatter is asked directly.
        const CLI::App& tool = *subcommand().get_parent();
        const CLI::App* target = &tool;
        if (!m_command.empty()) {
            target = findCommand(tool, m_command);
            if (!target) {
                // The known names go along with the unknown word, for the message to draw on.
                std::vector<std::string> names;
                for (const CLI::App* sub : tool.get_subcommands({}))
                    names.push_back(sub->get_name());
                err << unknownWordMessage(m_command, "command", names) << "\n";
                return kUsageErrorStatus;
            }
        }
        // The target's own formatter is used, the one it took over from the tool, so the usage
        // line is worded as for --help.
        out << target->get_formatter()->make_help(target, target->get_name(), CLI::AppFormatMode::Normal);
        return 0;
    }

private:
    std::string m_command;
};

}  // namespace

std::unique_ptr<Command> addHelpCommand(CLI::App& app)
{
    return std::make_unique<HelpCommand>(app);
}

}  // namespace vantor::cli
