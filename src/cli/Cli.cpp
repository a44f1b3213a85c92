#include "Cli.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <ostream>

#include "CliApp.h"
#include "Command.h"
#include "Completion.h"
#include "ManPage.h"
#include "Suggestion.h"
#include "runtime/AppContext.h"

namespace vantor::cli {

namespace {

// Entry points for the package build and the completion script rather than for users. They
// stay out of the CLI11 tree so that neither the help nor the manual page lists them.
// `__complete INDEX WORD...` prints what may follow (see Completion.h).
constexpr const char* kCompleteEntry = "__complete";
// `__manpage DATE` prints vantor-cli(1) for the release of that date.
constexpr const char* kManPageEntry = "__manpage";

void silenceDiagnostics()
{
    if (AppContext* context = AppContext::currentOrNull())
        context->log().setSink([](std::string_view) {});
}

int runHiddenEntry(const CliApp& cli, const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args[0] == kManPageEntry && args.size() == 2) {
        writeManPage(cli, args[1], out);
        return 0;
    }
    if (args[0] == kCompleteEntry && args.size() >= 3) {
        char* end = nullptr;
        const unsigned long index = std::strtoul(args[1].c_str(), &end, 10);
        if (end && *end == '\0') {
            // Whatever the workspace holds, the completion must not write to the terminal.
            silenceDiagnostics();
            complete(cli, std::vector<std::string>(args.begin() + 2, args.end()), index, out);
            return 0;
        }
    }
    err << args[0] << ": wrong arguments\n";
    return kUsageErrorStatus;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CliApp cli;
    CLI::App& app = cli.app();
    if (!args.empty() && (args[0] == kCompleteEntry || args[0] == kManPageEntry))
        return runHiddenEntry(cli, args, out, err);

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
        // A mistyped option also leaves required ones unread; naming the mistyped one, with the
        // one that was probably meant, helps more than CLI11's first complaint.
        if (const auto message = unknownArgumentMessage(app, args)) {
            err << *message << "\n"
                << "Run with --help for more information.\n";
            return kUsageErrorStatus;
        }
        err << e.what() << "\n"
            << "Run with --help for more information.\n";
        return e.get_exit_code() == 0 ? 2 : e.get_exit_code();
    }
    // Diagnostics would bury the output of the commands on standard error; they are for
    // developers, who ask for them with --verbose.
    if (AppContext* context = AppContext::currentOrNull()) {
        if (cli.verbose())
            context->log().setLevel(LogLevel::Debug);
        else
            silenceDiagnostics();
    }
    for (const auto& command : cli.commands())
        if (command->subcommand().parsed())
            return command->run(out, err);
    if (args.empty()) {
        out << app.help();
        return 0;
    }
    return 0;
}

}  // namespace vantor::cli
