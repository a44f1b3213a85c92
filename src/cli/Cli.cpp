#include "Cli.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "Command.h"
#include "runtime/AppContext.h"

namespace vantor::cli {

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CLI::App app{"Vantor command-line tool: run, inspect, map and export the Apis of a workspace", "vantor-cli"};
    app.set_version_flag("--version", std::string("vantor-cli ") + VANTOR_VERSION);
    app.require_subcommand(0, 1);
    // Lets global flags such as --verbose also follow the subcommand's own arguments.
    app.fallthrough();
    bool verbose = false;
    app.add_flag("--verbose", verbose, "Print diagnostics (request addresses, responses) on standard error");
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(addNewCommand(app));
    commands.push_back(addShowCommand(app));
    commands.push_back(addMapCommand(app));
    commands.push_back(addRunCommand(app));
    commands.push_back(addExportCommand(app));
    commands.push_back(addGenerateCommand(app));
    commands.push_back(addCurlCommand(app));

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        err << e.what() << "\n"
            << "Run with --help for more information.\n";
        return e.get_exit_code() == 0 ? 2 : e.get_exit_code();
    }
    // Diagnostics would bury the output of the commands on standard error; they are for
    // developers, who ask for them with --verbose.
    if (AppContext* context = AppContext::currentOrNull()) {
        if (verbose)
            context->log().setLevel(LogLevel::Debug);
        else
            context->log().setSink([](std::string_view) {});
    }
    for (const auto& command : commands)
        if (command->subcommand().parsed())
            return command->run(out, err);
    if (args.empty()) {
        out << app.help();
        return 0;
    }
    return 0;
}

}  // namespace vantor::cli
