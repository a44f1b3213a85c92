/*
 * Runs the export and generate commands through runCli and checks the exit status, the printed
 * text and the files on disk. The tests work in a TempDir of their own, and the export tests first
 * have the tool's new command make the workspace they read. A successful call prints one path per
 * written file, so its output is split into lines and compared with expected paths or with a count
 * of the files below the destination. Failing calls are also checked for what they leave behind,
 * since a refused call must not leave sources on disk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "CliRunner.h"
#include "TempDir.h"
#include "runtime/AppContext.h"

using namespace vantor;
using vantor::test::runCli;
using vantor::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Splits at line breaks and drops whatever follows the last one: "a\nb\n" gives "a" and "b", but
// "a\nb" gives "a" alone. A last path printed without its line break would therefore be missing
// from the comparisons below.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // The condition sets end before the body or the step reads it. An empty line has end equal to
    // start and comes out as an empty string.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

// Counts regular files at any depth and leaves folders out. A folder that does not exist counts as
// zero; without that check the iterator would throw.
std::size_t filesBelow(const fs::path& folder)
{
    std::size_t n = 0;
    if (fs::exists(folder))
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            n += entry.is_regular_file() ? 1 : 0;
    return n;
}

// A workspace with the example project.
std::string exampleWorkspace(const TempDir& dir)
{
    const std::string path = dir.file("w.vantor");
    // EXPECT instead of ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(runCli({"new", path}).status, 0);
    return path;
}

// Runs the tool with standard input read from a file.
test::CliResult runWithInput(const std::vector<std::string>& args, const std::string& inputPath)
{
    std::fflush(stdin);
    // dup2 closes what descriptor 0 stood for, so a duplicate is kept to put the real standard
    // input back after the call.
    const int saved = ::dup(0);
    const int fd = ::open(inputPath.c_str(), O_RDONLY);
    ::dup2(fd, 0);
    ::close(fd);
    // Has to stay between the two dup2 calls: here descriptor 0 is the input file, and afterwards
    // it is the test's own input again.
    auto result = runCli(args);
    ::dup2(saved, 0);
    ::close(saved);
    // Putting the descriptor back does not reset the C stream. An end-of-file flag left set on
    // stdin could make a later read stop at once.
    std::clearerr(stdin);
    return result;
}

}  // namespace

TEST(CliExport, WritesAllBeansAndApisAndPrintsTheFiles)
{
    AppContext ctx;
    TempDir dir;
    const std::string workspace = exampleWorkspace(dir);
    const fs::path out = dir.path() / "out";

    auto all = runCli({"export", workspace, "--lang", "all", "--out", out.string()});
    ASSERT_EQ(all.status, 0) << all.err;
    const auto written = lines(all.out);
    // Equal counts here and the check of each path below belong together: a file written but not
    // printed breaks the first, a path printed but not written breaks the second. The expected sum
    // is 21 + 2 + 1 + 5 + 2 = 31.
    EXPECT_EQ(written.size(), filesBelow(out));
    // 7 Beans twice in Objective-C and once in Java, base class, bean list, 5 API files, 2 Java.
    EXPECT_EQ(written.size(), 7u * 3 + 2 + 1 + 5 + 2);
    for (const std::string& file : written)
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_TRUE(fs::exists(out / "Helloworld/iOS/api/VantorDemoList.plist"));
    EXPECT_TRUE(fs::exists(out / "Helloworld/JAVA/com/vantor/api/VantorCaller.java"));

    // Chosen Beans and Apis only, one language.
    const fs::path some = dir.path() / "some";
    auto chosen = runCli({"export", workspace, "--project", "Helloworld", "--lang", "java", "--out", some.string(),
                          "--bean", "User", "--bean", "Session", "--api", "login"});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    // Comparing vectors checks the order too: the Beans as they were asked for, User before
    // Session, then the API sources. Choosing the single Api login still brings both Java API
    // files.
    EXPECT_EQ(lines(chosen.out),
              (std::vector<std::string>{(some / "Helloworld/JAVA/com/vantor/beans/User.java").string(),
                                        (some / "Helloworld/JAVA/com/vantor/beans/Session.java").string(),
                                        (some / "Helloworld/JAVA/com/vantor/api/VantorWrapper.java").string(),
                                        (some / "Helloworld/JAVA/com/vantor/api/VantorCaller.java").string()}));
}

TEST(CliExport, BadInputIsReportedAndWritesNothing)
{
    AppContext ctx;
    TempDir dir;
    const std::string workspace = exampleWorkspace(dir);
    const fs::path out = dir.path() / "out";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 1 goes with options that are well formed but name a file, project, Api or Bean that
    // is not there. A --lang value the tool does not take and a missing --out have statuses of
    // their own.
    const Case cases[] = {
        {{"export", dir.file("missing.vantor"), "--lang", "all", "--out", out.string()}, 1, "Fail to open file"},
        {{"export", workspace, "--project", "Nope", "--lang", "all", "--out", out.string()},
         1,
         "No project named Nope"},
        {{"export", workspace, "--lang", "all", "--out", out.string(), "--api", "nope"},
         1,
         "No Api named nope in project Helloworld"},
        {{"export", workspace, "--lang", "all", "--out", out.string(), "--bean", "Nope"}, 1, "No Bean named Nope"},
        {{"export", workspace, "--lang", "swift", "--out", out.string()}, 105, "--lang"},
        {{"export", workspace, "--lang", "all"}, 106, "--out"},
    };
    for (const Case& c : cases) {
        auto r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The cases share one destination, so a folder left by one of them would fail the later
        // ones as well.
        EXPECT_FALSE(fs::exists(out)) << c.message;
    }
}

TEST(CliExport, AnUnwritableDestinationSaysWhyAndLeavesNothingHalfWritten)
{
    AppContext ctx;
    TempDir dir;
    const std::string workspace = exampleWorkspace(dir);
    const fs::path out = dir.path() / "out";
    // The iOS folder is there beforehand, so the Objective-C half has a place to go and the Java
    // half alone is blocked.
    fs::create_directories(out / "Helloworld/iOS");
    // A file where the Java tree's folder belongs: the Objective-C files could be written, but
    // the export is one piece and leaves none of them.
    test::writeFile(out / "Helloworld/JAVA", "in the way");
    auto r = runCli({"export", workspace, "--lang", "all", "--out", out.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot create folder " + (out / "Helloworld/JAVA").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // The one file counted is the blocker itself, so no Objective-C source was left next to it.
    EXPECT_EQ(filesBelow(out), 1u);
}

TEST(CliGenerate, TurnsASampleIntoBeanSources)
{
    AppContext ctx;
    TempDir dir;
    test::writeFile(dir.path() / "sample.json",
                    R"({"id":1,"first-name":"Ada","tags":["a"],"address":{"city":"Oslo"},"orders":[{"total":2.5}]})");
    const fs::path out = dir.path() / "out";
    auto java =
        runCli({"generate", dir.file("sample.json"), "--lang", "java", "--name", "Customer", "--out", out.string()});
    ASSERT_EQ(java.status, 0) << java.err;
    const fs::path beans = out / "Customer/JAVA/com/vantor/beans";
    // The nested object and the array of objects each become a Bean named after their key. The
    // array of strings, tags, gets no file.
    EXPECT_EQ(lines(java.out),
              (std::vector<std::string>{(beans / "Customer.java").string(), (beans / "address.java").string(),
                                        (beans / "orders.java").string()}));
    const std::string customer = test::readFile(beans / "Customer.java");
    // A key with a hyphen is no Java name, so the field is called first_name and the key it is
    // read from stays in the comment behind it.
    EXPECT_NE(customer.find("\tString first_name;\t\t\t//JSON key \"first-name\"\n"), std::string::npos) << customer;
    EXPECT_NE(customer.find("\tArrayList<orders> orders;"), std::string::npos) << customer;

    // Standard input, Objective-C; an array sample stands for its first element.
    test::writeFile(dir.path() / "list.json", R"([{"id":1,"user-name":"x"},{"id":2}])");
    const fs::path objc = dir.path() / "objc";
    auto fromStdin = runWithInput({"generate", "-", "--lang", "objc", "--name", "Item", "--out", objc.string()},
                                  dir.file("list.json"));
    ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
    const std::string m = test::readFile(objc / "Item/iOS/beans/Item.m");
    // The assignment needs both names: the property user_name and the JSON key "user-name" it is
    // filled from.
    EXPECT_NE(m.find("VANTOR_DICT_ASSIGN_STRING_FOR_KEY(user_name, @\"user-name\", @\"\");"), std::string::npos) << m;
    EXPECT_TRUE(fs::exists(objc / "Item/iOS/VantorBaseBean.h"));
    EXPECT_TRUE(fs::exists(objc / "Item/iOS/beans/VantorBeanList.plist"));
}

TEST(CliGenerate, BeansHoldTheMembersOfEveryElement)
{
    AppContext ctx;
    TempDir dir;
    // Later slides carry members the first lacks; nick and score are null in the first one.
    test::writeFile(dir.path() / "deck.json", R"({"slides":[{"title":"a","nick":null,"score":null},
        {"title":"b","nick":"n","score":2,"items":[{"id":1}]},
        {"title":null,"score":3,"note":"x","items":[{"id":2,"label":"l"}]}]})");
    const fs::path out = dir.path() / "out";
    auto java = runCli({"generate", dir.file("deck.json"), "--lang", "java", "--name", "Deck", "--out", out.string()});
    ASSERT_EQ(java.status, 0) << java.err;
    const fs::path beans = out / "Deck/JAVA/com/vantor/beans";
    // Three files for three slides: the elements of an array share one Bean, and so do the items
    // of different slides.
    EXPECT_EQ(lines(java.out),
              (std::vector<std::string>{(beans / "Deck.java").string(), (beans / "slides.java").string(),
                                        (beans / "items.java").string()}));
    // Members in the order they were first seen, each typed by its first value that is not null.
    auto fieldsOf = [](const std::string& source) {
        std::vector<std::string> fields;
        // Picks out field declarations: a tab in front, a semicolon, and no parenthesis, return or
        // "this.", which leaves out methods and their bodies. Removing the tab keeps the rest of
        // the line, with any comment about the JSON key.
        for (const std::string& line : lines(source))
            if (line.size() > 1 && line[0] == '\t' && line.find(';') != std::string::npos &&
                line.find('(') == std::string::npos && line.find("return") == std::string::npos &&
                line.find("this.") == std::string::npos)
                fields.push_back(line.substr(1));
        return fields;
    };
    // The first slide gives title, nick and score, the second adds items and the third note. The
    // nulls of the first slide decide nothing: nick becomes String from "n" and score Number from
    // 2.
    EXPECT_EQ(fieldsOf(test::readFile(beans / "slides.java")),
              (std::vector<std::string>{"String title;", "String nick;", "Number score;", "ArrayList<items> items;",
                                        "String note;"}));
    // The second slide's item has just an id and label comes from the third slide, so members are
    // gathered across the outer array too.
    EXPECT_EQ(fieldsOf(test::readFile(beans / "items.java")),
              (std::vector<std::string>{"Number id;", "String label;"}));

    // A sample that is an array stands for all of its elements.
    test::writeFile(dir.path() / "list.json", R"([{"id":1},{"id":null,"user-name":"x"}])");
    const fs::path list = dir.path() / "list";
    auto fromList =
        runCli({"generate", dir.file("list.json"), "--lang", "java", "--name", "Item", "--out", list.string()});
    ASSERT_EQ(fromList.status, 0) << fromList.err;
    // The null id of the second element does not undo the Number of the first, and user-name,
    // missing from the first, is still added.
    EXPECT_EQ(fieldsOf(test::readFile(list / "Item/JAVA/com/vantor/beans/Item.java")),
              (std::vector<std::string>{"Number id;", "String user_name;\t\t\t//JSON key \"user-name\""}));
}

TEST(CliGenerate, BadSamplesAndDestinations)
{
    AppContext ctx;
    TempDir dir;
    test::writeFile(dir.path() / "bad.json", R"({"a":)");
    test::writeFile(dir.path() / "scalars.json", R"([1,2])");
    test::writeFile(dir.path() / "good.json", R"({"a":1})");
    test::writeFile(dir.path() / "blocker", "a file");
    const fs::path out = dir.path() / "out";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 2 is for a sample that was read but gives no Bean: text cut off after the colon, or
    // valid JSON without an object. Status 1 is for a file that cannot be opened or a folder that
    // cannot be made, here because its parent is a regular file.
    const Case cases[] = {
        {{"generate", dir.file("bad.json"), "--lang", "java", "--name", "R", "--out", out.string()},
         2,
         "Json parse failed"},
        {{"generate", dir.file("scalars.json"), "--lang", "java", "--name", "R", "--out", out.string()},
         2,
         "no JSON object"},
        {{"generate", dir.file("none.json"), "--lang", "java", "--name", "R", "--out", out.string()},
         1,
         "Fail to open file"},
        {{"generate", dir.file("good.json"), "--lang", "java", "--name", "R", "--out", dir.file("blocker") + "/x"},
         1,
         "Cannot create folder"},
    };
    for (const Case& c : cases) {
        auto r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Standard output is a list of written files, so a failed call has to leave it empty.
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(out));
    // The file in the way must keep its content and not be replaced by the folder that was asked
    // for.
    EXPECT_EQ(test::readFile(dir.path() / "blocker"), "a file");
}
