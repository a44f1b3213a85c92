/*
 * Feeds Postman collection fixtures and inline texts to importPostman and checks what comes out.
 * The shared helper reads a fixture, imports it and hands on the outcome, which is compared as a
 * dump with a stored golden form or inspected request by request. Another test takes the failure
 * path, where the error must carry a line and a message. Each import runs while an AppContext is
 * alive whose log sink drops its lines.
 */
#include <gtest/gtest.h>

#include "ImportTestSupport.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// A failed import is recorded with EXPECT, which can't stop the calling test, and an empty outcome
// is returned. Callers that index into the outcome must therefore assert its size first.
ImportOutcome imported(const std::string& fixture)
{
    ImportResult result = importPostman(readImportFixture(fixture), ImportOptions{fixture});
    EXPECT_TRUE(result.ok()) << (result.error ? result.error->message : "");
    return result.ok() ? std::move(*result.outcome) : ImportOutcome{};
}

}  // namespace

TEST(PostmanImport, CollectionsMatchTheirGoldenProjects)
{
    for (const char* name : {"postman_v21", "postman_v20"}) {
        AppContext ctx;
        ctx.log().setSink([](std::string_view) {});
        expectGolden(name, importDump(imported(std::string(name) + ".json")));
    }
}

TEST(PostmanImport, RequestsKeepTheirPartsAndSecretsStayOutOfTheFile)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    const ImportOutcome outcome = imported("postman_v21.json");
    // front() on an empty vector is undefined, so the test has to stop here if the import gave no
    // project.
    ASSERT_EQ(outcome.projects.size(), 1u);
    const QEProject& project = *outcome.projects.front();
    EXPECT_EQ(project.name(), "Shop");

    // Folders name their requests; clashing and empty names are made unique or defaulted.
    std::vector<std::string> names;
    for (const auto& api : project.apis()->allChildren())
        names.push_back(api->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Users/List users", "Users/Get user", "Create order", "Upload picture",
                                               "Log in", "Create order_1", "Api"}));

    auto list = apiNamed(project, "Users/List users");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->requestMethodText(), "GET");
    EXPECT_EQ(list->url().value_or(""), "${baseUrl}/users");
    ASSERT_EQ(list->selectedParamGroup()->getParams().size(), 2u);
    EXPECT_EQ(list->selectedParamGroup()->getParams()[1]->paramValue(), "a b");
    ASSERT_EQ(list->apiHeaders().size(), 1u);
    EXPECT_EQ(list->auth().type(), "basic");  // the folder's, over the collection's
    // The saved example response must become the selected result too. The size is asserted first
    // because the next lines call front().
    ASSERT_EQ(list->results().size(), 1u);
    EXPECT_EQ(list->selectedResult(), list->results().front());
    EXPECT_EQ(list->results().front()->responseStatusCode(), 200);
    EXPECT_TRUE(list->results().front()->bodyIsJson());

    EXPECT_EQ(apiNamed(project, "Users/Get user")->auth().type(), "none");
    EXPECT_EQ(apiNamed(project, "Users/Get user")->url().value_or(""), "${baseUrl}/users/${id}");
    EXPECT_EQ(apiNamed(project, "Create order")->auth().type(), "");  // inherits the project's bearer
    EXPECT_EQ(project.auth().type(), "bearer");

    const auto& upload = *apiNamed(project, "Upload picture")->selectedParamGroup();
    ASSERT_EQ(upload.postDatas().size(), 2u);
    EXPECT_EQ(upload.postDatas()[1]->paramType(), "File");
    EXPECT_EQ(upload.postDatas()[1]->filename(), "/home/someone/me.png");

    // Literal secrets went into secret variables: the dictionary form never holds them.
    const std::string dump = importDump(outcome);
    EXPECT_EQ(dump.find("hunter2"), std::string::npos);
    EXPECT_EQ(dump.find("s3cr3t"), std::string::npos);
    ASSERT_TRUE(project.selectedEnvironment());
    auto password = project.selectedEnvironment()->variableNamed("PASSWORD");
    ASSERT_TRUE(password);
    EXPECT_TRUE(password->isSecret());
    // The secret's value is still there in memory; the searches above show only that the dump
    // leaves it out.
    EXPECT_EQ(password->value(), "hunter2");

    // What the importer couldn't carry over has to be reported in leftOut, naming the item
    // concerned, so nothing is lost in silence.
    EXPECT_TRUE(mentions(outcome.leftOut, "oauth2"));
    EXPECT_TRUE(mentions(outcome.leftOut, "Scripts of 'Users/Get user'"));
    EXPECT_TRUE(mentions(outcome.leftOut, "File part 'picture'"));
    EXPECT_TRUE(mentions(outcome.leftOut, "'not a name'"));
    EXPECT_TRUE(mentions(outcome.leftOut, "'baseUrl' of the folder 'Users' has another value"));
}

TEST(PostmanImport, RefusesWhatIsNoCollection)
{
    const struct {
        const char* text;
        std::size_t line;
        const char* says;
    } cases[] = {
        {"{\n  \"info\": {\"name\": \"x\"},\n  \"item\": [,]\n}", 3, ""},
        {"{\"log\": {\"entries\": []}}", 0, "no collection"},
        {"{\"info\": {\"name\": \"x\"}, \"item\": {}}", 0, "no collection"},
        {"[1, 2]", 0, "no collection"},
        {"info: {name: x}\nitem: [\n", 3, ""},
    };
    for (const auto& c : cases) {
        AppContext ctx;
        ctx.log().setSink([](std::string_view) {});
        const ImportResult result = importPostman(c.text, {});
        ASSERT_FALSE(result.ok()) << c.text;
        EXPECT_EQ(result.error->line, c.line) << c.text << " -> " << result.error->message;
        EXPECT_NE(result.error->message.find(c.says), std::string::npos) << result.error->message;
    }
}
