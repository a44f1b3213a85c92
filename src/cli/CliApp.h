#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"

namespace vantor::cli {

// The whole command line of vantor-cli as one CLI11 tree with its commands. The parser, the
// help, the manual page and the shell completion all read this one tree, so none of them can
// tell of an option the others do not know.
class CliApp final {
public:
    CliApp();
    CliApp(const CliApp&) = delete;
    CliApp& operator=(const CliApp&) = delete;

    CLI::App& app() { return m_app; }
    const CLI::App& app() const { return m_app; }
    const std::vector<std::unique_ptr<Command>>& commands() const { return m_commands; }
    // The command whose CLI11 subcommand is `sub`, or null.
    const Command* command(const CLI::App* sub) const;
    bool verbose() const { return m_verbose; }

private:
    CLI::App m_app;
    bool m_verbose = false;
    std::vector<std::unique_ptr<Command>> m_commands;
};

// The name of an option as the user types it: its first long name, else its short one; for a
// positional, its name in capitals (FILE).
std::string optionName(const CLI::Option& option);
// Whether an option reads a value (--api NAME) rather than being a flag (--json).
bool optionTakesValue(const CLI::Option& option);
// The word that stands for an option's value (NAME, FILE), or empty for a flag.
std::string optionValueName(const CLI::Option& option);
// The values an option takes when it takes only a few (objc, java, all), else nothing.
std::vector<std::string> optionChoices(const CLI::Option& option);
// Whether an option may be given more than once, each time with a value of its own.
bool optionRepeats(const CLI::Option& option);
// Every way to type an option: "-f", "--force".
std::vector<std::string> optionSpellings(const CLI::Option& option);
// The options a user may type while `app` is the command being read: its own and, as the
// command falls through to the tool, those of the tool. Positionals are left out.
std::vector<const CLI::Option*> typedOptions(const CLI::App& app);
// The option typed as `spelling` ("--api", "-f") while `app` is being read, or null.
const CLI::Option* findTypedOption(const CLI::App& app, const std::string& spelling);
// The command of the tool named `name`, or null.
const CLI::App* findCommand(const CLI::App& tool, const std::string& name);
// The command line in brief: "vantor-cli map FILE --api NAME [--project NAME] ...".
std::string synopsis(const CLI::App& app);

}  // namespace vantor::cli
