/*
 * Answers a completion request by reading the command line twice: the words before the cursor
 * settle what is being typed, and the whole line supplies the workspace path and option values
 * wherever they stand. Both passes fill the same kind of state, which then steers the answer
 * towards an option's value, an option's spelling, a command name or a file. Project, Api and Bean
 * names are read from the workspace file during the request, so nothing is kept between calls.
 * Every answer opens with one keyword line, and candidates follow only after "words".
 */
#include "Completion.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <ostream>

#include "model/QEProject.h"
#include "model/WorkspaceProjectList.h"
#include "workspace/WorkspaceDocument.h"

namespace vantor::cli {

namespace {

// What the words before the one being completed say.
struct LineState {
    // Starts as the tool itself and changes at most once, at the first subcommand name; a later
    // word that equals a command name is a positional.
    const CLI::App* command = nullptr;
    const CLI::Option* awaitingValue = nullptr;  // the option whose value is being typed
    std::vector<std::string> positionals;
    // Keyed by the option object, so two spellings of one option share an entry. A flag stores an
    // empty string, which lets count() tell that it was given.
    std::map<const CLI::Option*, std::vector<std::string>> values;
    bool onlyPositionals = false;  // after "--"
};

bool isOptionWord(const std::string& word)
{
    return word.size() > 1 && word[0] == '-';
}

// Replays the words from 1 (word 0 is the program) up to but not including index; passing
// words.size() reads the whole line. If awaitingValue is still set at the end, the word at index
// is that option's value.
LineState readLine(const CLI::App& tool, const std::vector<std::string>& words, std::size_t index)
{
    LineState state;
    state.command = &tool;
    for (std::size_t i = 1; i < index && i < words.size(); ++i) {
        const std::string& word = words[i];
        // bash breaks "--api=users" into "--api", "=", "users".
        if (word == "=" && state.awaitingValue)
            continue;
        // An option where a value was due leaves the value out, as CLI11 reads it.
        if (state.awaitingValue && isOptionWord(word) && !std::isdigit(static_cast<unsigned char>(word[1])))
            state.awaitingValue = nullptr;
        if (state.awaitingValue) {
            state.values[state.awaitingValue].push_back(shellWordValue(word));
            state.awaitingValue = nullptr;
            continue;
        }
        if (!state.onlyPositionals && word == "--") {
            state.onlyPositionals = true;
            continue;
        }
        if (!state.onlyPositionals && isOptionWord(word)) {
            const std::size_t equals = word.find('=');
            // Without an '=' the position is npos and substr keeps the whole word, so "--json" and
            // "--api=users" are both looked up by spelling alone.
            const CLI::Option* option = findTypedOption(*state.command, word.substr(0, equals));
            if (!option)
                continue;
            if (!optionTakesValue(*option))
                state.values[option].push_back("");
            else if (equals != std::string::npos)
                state.values[option].push_back(shellWordValue(word.substr(equals + 1)));
            else
                state.awaitingValue = option;
            continue;
        }
        if (state.command == &tool) {
            if (const CLI::App* command = findCommand(tool, word)) {
                state.command = command;
                continue;
            }
        }
        state.positionals.push_back(shellWordValue(word));
    }
    return state;
}

// The workspace the command works on: the value of its positional named "file".
std::string workspacePath(const LineState& state)
{
    // Counts positional options only, in the order get_options() lists them, so position matches
    // the index into state.positionals. A "file" declared second is read from positionals[1], and
    // is empty if only one was typed.
    std::size_t position = 0;
    for (const CLI::Option* option : state.command->get_options()) {
        if (!option->get_positional())
            continue;
        if (option->get_name(true, false) == "file")
            return position < state.positionals.size() ? state.positionals[position] : std::string();
        ++position;
    }
    return {};
}

// No path, or a file that does not load, gives an empty list, so completion then offers no names
// instead of reporting an error.
std::vector<std::shared_ptr<QEProject>> workspaceProjects(const std::string& path)
{
    if (path.empty())
        return {};
    const auto dict = readWorkspaceFile(path);
    return dict ? QEProject::projectsForDictionary(*dict) : std::vector<std::shared_ptr<QEProject>>{};
}

// Names of the workspace for an option named after what it selects: projects for --project,
// and for --api and --bean those of the project chosen on the line (or of all projects).
std::vector<std::string> workspaceNames(const std::string& option, const LineState& state)
{
    std::vector<std::string> names;
    const CLI::Option* projectOption = findTypedOption(*state.command, "--project");
    std::vector<std::string> chosen;
    if (projectOption && state.values.count(projectOption))
        chosen = state.values.at(projectOption);
    for (const auto& project : workspaceProjects(workspacePath(state))) {
        if (option == "--project") {
            names.push_back(project->name());
            continue;
        }
        // Without --project, chosen is empty and no project is filtered out.
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), project->name()) == chosen.end())
            continue;
        if (option == "--api")
            for (const auto& api : project->apis()->allChildren())
                names.push_back(api->name());
        if (option == "--bean")
            for (const auto& bean : project->beans()->allChildren())
                names.push_back(bean->name());
    }
    return names;
}

