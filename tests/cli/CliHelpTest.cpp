/*
 * The tests run the tool in this process through runCli and compare its status and captured
 * streams with expected text: suggestions for misspelled words, help reached by two routes, and
 * the synopsis. Two tests take their list of commands from a CliApp, so a command added there is
 * checked without a change here and must bring an example. The last test feeds those examples back
 * to the parser by way of exampleArguments.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "CliApp.h"
#include "CliRunner.h"
#include "runtime/AppContext.h"

using namespace vantor;
using vantor::test::runCli;

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The words of an example as the shell would pass them to the program: what follows the
// program name, up to a redirection.
std::vector<std::string> exampleArguments(const std::string& commandLine)
{
    std::istringstream in(commandLine);
    std::vector<std::string> words;
    std::string word;
    in >> word;
    EXPECT_EQ(word, "vantor-cli") << commandLine;
    // Words end at whitespace only and quotes are not interpreted, so a quoted name with a space
    // would come out as two words. "vantor-cli show w.vantor | less" gives show and w.vantor.
    while (in >> word && word != "<" && word != "|")
        words.push_back(word);
    return words;
}

}  // namespace

TEST(CliHelp, UnknownOptionsAndCommandsNameTheNearestOne)
{
    AppContext context;
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        // A mistyped option is named even though a required option is missing as a result.
        {{"map", "w.vantor", "--api-name", "users"}, "--api-name: unknown option; did you mean --api?"},
        {{"show", "--jsno", "w.vantor"}, "--jsno: unknown option; did you mean --json?"},
        {{"run", "w.vantor", "--junti=report.xml"}, "--junti: unknown option; did you mean --junit?"},
        {{"export", "w.vantor", "--lang", "java", "--output", "out"}, "--output: unknown option; did you mean --out?"},
        // The tool's own options count while a command is read.
        {{"run", "w.vantor", "--verbos"}, "--verbos: unknown option; did you mean --verbose?"},
        // An option of another command is not offered.
        {{"generate", "s.json", "--api", "users"}, "--api: unknown option"},
        {{"new", "w.vantor", "--frobnicate"}, "--frobnicate: unknown option"},
        {{"shwo", "w.vantor"}, "shwo: unknown command; did you mean show?"},
        {{"expotr"}, "expotr: unknown command; did you mean export?"},
        {{"help", "rnu"}, "rnu: unknown command; did you mean run?"},
    };
    for (const auto& c : cases) {
        const auto r = runCli(c.args);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.status, 1) << c.message << ": a usage error is not a failed command";
        // Only the first line is compared, so more text may follow the message. Without a newline,
        // find gives npos and substr takes the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST(CliHelp, ValuesThatLookLikeOptionsAreNotMistaken)
{
    AppContext context;
    // "-5" is a number, and what follows "--" is never an option.
    const auto r = runCli({"run", "w.vantor", "--timeout", "-5", "--", "--not-an-option"});
    // The status is not checked, because the run may still fail for another reason, such as a
    // workspace file that does not exist.
    EXPECT_FALSE(contains(r.err, "unknown option")) << r.err;
}

TEST(CliHelp, EveryCommandExplainsItselfWithAnExample)
{
    AppContext context;
    const cli::CliApp tool;
    for (const auto& command : tool.commands()) {
        const CLI::App& sub = command->subcommand();
        const std::string name = sub.get_name();
        const auto viaHelp = runCli({"help", name});
        const auto viaOption = runCli({name, "--help"});
        EXPECT_EQ(viaHelp.status, 0) << name;
        EXPECT_EQ(viaOption.status, 0) << name;
        EXPECT_EQ(viaHelp.out, viaOption.out) << name;

        EXPECT_TRUE(contains(viaHelp.out, "Usage: vantor-cli " + name)) << viaHelp.out;
        for (const CLI::Option* option : sub.get_options()) {
            if (!option->get_positional()) {
                // CLI11 keeps long names without their dashes, so this looks for json, not --json.
                // front() relies on each named option having a long name, since the list is empty
                // for one with only a short name.
                EXPECT_TRUE(contains(viaHelp.out, option->get_lnames().front())) << name << ": " << viaHelp.out;
            }
        }
        ASSERT_FALSE(command->examples().empty()) << name << " has no example";
        EXPECT_TRUE(contains(viaHelp.out, "Example")) << viaHelp.out;
        for (const auto& example : command->examples())
            EXPECT_TRUE(contains(viaHelp.out, example.commandLine)) << viaHelp.out;
    }
    const auto top = runCli({"help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_EQ(top.out, runCli({"--help"}).out);
}

// A required option stands bare, an optional one in brackets, and dots after the brackets mark one
// that may be repeated: map needs --api, run accepts several or none.
TEST(CliHelp, TheSynopsisShowsRequiredAndRepeatedOptions)
{
    AppContext context;
    const auto map = runCli({"help", "map"});
    EXPECT_TRUE(contains(map.out, "Usage: vantor-cli map FILE --api NAME [--project NAME] [--body FILE] [--json]"))
        << map.out;
    const auto run = runCli({"run", "--help"});
    EXPECT_TRUE(contains(run.out, "[--api NAME]... [--save] [--junit FILE]")) << run.out;
}

// An example that no longer parses would teach a command line that fails.
TEST(CliHelp, EveryExampleParses)
{
    AppContext context;
    const cli::CliApp reference;
    for (const auto& command : reference.commands()) {
        for (const auto& example : command->examples()) {
            cli::CliApp tool;
            std::vector<std::string> args = exampleArguments(example.commandLine);
            // CLI11 reads a vector from its back, so the words go in last first: show w.vantor is
            // passed as w.vantor, show.
            std::vector<std::string> reversed(args.rbegin(), args.rend());
            try {
                tool.app().parse(reversed);
            } catch (const CLI::ParseError& e) {
                ADD_FAILURE() << example.commandLine << ": " << e.what();
                continue;
            }
            // The size is asserted first because front() on an empty list is undefined. The name
            // check then catches an example listed under the wrong command.
            ASSERT_EQ(tool.app().get_subcommands().size(), 1u) << example.commandLine;
            EXPECT_EQ(tool.app().get_subcommands().front()->get_name(), command->subcommand().get_name());
        }
    }
}
