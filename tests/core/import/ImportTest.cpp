/*
 * Tests the steps around the single importers: telling the format from the text, choosing the
 * importer, wording an error, smart mapping of JSON responses, and merging imported projects into
 * a workspace list. Text goes through importText or importCurl to an outcome, whose projects
 * mergeImportedProjects either adds to the list or puts into the project given by name. The merge
 * test is one long sequence on a shared list and undo manager, so its steps build on those before
 * them and can't be reordered.
 */
#include <gtest/gtest.h>

#include "import/Import.h"
#include "import/ImportMerge.h"
#include "model/QEApi.h"
#include "model/QEBean.h"
#include "model/QEProject.h"
#include "model/WorkspaceProjectList.h"
#include "runtime/AppContext.h"
#include "runtime/QEUndoManager.h"

using namespace vantor;

namespace {

// Turns a missing format into the text "none", so a row can state either outcome as a plain
// string. Returning std::string also makes the comparison one of characters and not of pointers.
std::string detected(std::string_view text)
{
    const auto format = detectImportFormat(text);
    return format ? std::string(importFormatName(*format)) : std::string("none");
}

std::vector<std::string> names(const ProjectList& projects)
{
    std::vector<std::string> out;
    for (const auto& p : projects)
        out.push_back(std::string(p->name()));
    return out;
}

// Takes whatever list has elements pointing to something with a name(), here Apis and
// environments.
template <class List>
std::vector<std::string> childNames(const List& list)
{
    std::vector<std::string> out;
    for (const auto& c : list)
        out.push_back(std::string(c->name()));
    return out;
}

// A HAR text with one entry whose response is the JSON body.
std::string harWith(const std::string& url, const std::string& body)
{
    std::string escaped;
    // The body becomes a JSON string inside the HAR, so quotes and backslashes get a backslash
    // before them: {"a":1} turns into {\"a\":1}. Line breaks and other control characters pass
    // through unchanged, which JSON forbids within a string, so a body must not contain them.
    for (char c : body) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return R"({"log":{"entries":[{"startedDateTime":"2024-05-01T10:00:00Z","time":1,"request":{"method":"GET","url":")" +
           url + R"("},"response":{"status":200,"content":{"text":")" + escaped + R"("}}}]}})";
}

}  // namespace