// Writes the "words" line even when nothing matches. Candidates keep their order, and repeats are
// dropped because two projects may hold Apis of the same name. The prefix is matched against the
// bare candidate; lead is only put in front of the output.
void printWords(const std::vector<std::string>& candidates, const std::string& prefix, const std::string& lead,
                std::ostream& out)
{
    out << "words\n";
    std::vector<std::string> seen;
    for (const std::string& candidate : candidates) {
        // One candidate a line: a name with a line break cannot be offered.
        if (candidate.find('\n') != std::string::npos || candidate.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (std::find(seen.begin(), seen.end(), candidate) != seen.end())
            continue;
        seen.push_back(candidate);
        out << lead << candidate << "\n";
    }
}

// Fixed choices win over the value's type name. A NAME is looked up in the workspace, and the
// remaining type names decide between files, folders and nothing.
void completeValue(const CLI::Option& option, const std::string& prefix, const std::string& lead,
                   const LineState& state, std::ostream& out)
{
    if (const auto choices = optionChoices(option); !choices.empty())
        return printWords(choices, prefix, lead, out);
    const std::string value = optionValueName(option);
    if (value == "NAME")
        return printWords(workspaceNames(optionName(option), state), prefix, lead, out);
    if (value == "FILE" || value == "TEXT")
        out << "files\n";
    else if (value == "DIR")
        out << "dirs\n";
    else
        out << "none\n";
}

}  // namespace

std::string shellWordValue(const std::string& word)
{
    std::string value;
    char quote = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                value += c;
        } else if (quote == '"') {
            // Between double quotes a backslash escapes only a backslash, a double quote, a dollar
            // sign or a backtick; before any other character it stays in the value.
            if (c == '"')
                quote = 0;
            else if (c == '\\' && i + 1 < word.size() &&
                     std::string_view("\\\"$`").find(word[i + 1]) != std::string_view::npos)
                value += word[++i];
            else
                value += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '\\' && i + 1 < word.size()) {
            value += word[++i];
        } else {
            value += c;
        }
    }
    // Both the raw word and the result must start with "~/", so a quoted or escaped tilde stays
    // literal. substr(1) keeps the slash after the home folder, and without HOME the tilde
    // remains.
    if (value.rfind("~/", 0) == 0 && word.rfind("~/", 0) == 0)
        if (const char* home = std::getenv("HOME"))
            value = home + value.substr(1);
    return value;
}

void complete(const CliApp& cli, const std::vector<std::string>& words, std::size_t index, std::ostream& out)
{
    const CLI::App& tool = cli.app();
    // The words before the cursor say what is being typed; the whole line says which workspace
    // and project the names come from.
    LineState state = readLine(tool, words, index);
    // Taken before the whole line replaces the positionals, because that reading also counts the
    // word under the cursor: in "help sh" it would be 1 instead of 0.
    const std::size_t positionalsBefore = state.positionals.size();
    const std::string current = index < words.size() ? words[index] : std::string();
    const LineState whole = readLine(tool, words, words.size());
    // Merges only when both readings reached the same command. While the command name itself is
    // being completed they differ, and the later words belong to a command not yet chosen.
    // awaitingValue stays as the words before the cursor left it.
    if (whole.command == state.command) {
        state.positionals = whole.positionals;
        for (const auto& [option, values] : whole.values)
            state.values[option] = values;
    }

    if (state.awaitingValue) {
        // Right after "--api=" bash hands over "=" as the word being completed.
        const std::string prefix = current == "=" ? std::string() : shellWordValue(current);
        return completeValue(*state.awaitingValue, prefix, "", state, out);
    }
    // A lone "-" is a word too (standard input), but someone who typed it wants the options.
    if (!state.onlyPositionals && !current.empty() && current[0] == '-') {
        const std::size_t equals = current.find('=');
        if (equals != std::string::npos) {
            const std::string spelling = current.substr(0, equals);
            const CLI::Option* option = findTypedOption(*state.command, spelling);
            if (!option || !optionTakesValue(*option)) {
                out << "none\n";
                return;
            }
            // Here the option and its value are one unbroken word, so each candidate must repeat
            // the "--api=" part to replace the word as a whole.
            return completeValue(*option, shellWordValue(current.substr(equals + 1)), spelling + "=", state, out);
        }
        std::vector<std::string> names;
        for (const CLI::Option* option : typedOptions(*state.command)) {
            // An option given once already is not offered again unless it takes a list (or it
            // is the word under the cursor).
            const std::vector<std::string> spellings = optionSpellings(*option);
            const bool typed = std::find(spellings.begin(), spellings.end(), current) != spellings.end();
            if (state.values.count(option) && !optionRepeats(*option) && !typed)
                continue;
            // Only long spellings are offered; a lone "-" is a prefix of them all.
            for (const std::string& spelling : spellings)
                if (spelling.rfind("--", 0) == 0)
                    names.push_back(spelling);
        }
        return printWords(names, current, "", out);
    }
    // Command names fit in two places: before any command is chosen, and as the single argument of
    // help.
    if (state.command == &tool || state.command->get_name() == "help") {
        if (state.command != &tool && positionalsBefore > 0) {
            out << "none\n";
            return;
        }
        std::vector<std::string> names;
        // The empty filter asks CLI11 for every declared subcommand; the overload without
        // arguments returns only those already parsed.
        for (const CLI::App* sub : tool.get_subcommands({}))
            names.push_back(sub->get_name());
        return printWords(names, shellWordValue(current), "", out);
    }
    out << "files\n";
}

}  // namespace vantor::cli
