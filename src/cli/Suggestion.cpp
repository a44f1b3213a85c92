/*
 * Finds the first option or command in an argument list that the tool does not know and words an
 * error with a likely correction. unknownArgumentMessage walks the arguments and tracks the
 * command in force, because that decides which options are known. On a miss it collects the known
 * names for unknownWordMessage, which asks nearestWord for the closest by edit distance.
 */
#include "Suggestion.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "CliApp.h"

namespace vantor::cli {

namespace {

std::string lowered(std::string_view text)
{
    std::string result(text);
    // std::tolower is undefined for most negative values, and a plain char outside ASCII can be
    // negative, hence the unsigned char parameter.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Edits (insert, delete, replace, swap two neighbours) that turn `a` into `b`.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    // d[i][j] is the number of edits from the first i characters of a to the first j of b. The
    // extra row and column stand for the empty prefix, which takes i deletions or j insertions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Swapped neighbours count as one edit: jnuit to junit costs 1 here instead of 2, and
            // nearestWord allows a five-letter word only 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

std::string_view withoutDashes(std::string_view word)
{
    while (!word.empty() && word.front() == '-')
        word.remove_prefix(1);
    return word;
}

bool looksLikeNumber(const std::string& word)
{
    // A word such as -5 or -.5 is a value, so it must not be looked up as an option.
    return word.size() > 1 && word[0] == '-' && (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

bool isOptionWord(const std::string& word)
{
    return word.size() > 1 && word[0] == '-' && word != "--";
}

}  // namespace

std::optional<std::string> nearestWord(const std::string& word, const std::vector<std::string>& candidates)
{
    const std::string typed = lowered(withoutDashes(word));
    if (typed.empty())
        return std::nullopt;
    // A third of the word may be mistyped, but at least one letter.
    const std::size_t allowed = std::max<std::size_t>(1, typed.size() / 3);
    std::optional<std::string> best;
    std::size_t bestDistance = std::numeric_limits<std::size_t>::max();
    for (const std::string& candidate : candidates) {
        const std::string known = lowered(withoutDashes(candidate));
        const std::size_t distance = editDistance(typed, known);
        // "--api-name" for "--api", "--jun" for "--junit": the known name is all there.
        const std::size_t shared = std::min(typed.size(), known.size());
        const bool extends = shared >= 3 && typed.compare(0, shared, known, 0, shared) == 0;
        // A prefix match skips the limit but not the comparison: for api-name, api is 5 edits away
        // against an allowed 2 and still qualifies, yet a nearer candidate replaces it. On equal
        // distance the earlier candidate stays.
        if ((distance <= allowed || extends) && distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::string unknownWordMessage(const std::string& word, const std::string& kind,
                               const std::vector<std::string>& candidates)
{
    std::string message = word + ": unknown " + kind;
    if (const auto nearest = nearestWord(word, candidates))
        message += "; did you mean " + *nearest + "?";
    return message;
}

std::optional<std::string> unknownArgumentMessage(const CLI::App& tool, const std::vector<std::string>& args)
{
    const CLI::App* command = &tool;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Everything after "--" is a positional argument.
        if (arg == "--")
            return std::nullopt;
        if (isOptionWord(arg) && !looksLikeNumber(arg)) {
            const std::size_t equals = arg.find('=');
            // For --name=value only the part before the equals sign is looked up; without one,
            // find gives npos and substr keeps the whole word.
            const std::string spelling = arg.substr(0, equals);
            const CLI::Option* option = findTypedOption(*command, spelling);
            if (!option) {
                std::vector<std::string> known;
                for (const CLI::Option* candidate : typedOptions(*command))
                    for (const std::string& s : optionSpellings(*candidate))
                        known.push_back(s);
                return unknownWordMessage(spelling, "option", known);
            }
            // The next word is the option's value unless it is an option itself, as CLI11 reads it.
            if (optionTakesValue(*option) && equals == std::string::npos && i + 1 < args.size() &&
                (!isOptionWord(args[i + 1]) || looksLikeNumber(args[i + 1])))
                ++i;
            continue;
        }
        // Only the first plain word names a command; once one is in force, later plain words pass
        // unchecked.
        if (command == &tool) {
            command = findCommand(tool, arg);
            if (!command) {
                std::vector<std::string> names;
                for (const CLI::App* sub : tool.get_subcommands({}))
                    names.push_back(sub->get_name());
                return unknownWordMessage(arg, "command", names);
            }
        }
    }
    return std::nullopt;
}

}  // namespace vantor::cli
