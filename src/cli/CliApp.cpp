/*
 * Builds the CLI11 tree of the tool and answers questions about its options from that same tree.
 * The constructor sets up the tool first, then has each command add its subcommand, and last gives
 * every subcommand its group and footer. When help is printed, the formatter asks `synopsis` for
 * the usage line, which walks up the parents for the command's name and words each option through
 * the small option functions. `typedOptions` also climbs from a command towards the tool, and
 * `findTypedOption` looks a spelling up in its result.
 */
#include "CliApp.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace vantor::cli {

namespace {

constexpr std::size_t kHelpWidth = 100;

// Breaks a synopsis into lines of at most `width` columns at its spaces; continuation lines
// are indented under the first word after the program name.
std::string wrapSynopsis(const std::string& prefix, const std::string& text, std::size_t width)
{
    // Splitting on white space lets a line break fall between an option and its value word.
    std::istringstream words(text);
    std::string word;
    std::string result = prefix;
    std::size_t column = prefix.size();
    // For "Usage: " and "vantor-cli map ..." this is 7 + 10 + 1 = 18 columns. A text without a
    // space makes `find` return npos, which the cap of 20 turns into a usable indent.
    const std::size_t indent = prefix.size() + std::min<std::size_t>(text.find(' '), 20) + 1;
    bool first = true;
    while (words >> word) {
        // The 1 is the space before the word: at column 90 a word of 9 still fits in 100, one of
        // 10 moves to the next line. The first word never breaks, and a word wider than the line
        // gets a line of its own.
        if (!first && column + 1 + word.size() > width) {
            result += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            result += ' ';
            ++column;
        }
        result += word;
        column += word.size();
        first = false;
    }
    return result;
}

// The help of every command: the synopsis as the usage line, the rest as CLI11 lays it out.
class HelpFormatter final : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string) const override
    {
        // The name CLI11 passes in is not used, since `synopsis` builds the full name from the
        // parents.
        return wrapSynopsis(get_label("Usage") + ": ", synopsis(*app), kHelpWidth) + "\n";
    }
};

std::string exampleText(const Command& command)
{
    std::string text = command.examples().size() == 1 ? "Example:\n" : "Examples:\n";
    for (const auto& example : command.examples())
        text += "  " + example.commandLine + "\n      " + example.effect + "\n";
    return text;
}

}  // namespace

CliApp::CliApp() : m_app("Vantor command-line tool: run, inspect, map and export the Apis of a workspace", "vantor-cli")
{
    // Set before the commands are added: each takes its parent's formatter when it is made.
    m_app.formatter(std::make_shared<HelpFormatter>());
    m_app.set_version_flag("--version", std::string("vantor-cli ") + VANTOR_VERSION);
    // No command at all is accepted too. Once one command has been read, the maximum of one makes
    // CLI11 take a further command name as an argument, so "run" in `help run` reaches help
    // instead of starting run.
    m_app.require_subcommand(0, 1);
    // Lets global flags such as --verbose also follow the subcommand's own arguments.
    m_app.fallthrough();
    m_app.add_flag("--verbose", m_verbose, "Print diagnostics (request addresses, responses) on standard error");
    m_app.footer("Run 'vantor-cli help COMMAND' for a command's options and examples.");
    // Each command object holds the variables its options are parsed into, so it has to live as
    // long as the tree is used. The order here is also the order of `commands()`.
    m_commands.push_back(addNewCommand(m_app));
    m_commands.push_back(addShowCommand(m_app));
    m_commands.push_back(addMapCommand(m_app));
    m_commands.push_back(addRunCommand(m_app));
    m_commands.push_back(addExportCommand(m_app));
    m_commands.push_back(addGenerateCommand(m_app));
    m_commands.push_back(addCurlCommand(m_app));
    m_commands.push_back(addImportCommand(m_app));
    m_commands.push_back(addHelpCommand(m_app));
    for (const auto& command : m_commands) {
        command->subcommand().group("Commands");
        // The footer is set even when it stays empty, because CLI11 hands the tool's footer down
        // to a new subcommand. Notes come first, with a blank line before the examples.
        std::string footer = command->notes();
        if (!command->examples().empty())
            footer += (footer.empty() ? "" : "\n\n") + exampleText(*command);
        command->subcommand().footer(footer);
    }
}

const Command* CliApp::command(const CLI::App* sub) const
{
    for (const auto& command : m_commands)
        if (&command->subcommand() == sub)
            return command.get();
    return nullptr;
}

std::string optionName(const CLI::Option& option)
{
    if (option.get_positional()) {
        std::string name = option.get_name(true, false);
        // Going through unsigned char matters: `std::toupper` is undefined for a negative char.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return name;
    }
    if (!option.get_lnames().empty())
        return "--" + option.get_lnames().front();
    return "-" + option.get_snames().front();
}

bool optionTakesValue(const CLI::Option& option)
{
    // A flag expects no value; CLI11 still gives it a type size of one.
    return option.get_expected_max() > 0;
}

