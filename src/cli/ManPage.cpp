#include "ManPage.h"

#include <ostream>
#include <sstream>
#include <vector>

namespace vantor::cli {

namespace {

// Text for roff: backslashes and dashes escaped (a dash in an option must stay a minus sign
// when copied from the page), and a control character at the start of a line made literal.
std::string roff(const std::string& text)
{
    std::string result;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\''))
            result += "\\&";
        if (c == '\\')
            result += "\\e";
        else if (c == '-')
            result += "\\-";
        else
            result += c;
        lineStart = c == '\n';
    }
    return result;
}

std::string bold(const std::string& text)
{
    return "\\fB" + roff(text) + "\\fR";
}

std::string italic(const std::string& text)
{
    return "\\fI" + roff(text) + "\\fR";
}

// The synopsis with the names in bold and the values in italics, as manual pages set them.
std::string typesetSynopsis(const std::string& synopsis)
{
    std::istringstream words(synopsis);
    std::string result;
    for (std::string word; words >> word;) {
        std::string open, close;
        while (!word.empty() && word.front() == '[') {
            open += '[';
            word.erase(0, 1);
        }
        while (!word.empty() && (word.back() == ']' || word.back() == '.')) {
            close.insert(close.begin(), word.back());
            word.pop_back();
        }
        const bool isValue = !word.empty() && word.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
        result += (result.empty() ? "" : " ") + open + (isValue ? italic(word) : bold(word)) + close;
    }
    return result;
}

void writeOption(const CLI::Option& option, std::ostream& out)
{
    out << ".TP\n";
    if (option.get_positional()) {
        out << italic(optionName(option)) << "\n";
    } else {
        std::string names;
        for (const std::string& spelling : optionSpellings(option))
            names += (names.empty() ? "" : ", ") + bold(spelling);
        const std::string value = optionValueName(option);
        out << names << (value.empty() ? "" : " " + italic(value)) << "\n";
    }
    std::string text = option.get_description();
    if (const auto choices = optionChoices(option); !choices.empty()) {
        std::string list;
        for (const auto& choice : choices)
            list += (list.empty() ? "" : ", ") + choice;
        text += ": one of " + list;
    }
    text += ".";
    if (!option.get_default_str().empty())
        text += " Default: " + option.get_default_str() + ".";
    if (option.get_required() && !option.get_positional())
        text += " Required.";
    if (optionRepeats(option))
        text += " May be given more than once.";
    out << roff(text) << "\n";
}

// Notes are written as the help lays them out; a paragraph whose lines are indented (a table)
// keeps its lines, the others are filled to the reader's terminal.
void writeNotes(const std::string& notes, std::ostream& out)
{
    std::istringstream lines(notes + "\n");
    std::vector<std::string> paragraph;
    const auto flush = [&]() {
        if (paragraph.empty())
            return;
        bool table = false;
        for (const auto& line : paragraph)
            table = table || (!line.empty() && line.front() == ' ');
        out << ".PP\n";
        if (table)
            out << ".nf\n";
        for (const auto& line : paragraph)
            out << roff(line) << "\n";
        if (table)
            out << ".fi\n";
        paragraph.clear();
    };
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            flush();
        else
            paragraph.push_back(line);
    }
    flush();
}

void writeCommand(const CLI::App& sub, const Command* command, std::ostream& out)
{
    out << ".SS " << bold(sub.get_name()) << "\n";
    out << ".PP\n" << typesetSynopsis(synopsis(sub)) << "\n";
    out << ".PP\n" << roff(sub.get_description()) << ".\n";
    for (const CLI::Option* option : sub.get_options())
        if (option != sub.get_help_ptr())
            writeOption(*option, out);
    if (!command)
        return;
    writeNotes(command->notes(), out);
    if (command->examples().empty())
        return;
    out << ".PP\n" << (command->examples().size() == 1 ? "Example:" : "Examples:") << "\n";
    for (const auto& example : command->examples()) {
        out << ".PP\n.RS 4\n.nf\n" << roff(example.commandLine) << "\n.fi\n";
        out << ".RS 4\n" << roff(example.effect) << ".\n.RE\n.RE\n";
    }
}

}  // namespace

void writeManPage(const CliApp& cli, const std::string& date, std::ostream& out)
{
    const CLI::App& tool = cli.app();
    out << ".\\\" Written by vantor-cli from its own command-line definitions; do not edit.\n";
    out << ".TH VANTOR\\-CLI 1 \"" << date << "\" \"Vantor " << VANTOR_VERSION << "\" \"User Commands\"\n";
    out << ".SH NAME\n";
    out << "vantor\\-cli \\- run, inspect, map and export the Apis of a Vantor workspace\n";
    out << ".SH SYNOPSIS\n";
    out << typesetSynopsis(synopsis(tool)) << "\n";
    out << ".SH DESCRIPTION\n";
    out << bold("vantor-cli") << " works on the workspace files of " << bold("vantor") << "(1) "
        << roff(
               "(one .vantor file holds projects of Apis, their recorded responses and the Beans, "
               "the model classes those responses map to). It sends the Apis' requests and "
               "checks their responses, shows how a response maps to the Beans, and exports "
               "Beans and Apis as Objective-C and Java sources, in a terminal or in CI.")
        << "\n";
    out << ".SH OPTIONS\n";
    out << roff("These options may also follow the command.") << "\n";
    for (const CLI::Option* option : tool.get_options())
        writeOption(*option, out);
    out << ".SH COMMANDS\n";
    for (const CLI::App* sub : tool.get_subcommands({}))
        writeCommand(*sub, cli.command(sub), out);
    out << ".SH ENVIRONMENT\n";
    out << ".TP\n"
        << bold("VANTOR_LOG") << "\n"
        << roff(
               "How much of the diagnostics log goes to standard error: warning (the default), info or "
               "debug. The log never holds a response body or a generated source.")
        << "\n";
    out << ".TP\n"
        << bold("NO_COLOR") << "\n"
        << roff("When set, run prints its logs without colours, also on a terminal.") << "\n";
    out << ".SH EXIT STATUS\n";
    out << roff(
               "0 when the command did what it was asked; 1 when the workspace, a file or a name could "
               "not be used or saving failed; 2 when map or generate was given a body or sample that "
               "is not JSON; 3 when run saw a run fail; 130 when run was interrupted; 100 and above "
               "when the command line was not understood.")
        << "\n";
    out << ".SH SEE ALSO\n";
    out << bold("vantor") << "(1), " << bold("curl") << "(1)\n";
}

}  // namespace vantor::cli
