/*
 * Compares the manual page printed by the hidden __manpage command with the command tree that
 * CliApp builds, so an option known to the parser but lost on the page fails a test. Expected
 * texts are read from that tree and turned into roff spelling by roffed() before the page is
 * searched for them. The second test covers the hidden entries when their arguments are wrong.
 */
#include <gtest/gtest.h>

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

// How the page spells a text: dashes as minus signs.
std::string roffed(const std::string& text)
{
    // One hyphen becomes two characters: --json is looked for as \-\-json.
    std::string result;
    for (const char c : text)
        result += c == '-' ? std::string("\\-") : std::string(1, c);
    return result;
}

}  // namespace

// The page is made from the parser's own tree: every command, every option, every example.
TEST(CliManPage, TellsOfEveryCommandOptionAndExample)
{
    AppContext context;
    const auto r = runCli({"__manpage", "2026-12-15"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& page = r.out;
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(page.rfind(".\\\"", 0), 0u) << "the page begins with a comment";
    EXPECT_TRUE(contains(page, std::string(".TH VANTOR\\-CLI 1 \"2026-12-15\" \"Vantor ") + VANTOR_VERSION + "\""))
        << page.substr(0, 200);
    for (const char* section : {".SH NAME\n", ".SH SYNOPSIS\n", ".SH OPTIONS\n", ".SH COMMANDS\n", ".SH SEE ALSO\n"})
        EXPECT_TRUE(contains(page, section)) << section;

    // Nothing is parsed with this instance; only its tree is read, as the expectation.
    const cli::CliApp tool;
    for (const CLI::Option* option : tool.app().get_options())
        for (const std::string& spelling : cli::optionSpellings(*option))
            EXPECT_TRUE(contains(page, "\\fB" + roffed(spelling) + "\\fR")) << spelling;
    for (const auto& command : tool.commands()) {
        const CLI::App& sub = command->subcommand();
        EXPECT_TRUE(contains(page, ".SS \\fB" + sub.get_name() + "\\fR\n")) << sub.get_name();
        EXPECT_TRUE(contains(page, roffed(sub.get_description()))) << sub.get_name();
        for (const CLI::Option* option : sub.get_options()) {
            // The help option of a subcommand is not demanded of the page.
            if (option == sub.get_help_ptr())
                continue;
            // A positional has no dashes and is set in italics under its own tag, so it needs
            // another pattern than the bold options below.
            if (option->get_positional()) {
                EXPECT_TRUE(contains(page, ".TP\n\\fI" + cli::optionName(*option) + "\\fR\n"));
                continue;
            }
            const std::string value = cli::optionValueName(*option);
            // A flag ends its line right after the bold name, while an option with a value adds
            // the value's name in italics.
            EXPECT_TRUE(contains(page, "\\fB" + roffed(cli::optionName(*option)) + "\\fR" +
                                           (value.empty() ? "\n" : " \\fI" + value + "\\fR\n")))
                << sub.get_name() << " " << cli::optionName(*option);
        }
        for (const auto& example : command->examples()) {
            EXPECT_TRUE(contains(page, ".nf\n" + roffed(example.commandLine) + "\n.fi\n")) << example.commandLine;
            EXPECT_TRUE(contains(page, roffed(example.effect))) << example.effect;
        }
    }
    // The choices of an option are listed with it.
    EXPECT_TRUE(contains(page, "Target language: one of objc, java, all.")) << page;
}

TEST(CliManPage, HiddenEntriesRefuseWrongArguments)
{
    AppContext context;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"__manpage"}, {"__manpage", "a", "b"}, {"__complete", "x", "vantor-cli"}, {"__complete", "1"}}) {
        const auto r = runCli(args);
        EXPECT_NE(r.status, 0) << args.size();
        // Standard output stays empty, so a page redirected to a file is not filled with an error
        // text.
        EXPECT_TRUE(r.out.empty());
    }
    // They are not commands a user is shown.
    EXPECT_FALSE(contains(runCli({"--help"}).out, "__"));
}