std::string optionValueName(const CLI::Option& option)
{
    // Tested first, so that a flag gives an empty name whatever type name CLI11 holds for it.
    if (!optionTakesValue(option))
        return {};
    // CLI11 appends the checks' descriptions to the type: "LANG:{objc,java,all}".
    const std::string type = option.get_type_name();
    // "LANG:{objc,java,all}" gives "LANG". Without a colon `find` returns npos and the whole type
    // is kept, as for "NAME=VALUE".
    return type.substr(0, type.find(':'));
}

std::vector<std::string> optionChoices(const CLI::Option& option)
{
    // A membership check describes itself as the set of its values.
    const std::string type = option.get_type_name();
    const std::size_t open = type.find(":{");
    const std::size_t close = type.find('}', open);
    if (open == std::string::npos || close == std::string::npos)
        return {};
    std::vector<std::string> choices;
    // In "LANG:{objc,java,all}" the ":{" is at 4 and the "}" at 19, so 13 characters from 6 on are
    // read: "objc,java,all".
    std::istringstream list(type.substr(open + 2, close - open - 2));
    for (std::string choice; std::getline(list, choice, ',');)
        choices.push_back(choice);
    return choices;
}

bool optionRepeats(const CLI::Option& option)
{
    // An option bound to a vector, such as --var, has a high maximum in CLI11; one bound to a
    // single string has 1 and a flag 0.
    return option.get_expected_max() > 1;
}

std::vector<std::string> optionSpellings(const CLI::Option& option)
{
    std::vector<std::string> spellings;
    for (const std::string& name : option.get_snames())
        spellings.push_back("-" + name);
    for (const std::string& name : option.get_lnames())
        spellings.push_back("--" + name);
    return spellings;
}

const CLI::Option* findTypedOption(const CLI::App& app, const std::string& spelling)
{
    // The command's own options come before the tool's, so the nearest one wins when both know the
    // spelling. The match is exact, dashes included.
    for (const CLI::Option* option : typedOptions(app)) {
        const std::vector<std::string> spellings = optionSpellings(*option);
        if (std::find(spellings.begin(), spellings.end(), spelling) != spellings.end())
            return option;
    }
    return nullptr;
}

const CLI::App* findCommand(const CLI::App& tool, const std::string& name)
{
    // The empty filter lists every subcommand that was added; without an argument CLI11 would give
    // only those parsed.
    for (const CLI::App* sub : tool.get_subcommands({}))
        if (sub->get_name() == name)
            return sub;
    return nullptr;
}

std::vector<const CLI::Option*> typedOptions(const CLI::App& app)
{
    std::vector<const CLI::Option*> options;
    // Climbs to the parent only while the level falls through, as the parser does for an option it
    // does not know.
    for (const CLI::App* level = &app; level; level = level->get_fallthrough() ? level->get_parent() : nullptr) {
        for (const CLI::Option* option : level->get_options()) {
            if (option->get_positional())
                continue;
            // An option such as --help exists on the command and on the tool; only the one met
            // first, the command's, is kept.
            const bool known = std::any_of(options.begin(), options.end(), [&](const CLI::Option* seen) {
                return optionName(*seen) == optionName(*option);
            });
            if (!known)
                options.push_back(option);
        }
    }
    return options;
}

std::string synopsis(const CLI::App& app)
{
    std::string text;
    // Names are put in front while climbing: "map" becomes "vantor-cli map".
    for (const CLI::App* level = &app; level; level = level->get_parent())
        text = level->get_name() + (text.empty() ? "" : " " + text);
    const auto isUsual = [&app](const CLI::Option* option) {
        return option != app.get_help_ptr() && option != app.get_help_all_ptr() && option != app.get_version_ptr();
    };
    for (const CLI::Option* option : app.get_options()) {
        if (!option->get_positional())
            continue;
        const std::string name = optionName(*option) + (optionRepeats(*option) ? "..." : "");
        // For a positional the dots stay inside the brackets, as in "[NAME...]"; for options below
        // they follow them, as in "[--var NAME=VALUE]...".
        text += " " + (option->get_required() ? name : "[" + name + "]");
    }
    // Required options read as part of the command; the optional ones follow in brackets.
    for (const bool required : {true, false}) {
        for (const CLI::Option* option : app.get_options()) {
            if (option->get_positional() || option->get_required() != required || !isUsual(option))
                continue;
            std::string item = optionName(*option);
            const std::string value = optionValueName(*option);
            if (!value.empty())
                item += " " + value;
            if (!required)
                item = "[" + item + "]";
            if (optionRepeats(*option))
                item += "...";
            text += " " + item;
        }
    }
    // Only an app with subcommands of its own, here the tool, ends in this placeholder.
    if (!app.get_subcommands({}).empty())
        text += " COMMAND [ARGS]";
    return text;
}

}  // namespace vantor::cli
