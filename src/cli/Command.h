#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace vantor::cli {

// A subcommand of vantor-cli. It declares its arguments on its own CLI11 subcommand and runs
// only after the whole command line has parsed, so a usage error is reported before anything
// touches a file.
class Command {
public:
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // A command line that shows the command at work, and what it does.
    struct Example {
        std::string commandLine;
        std::string effect;
    };

    CLI::App& subcommand() const { return *m_subcommand; }
    // Runs the command and returns the process exit status.
    virtual int run(std::ostream& out, std::ostream& err) = 0;

    // What the help and the manual page say after the options: notes, then the examples.
    // They are kept apart from the CLI11 footer so the manual page can typeset each.
    const std::string& notes() const { return m_notes; }
    const std::vector<Example>& examples() const { return m_examples; }

protected:
    explicit Command(CLI::App& subcommand) : m_subcommand(&subcommand) {}

    void setNotes(std::string notes) { m_notes = std::move(notes); }
    void addExample(std::string commandLine, std::string effect)
    {
        m_examples.push_back({std::move(commandLine), std::move(effect)});
    }

private:
    CLI::App* m_subcommand;
    std::string m_notes;
    std::vector<Example> m_examples;
};

// `new FILE [--force]`: writes a workspace holding the example project.
std::unique_ptr<Command> addNewCommand(CLI::App& app);
// `show FILE [--json]`: prints a workspace as a tree, or its dictionary as JSON.
std::unique_ptr<Command> addShowCommand(CLI::App& app);
// `map FILE --api A [--project P] [--body FILE] [--json] [--smart] [--save]`: the two trees of an
// Api's response side by side, optionally smart-mapped and saved.
std::unique_ptr<Command> addMapCommand(CLI::App& app);
// `run FILE [--project P] [--api NAME]... [--save] [--junit REPORT] [--check] [--timeout S]
// [--ca-bundle PEM]`: sends the Apis' requests, prints their logs, exits 0 only when all succeeded.
std::unique_ptr<Command> addRunCommand(CLI::App& app);
// `export FILE [--project P] --lang objc|java|all --out DIR [--bean NAME]... [--api NAME]...`: a
// project's Beans and Apis as sources, as the export dialog writes them; prints the files.
std::unique_ptr<Command> addExportCommand(CLI::App& app);
// `generate SAMPLE.json --lang objc|java --name ROOT --out DIR`: Beans generated from a JSON
// sample (or standard input for "-") written as sources; prints the files.
std::unique_ptr<Command> addGenerateCommand(CLI::App& app);
// `curl FILE [--project P] --api NAME`: prints a shell command that makes curl send the Api's
// request as `run` sends it.
std::unique_ptr<Command> addCurlCommand(CLI::App& app);
// `import FILE|- --into WORKSPACE [--format F] [--project NAME] [--smart] [--export LANG --out DIR]`:
// adds the requests of a curl command, a HAR file, a collection or an API description to a
// workspace, and prints what it made and what it left out.
std::unique_ptr<Command> addImportCommand(CLI::App& app);
// `help [COMMAND]`: the tool's help, or a command's synopsis, options and examples.
std::unique_ptr<Command> addHelpCommand(CLI::App& app);

}  // namespace vantor::cli