TEST(Import, TellsTheFormatFromTheContent)
{
    // Near misses stand beside the hits: "curly" starts like curl, a "log" may hold text in place
    // of an object, and openapi below info is no top-level key. A text with both a HAR log and a
    // collection's info and item counts as HAR. Incomplete JSON and empty text give no format.
    const struct {
        const char* text;
        const char* format;
    } cases[] = {
        {"curl https://h.org", "curl"},
        {"\n\t  curl\\\n -X POST h.org", "curl"},
        {"# Set TOKEN to the bearer token first.\ncurl h.org", "curl"},
        {"curly h.org", "none"},
        {"wget h.org", "none"},
        {R"({"log":{"version":"1.2","entries":[]}})", "har"},
        {R"({"log":{"entries":[]},"info":{},"item":[]})", "har"},
        {R"({"log":"entries"})", "none"},
        {R"({"info":{"schema":"https://schema.example/collection/v2.1.0/collection.json"},"item":[]})", "postman"},
        {R"({"openapi":"3.0.3","paths":{}})", "openapi"},
        {R"( {"swagger":"2.0"})", "openapi"},
        {"openapi: 3.1.0\ninfo:\n  title: Shop\n", "openapi"},
        {"# described here\nswagger: \"2.0\"\n", "openapi"},
        {"info:\n  openapi: 3.0.0\n", "none"},
        {R"({"a":1})", "none"},
        {R"({"log":)", "none"},
        {"", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(detected(c.text), c.format);
    }
    // Format and name must convert both ways. "auto" names no format and gives nullopt, the same
    // value that makes importText detect the format itself.
    for (ImportFormat f : {ImportFormat::Curl, ImportFormat::Har, ImportFormat::Postman, ImportFormat::OpenApi})
        EXPECT_EQ(importFormatFromName(importFormatName(f)), f);
    EXPECT_EQ(importFormatFromName("auto"), std::nullopt);

    EXPECT_EQ((ImportError{"Bad.", 12}).describe("api.yaml"), "api.yaml:12: Bad.");
    EXPECT_EQ((ImportError{"Bad.", 0}).describe("api.yaml"), "api.yaml: Bad.");
    EXPECT_EQ((ImportError{"Bad.", 3}).describe(""), "line 3: Bad.");
}

TEST(Import, TextOfNoFormatIsRefusedAndTheGivenFormatIsTrusted)
{
    AppContext ctx;
    const ImportResult none = importText("hello", std::nullopt, {});
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error->message.find("none of the formats"), std::string::npos);
    // A HAR file read as a curl command is no command.
    const ImportResult forced = importText(R"({"log":{"entries":[]}})", ImportFormat::Curl, {});
    ASSERT_FALSE(forced.ok());
    EXPECT_NE(forced.error->message.find("no curl command"), std::string::npos);
    EXPECT_TRUE(importText("curl h.org", std::nullopt, {}).ok());
}

// With smart mapping, every JSON response of every imported Api is mapped: Beans and mapping
// entries come with the projects.
TEST(Import, SmartMappingMapsEveryJsonResult)
{
    AppContext ctx;
    ImportOptions options;
    options.smart = true;
    const ImportResult result =
        importText(harWith("https://h.org/users", R"({"user":{"id":1,"name":"Ann","address":{"city":"Oslo"}}})"),
                   std::nullopt, options);
    ASSERT_TRUE(result.ok());
    const QEProject& project = *result.outcome->projects.front();
    std::vector<std::string> classes;
    for (const auto& bean : project.beans()->allChildren())
        classes.push_back(bean->beanName());
    // Sorted so that the check doesn't depend on the order in which Beans are made. The response
    // nests three objects, the outer one, user and address, and each gives a Bean.
    std::sort(classes.begin(), classes.end());
    // The engine names a Bean after its key, and the response itself "_root_".
    EXPECT_EQ(classes, (std::vector<std::string>{"_root_", "address", "user"}));
    EXPECT_FALSE(project.mapping().beanMapping().empty());

    // Without it no Bean is made; a body that is no JSON is passed over.
    EXPECT_TRUE(importText(harWith("https://h.org/u", R"({"a":{"b":1}})"), std::nullopt, {})
                    .outcome->projects.front()
                    ->beans()
                    ->allChildren()
                    .empty());
    const ImportResult page = importText(harWith("https://h.org/page", "<html></html>"), std::nullopt, options);
    ASSERT_TRUE(page.ok());
    EXPECT_TRUE(page.outcome->projects.front()->beans()->allChildren().empty());
}

TEST(ImportMerge, AddsProjectsOrFillsOneProjectWithUniqueNames)
{
    AppContext ctx;
    WorkspaceProjectList list(ctx);
    auto existing = std::make_shared<QEProject>();
    // Sets up two clashes: the project bears the host's name, which the imports will use too, and
    // its Api is called users like theirs. The differing base URL shows whether imported Apis keep
    // their own address.
    existing->setName("h.org");
    existing->setBaseUrl("https://elsewhere.example");
    list.reloadProjects({existing});
    auto other = std::make_shared<QEApi>();
    other->setName("users");
    existing->insertApis({other});

    // New projects: names unique against the workspace.
    ImportResult first = importCurl("curl https://h.org/users", {});
    // Without a target name the merge adds projects; h.org is taken, so the new one becomes
    // h.org_1.
    const ImportMerge added = mergeImportedProjects(list, first.outcome->projects);
    EXPECT_EQ(names(list.projects()), (std::vector<std::string>{"h.org", "h.org_1"}));
    EXPECT_EQ(added.addedProjects.size(), 1u);

    // Into a named project: Apis, Beans and environments renamed, mapping entries following.
    ImportOptions options;
    options.smart = true;
    // Closes the group of changes recorded so far, so that the setup and the first merge stay out
    // of the undo steps tested below.
    ctx.undoManager().endEventGroup();
    ImportResult second = importText("curl -H 'Authorization: Bearer t' https://h.org/users\n", std::nullopt, options);
    ImportResult mapped = importText(harWith("https://h.org/users", R"({"user":{"id":1}})"), std::nullopt, options);
    ASSERT_TRUE(second.ok() && mapped.ok());
    // The order decides the suffixes: users from the curl command comes first and becomes users_1,
    // the one from the HAR becomes users_2.
    ProjectList both = second.outcome->projects;
    both.insert(both.end(), mapped.outcome->projects.begin(), mapped.outcome->projects.end());
    // Closed again so that nothing recorded during the two imports joins the merge. The explicit
    // group that follows then makes the merge one undo step.
    ctx.undoManager().endEventGroup();
    ctx.undoManager().beginUndoGrouping();
    const ImportMerge into = mergeImportedProjects(list, both, "h.org");
    ctx.undoManager().endUndoGrouping();
    EXPECT_EQ(into.target, existing);
    EXPECT_TRUE(into.addedProjects.empty());
    EXPECT_EQ(childNames(existing->apis()->allChildren()), (std::vector<std::string>{"users", "users_1", "users_2"}));
    // The target's base URL is another: the imported Apis keep their own address.
    EXPECT_EQ(existing->apis()->allChildren()[1]->url().value_or(""), "https://h.org");
    EXPECT_EQ(existing->apis()->allChildren()[1]->requestUrlString().value_or(""), "https://h.org/users");
    EXPECT_EQ(childNames(existing->environments()), (std::vector<std::string>{"Imported"}));
    // The response {"user":{"id":1}} gives two Beans, one for the response itself and one for
    // user; the curl command brings no response to map.
    ASSERT_EQ(existing->beans()->allChildren().size(), 2u);
    // rfind from position 0 is a starts-with test. The keys must carry the Api's new name, or the
    // entries would belong to the project's own users. An empty mapping would pass this loop
    // unnoticed, hence the check after it.
    for (const auto& [key, bean] : existing->mapping().beanMapping())
        EXPECT_EQ(key.rfind("users_2", 0), 0u) << key;
    EXPECT_FALSE(existing->mapping().beanMapping().empty());

    // A missing project is made; the whole merge is one undo step.
    ImportResult third = importCurl("curl https://h.org/orders", {});
    ctx.undoManager().endEventGroup();
    ctx.undoManager().beginUndoGrouping();
    mergeImportedProjects(list, third.outcome->projects, "Shop");
    ctx.undoManager().endUndoGrouping();
    EXPECT_EQ(names(list.projects()), (std::vector<std::string>{"h.org", "h.org_1", "Shop"}));
    // A project made by the merge takes over the base URL of the import.
    EXPECT_EQ(list.projects().back()->baseUrl(), "https://h.org");
    // Undo runs backwards: the first call takes away Shop, the second the Apis and Beans merged
    // into h.org. That needs one group per merge, as opened above.
    ctx.undoManager().undo();
    EXPECT_EQ(names(list.projects()), (std::vector<std::string>{"h.org", "h.org_1"}));
    ctx.undoManager().undo();
    EXPECT_EQ(childNames(existing->apis()->allChildren()), (std::vector<std::string>{"users"}));
    EXPECT_TRUE(existing->beans()->allChildren().empty());
}
