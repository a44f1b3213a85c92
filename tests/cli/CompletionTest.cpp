/*
 * Shell completion is tested end to end: a workspace with two projects is written to a temporary
 * folder, then completion() passes a command line and a cursor position to the hidden __complete
 * command and returns the raw answer. Names in the answer can only come from reading that file
 * back, so the workspace must be written before the first query. The quoting rules for the path
 * are also tested directly, on shellWordValue.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "CliRunner.h"
#include "Completion.h"
#include "TempDir.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceDocument.h"

using namespace vantor;
using vantor::test::runCli;
using vantor::test::TempDir;

namespace {

std::shared_ptr<QEProject> project(const std::string& name, const std::vector<std::string>& apis,
                                   const std::vector<std::string>& beans)
{
    auto p = std::make_shared<QEProject>();
    p->setName(name);
    ApiList apiList;
    for (const auto& apiName : apis) {
        auto api = std::make_shared<QEApi>();
        api->setName(apiName);
        apiList.push_back(api);
    }
    p->insertApis(apiList);
    BeanList beanList;
    for (const auto& beanName : beans) {
        auto bean = std::make_shared<QEBean>();
        bean->setName(beanName);
        // Both names get the same text, so the expected offers do not depend on which of the two
        // the completion reads.
        bean->setBeanName(beanName);
        beanList.push_back(bean);
    }
    p->insertBeans(beanList);
    return p;
}

// Two projects, so that --project decides whose Apis are offered, and an Api name with a space.
std::string writeShopWorkspace(const std::string& path)
{
    WorkspaceDocument document;
    // The offers follow this order, projects and Apis alike. Both projects have a login, which is
    // offered once when no project is given: list items, login, logout, audit.
    document.projects().reloadProjects({project("Shop", {"list items", "login", "logout"}, {"Item", "Order"}),
                                        project("Admin", {"audit", "login"}, {"Report"})});
    EXPECT_TRUE(writeWorkspaceFile(path, document.workspaceDictionary()));
    return path;
}

// What the completion offers for word `index` of a command line, by default its last word.
std::string completion(const std::vector<std::string>& words, std::size_t index = std::string::npos)
{
    // The words must not be empty, or size() - 1 would wrap round to a huge index.
    if (index == std::string::npos)
        index = words.size() - 1;
    // The index counts the program name as word 0. For {"vantor-cli", "ex"} the arguments become
    // __complete, 1, vantor-cli, ex.
    std::vector<std::string> args{"__complete", std::to_string(index)};
    args.insert(args.end(), words.begin(), words.end());
    const auto r = runCli(args);
    // Each query must succeed silently, even when the workspace is missing, since an error text
    // would land in the user's prompt.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
}

}  // namespace

TEST(CliCompletion, OffersCommandsOptionsAndNamesFromTheWorkspace)
{
    AppContext context;
    TempDir dir;
    const std::string w = writeShopWorkspace(dir.file("shop.vantor"));
    // The first line of an offer says what kind it is: words, files, dirs or none. Candidates
    // follow only after words, and "words\n" alone means that nothing matches. The word under the
    // cursor does not count as already given, so a complete --save is still offered.
    const struct {
        std::vector<std::string> words;
        std::string offer;
    } cases[] = {
        {{"vantor-cli", ""}, "words\nnew\nshow\nmap\nrun\nexport\ngenerate\ncurl\nimport\nhelp\n"},
        {{"vantor-cli", "ex"}, "words\nexport\n"},
        {{"vantor-cli", "--verbose", "sh"}, "words\nshow\n"},
        {{"vantor-cli", "help", "cu"}, "words\ncurl\n"},
        {{"vantor-cli", "map", w, "--js"}, "words\n--json\n"},
        // A lone dash asks for the options; an option already given is not offered again
        // unless it takes a list.
        {{"vantor-cli", "new", "-"}, "words\n--help\n--force\n--version\n--verbose\n"},
        {{"vantor-cli", "run", w, "--save", "--s"}, "words\n"},
        {{"vantor-cli", "run", w, "--save"}, "words\n--save\n"},
        {{"vantor-cli", "run", w, "--api", "login", "--a"}, "words\n--api\n"},
        // Names come from the workspace on the line; --project narrows them to its project.
        {{"vantor-cli", "run", w, "--project", ""}, "words\nShop\nAdmin\n"},
        {{"vantor-cli", "run", w, "--api", "lo"}, "words\nlogin\nlogout\n"},
        {{"vantor-cli", "run", w, "--project", "Admin", "--api", ""}, "words\naudit\nlogin\n"},
        {{"vantor-cli", "export", w, "--project", "Shop", "--bean", ""}, "words\nItem\nOrder\n"},
        // bash hands "--api=lo" over as "--api", "=", "lo"; without that split the option stays on.
        {{"vantor-cli", "curl", w, "--api", "=", "au"}, "words\naudit\n"},
        {{"vantor-cli", "curl", w, "--api", "="}, "words\nlist items\nlogin\nlogout\naudit\n"},
        {{"vantor-cli", "curl", w, "--api=au"}, "words\n--api=audit\n"},
        {{"vantor-cli", "export", w, "--lang", ""}, "words\nobjc\njava\nall\n"},
        {{"vantor-cli", "generate", "s.json", "--lang", "j"}, "words\njava\n"},
        // Values that are no names: files, folders, or nothing to offer.
        {{"vantor-cli", "run", ""}, "files\n"},
        {{"vantor-cli", "run", w, "--junit", ""}, "files\n"},
        {{"vantor-cli", "export", w, "--out", ""}, "dirs\n"},
        {{"vantor-cli", "run", w, "--timeout", ""}, "none\n"},
        {{"vantor-cli", "run", dir.file("missing.vantor"), "--api", ""}, "words\n"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& word : c.words)
            line += word + " ";
        EXPECT_EQ(completion(c.words), c.offer) << line;
    }
    // The cursor may stand before the workspace file and the project.
    EXPECT_EQ(completion({"vantor-cli", "run", "--api", "l", w, "--project=Shop"}, 3),
              "words\nlist items\nlogin\nlogout\n");
    // Index 3 is the empty word after --api. Admin, given later on the line, must still narrow the
    // offer; otherwise list items and logout would appear too.
    EXPECT_EQ(completion({"vantor-cli", "run", "--api", "", "--project", "Admin", w}, 3), "words\naudit\nlogin\n");
}

TEST(CliCompletion, ReadsTheWorkspacePathAsTheShellWould)
{
    AppContext context;
    TempDir dir;
    const std::string folder = (dir.path() / "my work").string();
    std::filesystem::create_directories(folder);
    writeShopWorkspace(folder + "/shop.vantor");
    // The quotes must come off before the file is opened. If they stayed, no workspace would be
    // found and the offer would be empty, as for missing.vantor above.
    EXPECT_EQ(completion({"vantor-cli", "run", "'" + folder + "/shop.vantor'", "--api", "a"}), "words\naudit\n");
    EXPECT_EQ(completion({"vantor-cli", "run", "\"" + folder + "\"/shop.vantor", "--api", "a"}), "words\naudit\n");

    const struct {
        std::string word;
        std::string value;
    } cases[] = {
        {"plain", "plain"},
        {"my\\ work", "my work"},
        {"'it''s'", "its"},
        {"\"a \\\"b\\\" \\$c \\d\"", "a \"b\" $c \\d"},
        {"'unfinished quo", "unfinished quo"},
        {"mixed'  'text", "mixed  text"},
    };
    // Adjacent pieces join into one word, so 'it''s' gives its. Within double quotes a backslash
    // disappears before a quote or a dollar sign but stays before d, and an unclosed quote runs to
    // the end.
    for (const auto& c : cases)
        EXPECT_EQ(cli::shellWordValue(c.word), c.value) << c.word;

    const char* home = std::getenv("HOME");
    // getenv returns null when HOME is not set, and a std::string cannot be built from null.
    if (home) {
        EXPECT_EQ(cli::shellWordValue("~/w.vantor"), std::string(home) + "/w.vantor");
        EXPECT_EQ(cli::shellWordValue("'~/w.vantor'"), "~/w.vantor") << "a quoted tilde stays";
    }
}
