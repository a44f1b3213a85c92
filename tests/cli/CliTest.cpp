/*
 * Checks the answers the tool gives without any command: version and help succeed on standard
 * output, and an unknown option fails with its name on standard error.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Cli.h"
#include "CliRunner.h"
#include "runtime/AppContext.h"

using namespace vantor;
using vantor::test::runCli;

namespace {

}  // namespace

TEST(Cli, AnswersVersionAndHelp)
{
    AppContext context;
    auto version = runCli({"--version"});
    EXPECT_EQ(version.status, 0);
    // The whole output is compared, so an extra line or a missing final newline fails.
    EXPECT_EQ(version.out, std::string("vantor-cli ") + VANTOR_VERSION + "\n");

    auto help = runCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("vantor-cli"), std::string::npos);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
}

TEST(Cli, RejectsUnknownOptionsWithUsageStatus)
{
    AppContext context;
    auto r = runCli({"--no-such-option"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("--no-such-option"), std::string::npos);
}
