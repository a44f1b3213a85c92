#include <gtest/gtest.h>

#include "ModelFixtures.h"
#include "model/Variables.h"

using namespace vantor;

namespace {

// A project "Shop" with base URL https://shop.example.com and a selected environment "dev".
struct Fixture {
    AppContext ctx;
    std::shared_ptr<QEProject> project = std::make_shared<QEProject>();
    std::shared_ptr<QEEnvironment> dev = std::make_shared<QEEnvironment>();

    Fixture()
    {
        project->setName("Shop");
        project->setBaseUrl("https://shop.example.com");
        dev->setName("dev");
        for (auto v :
             {QEVariable::make("HOST", "dev.example.com"), QEVariable::make("TOKEN", "tok-123", true),
              QEVariable::make("SELF", "${SELF}"), QEVariable::make("OTHER", "${HOST}"), QEVariable::make("EMPTY", ""),
              QEVariable::make("api.v-2_x", "v2"), QEVariable::make("DOLLAR", "${")})
            dev->appendVariable(v);
        project->appendEnvironment(dev);
        project->selectEnvironment(dev);
    }
};

}  // namespace

TEST(Variables, SubstitutionTable)
{
    Fixture f;
    const VariableScope scope = VariableScope::forProject(*f.project, {{"CLI", "from-cli"}, {"HOST", "cli-host"}});
    struct Case {
        const char* text;
        const char* expected;  // the text sent; null when it fails
        const char* errors;    // the failure's text
    } cases[] = {
        {"", "", ""},
        {"no variables at all", "no variables at all", ""},
        {"https://${HOST}/v1", "https://dev.example.com/v1", ""},  // the environment before the caller's values
        {"${CLI}", "from-cli", ""},
        {"${PROJECT_BASEURL}/users", "https://shop.example.com/users", ""},
        {"${HOST}${HOST}", "dev.example.comdev.example.com", ""},
        {"${api.v-2_x}", "v2", ""},
        {"[${EMPTY}]", "[]", ""},
        {"${SELF}", "${SELF}", ""},  // values are inserted once, never looked into
        {"${OTHER}", "${HOST}", ""},
        {"${DOLLAR}HOST}", "${HOST}", ""},  // the way to send a literal "${"
        {"cost: $5, $ {x} $$ $", "cost: $5, $ {x} $$ $", ""},
        {"$${HOST}", "$dev.example.com", ""},
        {"{${HOST}}", "{dev.example.com}", ""},
        {"${host}", nullptr, "The variable ${host} is not defined in environment 'dev'"},  // names are case-sensitive
        {"${A}/${B}/${A}", nullptr,
         "The variable ${A} is not defined in environment 'dev'\n"
         "The variable ${B} is not defined in environment 'dev'"},
        {"x ${HOST", nullptr, "'${HOST' has no closing '}'"},
        {"${HOST}/${TOKEN\nnext line", nullptr, "'${TOKEN' has no closing '}'"},
        {"${}", nullptr, "'${}' names no variable"},
        {"${a b}", nullptr, "'${a b}' is not a variable: a name holds only letters, digits, '_', '-' and '.'"},
        {"${ HOST }", nullptr, "'${ HOST }' is not a variable: a name holds only letters, digits, '_', '-' and '.'"},
        {"${UNDEFINED} then ${", nullptr,
         "The variable ${UNDEFINED} is not defined in environment 'dev'\n'${' has no closing '}'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = substituteVariables(c.text, scope);
        EXPECT_EQ(result.ok(), c.expected != nullptr);
        EXPECT_EQ(result.text, c.expected ? c.expected : "");
        EXPECT_EQ(result.errorText(), c.errors);
    }
}

TEST(Variables, ProblemsNameTheirKindAndPlace)
{
    Fixture f;
    auto result = substituteVariables("ab${X}cd${a b}${X}${Y", VariableScope::forProject(*f.project));
    ASSERT_EQ(result.problems.size(), 3u);  // X once
    EXPECT_EQ(result.problems[0].kind, VariableProblem::Kind::Undefined);
    EXPECT_EQ(result.problems[0].name, "X");
    EXPECT_EQ(result.problems[0].offset, 2u);
    EXPECT_EQ(result.problems[1].kind, VariableProblem::Kind::InvalidName);
    EXPECT_EQ(result.problems[1].name, "a b");
    EXPECT_EQ(result.problems[1].offset, 8u);
    EXPECT_EQ(result.problems[2].kind, VariableProblem::Kind::Unterminated);
    EXPECT_EQ(result.problems[2].offset, 18u);

    // A long broken reference is shown cut short, at a character boundary.
    std::string longName = "${" + std::string(37, 'a') + "\u00e9\u00e9\u00e9 }";
    auto cut = substituteVariables(longName, VariableScope::forProject(*f.project));
    EXPECT_EQ(cut.errorText(), "'${" + std::string(37, 'a') +
                                   "\u2026' is not a variable: a name holds only letters, "
                                   "digits, '_', '-' and '.'");
}

TEST(Variables, ScopesDecideWhatANameStandsFor)
{
    Fixture f;
    // The environment may set PROJECT_BASEURL itself; then the project's base URL is not used.
    auto staging = std::make_shared<QEEnvironment>();
    staging->setName("staging");
    staging->appendVariable(QEVariable::make("PROJECT_BASEURL", "https://staging.example.com"));
    f.project->appendEnvironment(staging);
    EXPECT_EQ(
        substituteVariables("${PROJECT_BASEURL}/x", VariableScope::forEnvironment(*f.project, staging.get())).text,
        "https://staging.example.com/x");
    // Nor do the caller's values override the environment's.
    EXPECT_EQ(substituteVariables("${PROJECT_BASEURL}", VariableScope::forEnvironment(*f.project, staging.get(),
                                                                                      {{"PROJECT_BASEURL", "cli"}}))
                  .text,
              "https://staging.example.com");

    // No environment selected: the caller's values and the base URL only, and the message says so.
    f.project->selectEnvironment(nullptr);
    const auto none = VariableScope::forProject(*f.project, {{"CLI", "c"}});
    EXPECT_EQ(substituteVariables("${PROJECT_BASEURL}/${CLI}", none).text, "https://shop.example.com/c");
    EXPECT_EQ(substituteVariables("${HOST}", none).errorText(),
              "The variable ${HOST} is not defined (no environment is selected)");

    // A scope built by hand puts its definitions in the order given: the first one counts.
    VariableScope manual;
    manual.define("A", "first");
    manual.define("A", "second");
    EXPECT_EQ(substituteVariables("${A}", manual).text, "first");
}

TEST(Variables, PreviewMasksSecretsAndKeepsFailuresVisible)
{
    Fixture f;
    const VariableScope scope = VariableScope::forProject(*f.project);
    const std::string mask(kMaskedSecret);

    auto preview = previewVariables("Bearer ${TOKEN} for ${HOST} as ${TOKEN}", scope);
    EXPECT_TRUE(preview.ok());
    EXPECT_EQ(preview.text, "Bearer " + mask + " for dev.example.com as " + mask);
    EXPECT_EQ(preview.text.find("tok-123"), std::string::npos);
    const std::size_t second = preview.text.rfind(mask);
    EXPECT_EQ(preview.secretRanges, (std::vector<TextRange>{{7, mask.size()}, {second, mask.size()}}));

    // What is sent has the value, and says where it stands (to keep it out of a log).
    auto sent = substituteVariables("Bearer ${TOKEN}", scope);
    EXPECT_EQ(sent.text, "Bearer tok-123");
    EXPECT_EQ(sent.secretRanges, (std::vector<TextRange>{{7, 7}}));

    // A preview of a failing text still shows all of it, failed references as written.
    auto failing = previewVariables("${TOKEN}/${MISSING}/${", scope);
    EXPECT_FALSE(failing.ok());
    EXPECT_EQ(failing.text, mask + "/${MISSING}/${");
    EXPECT_EQ(failing.problems.size(), 2u);
    EXPECT_EQ(failing.secretRanges.size(), 1u);
    // The text to send of the same is nothing at all, and no secret range points into it.
    auto refused = substituteVariables("${TOKEN}/${MISSING}", scope);
    EXPECT_EQ(refused.text, "");
    EXPECT_TRUE(refused.secretRanges.empty());
}
