/*
 * Drives the new, show, run and map commands through runCli and checks the exit status, standard
 * output and standard error that come back. Tests that need a workspace first write one into a
 * temporary folder, with the new command or with the workspace writers, and then read it by
 * another route, so writer and reader are held against each other. A file that cannot be loaded or
 * written is expected to end in status 1, which is kept apart from the status of a usage error.
 * The last test bypasses the command line: it hands a parsed project to cli::workspaceTree and
 * compares the complete text.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "Cli.h"
#include "CliRunner.h"
#include "TempDir.h"
#include "WorkspaceTree.h"
#include "json/JsonReader.h"
#include "model/WorkspaceProjectList.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceArchive.h"
#include "workspace/WorkspaceDocument.h"

using namespace vantor;
using vantor::test::CliResult;
using vantor::test::runCli;

namespace {

// The search is case-sensitive and looks anywhere in the text; an empty part counts as contained.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

// Follows one file through both commands: new writes it, WorkspaceDocument opens it directly, and
// show prints it. A failed step uses ASSERT because the later steps have no file or text to work
// on.
TEST(CliWorkspace, NewThenShowPrintsTheExampleProject)
{
    AppContext ctx;
    test::TempDir dir;
    const std::string path = dir.file("hello.vantor");

    auto created = runCli({"new", path});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.err, "");
    EXPECT_TRUE(contains(created.out, path));
    // Exactly one line break means the success report is a single finished line, so an extra
    // notice on standard output would fail here.
    EXPECT_EQ(std::count(created.out.begin(), created.out.end(), '\n'), 1) << created.out;

    // What `new` wrote is a workspace the application opens.
    WorkspaceDocument document;
    ASSERT_TRUE(document.loadFile(path));
    // The count must be asserted before the next line indexes the list, since reading element 0 of
    // an empty vector is undefined.
    ASSERT_EQ(document.projects().projects().size(), 1u);
    EXPECT_EQ(document.projects().projects()[0]->name(), "Helloworld");

    auto shown = runCli({"show", path});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err, "");
    const std::string& tree = shown.out;
    // With a start position of 0, rfind can only match at index 0, so this is a prefix test: the
    // project line has to open the output, not merely occur in it.
    EXPECT_EQ(tree.rfind("Project Helloworld\n", 0), 0u) << tree;
    // The url line keeps the ${PROJECT_BASEURL} placeholder as stored, while the request line
    // shows it replaced by the base URL, with common parameters such as app_version=1.0.0 added to
    // the query. The result entry stops after "0.182s, ", which leaves the byte count that follows
    // unchecked.
    for (const char* part : {
             "  base URL: https://api.example.com/v1\n",
             "    app_version=1.0.0\n",
             "      url: ${PROJECT_BASEURL}/users?\n",
             "      request: https://api.example.com/v1/users?page=1&per_page=2&app_version=1.0.0&platform=linux\n",
             "        * Group\n            GET id=1\n          Group_1\n            GET id=2\n",
             "            POST username=ada\n",
             "        Accept: application/json\n",
             "        * Result: HTTP/1.1 200 OK, 0.182s, ",
             "    User (class User)\n",
             "      data: Array (User)\n",
             "      tags: Array (String)\n",
             "    users/_root_/data -> User\n",
         }) {
        EXPECT_TRUE(contains(tree, part)) << "missing: " << part << "\nin:\n" << tree;
    }
    // The same file prints the same text.
    EXPECT_EQ(runCli({"show", path}).out, tree);
}

// An existing file is protected by default, and the refusal must leave its bytes alone as well as
// report status 1.
TEST(CliWorkspace, NewDoesNotReplaceAFileUnlessForced)
{
    AppContext ctx;
    test::TempDir dir;
    const std::string path = dir.file("mine.vantor");
    // The content is deliberately no workspace. If --force reported success without writing, the
    // show at the end would still meet this text and fail.
    test::writeFile(path, "my work");

    auto refused = runCli({"new", path});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, path));
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(test::readFile(path), "my work");

    auto forced = runCli({"new", "--force", path});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(runCli({"show", path}).status, 0);
}

// The command does not create parent folders: a missing one is an error, and no file may appear at
// the path afterwards.
TEST(CliWorkspace, NewIntoAMissingFolderFails)
{
    AppContext ctx;
    test::TempDir dir;
    const std::string path = (dir.path() / "no-such-folder" / "w.vantor").string();
    auto r = runCli({"new", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Reads the printed JSON back as a workspace, so the output is checked as data and not only as
// text.
TEST(CliWorkspace, ShowJsonPrintsTheWorkspaceDictionary)
{
    AppContext ctx;
    test::TempDir dir;
    const std::string path = dir.file("hello.vantor");
    ASSERT_EQ(runCli({"new", path}).status, 0);

    // The option follows the path here, while the failing-file test puts it in front; both orders
    // have to work.
    auto r = runCli({"show", path, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto dict = parseJson(r.out);
    ASSERT_TRUE(dict) << r.out;
    const JsonValue* source = dict->find("QEOBJECT_SOURCE_TYPE");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->stringView(), "File");
    // The dictionary is the file's own.
    EXPECT_EQ(*dict, *readWorkspaceFile(path));
    auto projects = QEProject::projectsForDictionary(*dict);
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]->name(), "Helloworld");
    // The line break and two spaces before the key show that it sits on its own line, one level
    // deep. Compact JSON would parse just as well but fail here.
    EXPECT_NE(r.out.find("\n  \"project_datas\": ["), std::string::npos) << "not indented";
}

// Six unusable paths are each shown as a tree and as JSON, twelve runs in all, and each run must
// give the same two-line error shape with its own reason.
TEST(CliWorkspace, ShowOfAFileThatDoesNotLoadFails)
{
    AppContext ctx;
    test::TempDir dir;

    const std::string notZip = dir.file("text.vantor");
    // The text is valid JSON with a workspace's source type, but it is not packed in an archive,
    // so the failure has to come from the container and not from the content.
    test::writeFile(notZip, "{\"QEOBJECT_SOURCE_TYPE\": \"File\"}");

    WorkspaceProjectList empty;
    const std::string noProjects = dir.file("empty.vantor");
    // Writing an empty list succeeds and gives a readable archive; only the lack of projects makes
    // show refuse it.
    ASSERT_TRUE(writeWorkspaceFile(noProjects, empty.workspaceDictionary(JsonValue::object())));

    // A workspace whose only entry is not a project loads no project either.
    JsonValue otherKind = JsonValue::object();
    otherKind.set("QEOBJECT_SOURCE_TYPE", "File");
    JsonValue bean = JsonValue::object();
    bean.set("type", "Bean");
    otherKind.set("project_datas", JsonValue::array({bean}));
    const std::string onlyBean = dir.file("bean.vantor");
    ASSERT_TRUE(writeWorkspaceFile(onlyBean, otherKind));

    const std::string notJson = dir.file("notjson.vantor");
    // The reverse of the plain text file: the archive is sound, and its content fails at the JSON
    // step.
    ASSERT_TRUE(writeWorkspaceArchive(notJson, [](ArchiveSink& sink) { return sink.write("not json"); }));

    // The application's one message, then why on a line of its own.
    const std::string missing = dir.file("missing.vantor");
    // Each pair holds a path and a fragment expected in the second error line. A fragment is
    // enough, so the rest of that line may change without breaking the test.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {missing, "No such file or directory"},    {notZip, "not a zip archive"},
        {noProjects, "the file holds no project"}, {onlyBean, "the file holds no project"},
        {dir.path().string(), "is a folder"},      {notJson, "JSON"},
    };
    for (const auto& [path, reason] : cases) {
        for (bool json : {false, true}) {
            SCOPED_TRACE(path + (json ? " --json" : ""));
            auto r = json ? runCli({"show", "--json", path}) : runCli({"show", path});
            EXPECT_EQ(r.status, 1);
            const std::string first = "Fail to open file " + path + "\n";
            EXPECT_EQ(r.err.substr(0, first.size()), first);
            // substr throws when its start lies beyond the end. Capping the start at the text's
            // size turns a too short message into an empty second line, and so into an ordinary
            // test failure.
            const std::string second = r.err.substr(std::min(first.size(), r.err.size()));
            EXPECT_TRUE(contains(second, reason)) << second;
            // Two line breaks fix the message at two complete lines, in JSON mode too.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

// Opening a FIFO for reading normally blocks until some process opens it for writing, so a command
// has to look at the file type before it opens the path in the ordinary way.
TEST(CliWorkspace, AWorkspacePathThatIsNoRegularFileIsRefusedAtOnce)
{
    AppContext ctx;
    test::TempDir dir;
    const std::string fifo = dir.file("pipe.vantor");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Should a command wait for a writer, this one comes after a while and ends the wait, so a
    // failing test does not hang.
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        // The loop polls 100 times at 50 ms, about five seconds at most, and leaves early once
        // done is set.
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            // Without O_NONBLOCK this open would itself wait for a reader. With it, the call fails
            // at once when nobody has the FIFO open for reading, which is why a negative
            // descriptor is simply passed over.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    std::vector<CliResult> results;
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"show", fifo}, {"run", fifo}, {"map", fifo, "--api", "a"}}) {
        results.push_back(runCli(args));
    }
    const bool inTime = !done.exchange(true);
    // A std::thread that is still joinable when destroyed ends the program, so the join must come
    // before the test can return.
    rescue.join();
    EXPECT_TRUE(inTime) << "a command waited on the FIFO";
    for (const auto& r : results) {
        EXPECT_EQ(r.status, 1);
        // The complete text is compared, so all three commands must word the refusal identically,
        // with the path once in the general line and once before the reason.
        EXPECT_EQ(r.err, "Fail to open file " + fifo + "\n" + fifo + ": not a regular file\n");
    }
}

// Help goes to standard output with status 0, whereas a missing argument is reported on standard
// error with a status that is neither 0 nor 1.
TEST(CliWorkspace, UsageErrorsAndSubcommandHelp)
{
    AppContext ctx;
    auto noFile = runCli({"show"});
    EXPECT_NE(noFile.status, 0);
    EXPECT_NE(noFile.status, 1) << "a usage error is not a failed load";
    EXPECT_TRUE(contains(noFile.err, "file"));

    auto help = runCli({"show", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "--json"));

    auto top = runCli({"--help"});
    EXPECT_TRUE(contains(top.out, "new"));
    EXPECT_TRUE(contains(top.out, "show"));
}

// The tree's layout for the cases the example does not have: a file parameter, a group other
// than the first selected, a result without a response, an Api without a url, empty sections,
// a Bean property without an element kind and a name with a line break.
TEST(CliWorkspace, TreeShowsEveryKindOfEntry)
{
    AppContext ctx;
    // Selections are zero-based indexes stored as strings: "1" picks Group_1 and Result_1, the
    // second entries. The draft Api has only a name, which shows what is printed when all its
    // other keys are absent.
    auto dict = parseJson(R"({
      "type": "Project", "name": "Shop", "baseUrl": "",
      "apis": {"children": [
        {"name": "upload", "url": "http://127.0.0.1/up?", "lastSelectedParamGroup": "1",
         "lastSelectedResultIndex": "1",
         "paramGroups": [
           {"name": "Group", "postDatas": [
             {"paramKey": "avatar", "paramType": "File", "filename": "/tmp/me.png", "method": "Post"},
             {"paramKey": "note", "paramType": "String", "paramValue": "hi", "method": "Post"}]},
           {"name": "Group_1", "getParams": [
             {"paramKey": "q", "paramType": "Number", "paramValue": "2", "method": "Get"}]}],
         "results": [
           {"name": "Result", "responseStatus": "", "responseJsonString": ""},
           {"name": "Result_1", "responseStatus": "HTTP/1.1 404 Not Found", "processString": "0.010s",
            "responseJsonString": "{\"a\":1}"}]},
        {"name": "draft"}]},
      "beans": {"children": [
        {"name": "Item", "beanName": "Item", "properties": [
          {"name": "tags", "fieldName": "tags", "fieldType": "Array", "beanName": ""},
          {"name": "owner", "fieldName": "owner", "fieldType": "Object", "beanName": "User"},
          {"name": "line\nbreak", "fieldName": "x", "fieldType": "String"}]}]},
      "commonPostDatas": [{"paramKey": "device", "paramType": "String", "paramValue": "d1", "method": "Post"}]
    })");
    ASSERT_TRUE(dict);
    WorkspaceProjectList list;
    list.reloadProjects({QEProject::fromDict(*dict)});

    // The star marks the selected entry, and only that group feeds the request line, hence up?q=2
    // without the POST fields. The body {"a":1} gives the 7 bytes. A draft without groups still
    // shows one selected Group, and with no url it gets no request line. The line break in the
    // last property name is printed as a backslash and an n, so the entry stays on one line.
    EXPECT_EQ(cli::workspaceTree(list.projects()),
              "Project Shop\n"
              "  base URL: (none)\n"
              "  common GET parameters: (none)\n"
              "  common POST data:\n"
              "    device=d1\n"
              "  Apis:\n"
              "    upload\n"
              "      url: http://127.0.0.1/up?\n"
              "      request: http://127.0.0.1/up?q=2\n"
              "      parameter groups:\n"
              "          Group\n"
              "            POST avatar=@/tmp/me.png\n"
              "            POST note=hi\n"
              "        * Group_1\n"
              "            GET q=2\n"
              "      headers: (none)\n"
              "      results:\n"
              "          Result: no response, 0 bytes\n"
              "        * Result_1: HTTP/1.1 404 Not Found, 0.010s, 7 bytes\n"
              "    draft\n"
              "      url: (none)\n"
              "      parameter groups:\n"
              "        * Group\n"
              "      headers: (none)\n"
              "      results: (none)\n"
              "  Beans:\n"
              "    Item (class Item)\n"
              "      tags: Array\n"
              "      owner: Object (User)\n"
              "      line\\nbreak: String\n"
              "  mapping: (none)\n");
}
