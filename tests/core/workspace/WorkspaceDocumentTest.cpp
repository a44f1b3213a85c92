/*
 * Checks how a workspace travels between memory and disk: the exact shape of the saved archive,
 * when a save writes at all, which files a load refuses, and what is left when a save dies
 * half-way. To save, a test fills the document's project list, sets a path, raises the modified
 * flag on the context and calls autoSaveAll, which returns false without a path or without the
 * flag. The context is never passed to the document, yet a save reads and clears its flag, so each
 * test creates the context first. Two tests fork a child that saves and kill it while the parent
 * watches the directory.
 */
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "TempDir.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "model/GlobalSetting.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceArchive.h"
#include "workspace/WorkspaceDocument.h"

using namespace vantor;
using vantor::test::TempDir;

namespace {

// Builds a project with one API. With bodyBytes above zero the API also gets four results that
// carry the same body, so 6 << 20 makes about 24 MiB of response text in all.
std::shared_ptr<QEProject> project(const std::string& name, std::size_t bodyBytes = 0)
{
    auto p = std::make_shared<QEProject>();
    p->setName(name);
    auto api = std::make_shared<QEApi>();
    api->setName("api");
    api->setUrl("${PROJECT_BASEURL}/x");
    p->insertApis({api});
    if (bodyBytes > 0) {
        // Results with large, poorly compressible bodies make a save take a while.
        std::string body = "[";
        // A fixed seed for the xorshift steps below gives the same digits on every call. The kill
        // test depends on this: it rebuilds the "New" project each round and compares the file
        // with text computed once.
        std::uint64_t x = 88172645463325252ull;
        while (body.size() < bodyBytes) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            body += std::to_string(x) + ",";
        }
        // Each number ends with a comma, so a final 0 is needed to keep the array valid JSON. The
        // body ends up a few bytes longer than bodyBytes.
        body += "0]";
        for (int i = 0; i < 4; ++i) {
            auto r = api->defaultApiResult();
            r->setResponseJsonString(body);
            api->insertResults({r});
        }
    }
    return p;
}

// Switches the process time zone for the lifetime of the object and puts the former state back
// afterwards, including the case where TZ was not set at all.
struct TimeZone {
    explicit TimeZone(const char* tz)
    {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable is changed.
        if (const char* old = getenv("TZ"))
            m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        // Changing the variable is not enough: tzset makes the C library read it again.
        tzset();
    }
    std::optional<std::string> m_old;
};

}  // namespace

TEST(WorkspaceDocument, SavedFileHasTheFixedShape)
{
    AppContext ctx;
    // Zip entry dates carry no zone. Pinning UTC keeps the expected 13 November, 22:13, the same
    // on a machine in any zone.
    TimeZone tz("UTC");
    ctx.setClock(std::make_unique<ManualClock>(1700000000.0));  // 2023-11-14 22:13:20 UTC
    TempDir dir;
    WorkspaceDocument doc;
    doc.projects().reloadProjects({project("One"), project("Two")});
    doc.setSaveURL(dir.file("w.vantor"));
    ctx.setModified(true);
    ASSERT_TRUE(doc.autoSaveAll());
    EXPECT_FALSE(ctx.isModified());
    EXPECT_EQ(ctx.userDefaults().string(WorkspaceDocument::kLastSavedPathKey), dir.file("w.vantor"));

    // The archive is opened with minizip directly, so that details of the container can be checked
    // that the workspace reader does not hand out.
    unzFile zip = unzOpen64(dir.file("w.vantor").c_str());
    ASSERT_NE(zip, nullptr);
    unz_global_info64 global;
    ASSERT_EQ(unzGetGlobalInfo64(zip, &global), UNZ_OK);
    EXPECT_EQ(global.number_entry, 1u);
    EXPECT_EQ(global.size_comment, 0u);
    ASSERT_EQ(unzGoToFirstFile(zip), UNZ_OK);
    unz_file_info64 info;
    char name[64];
    ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    EXPECT_STREQ(name, "VantorFiles");
    // Method 8 is deflate. In the flag, bits 1 and 2 (mask 6) tell how hard deflate worked, and
    // both set means the fastest setting.
    EXPECT_EQ(info.compression_method, 8u);
    EXPECT_EQ(info.flag & 6u, 6u);  // level 1
    EXPECT_EQ(info.size_file_extra, 0u);
    EXPECT_EQ(info.size_file_comment, 0u);
    // One day before the save: 2023-11-13 22:13:20.
    EXPECT_EQ(info.tmu_date.tm_year, 2023u);
    EXPECT_EQ(info.tmu_date.tm_mon, 10u);  // 0-based month
    EXPECT_EQ(info.tmu_date.tm_mday, 13u);
    EXPECT_EQ(info.tmu_date.tm_hour, 22u);
    EXPECT_EQ(info.tmu_date.tm_min, 13u);
    unzClose(zip);

    auto dict = readWorkspaceFile(dir.file("w.vantor"));
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->find("QEOBJECT_SOURCE_TYPE")->stringView(), "File");
    EXPECT_TRUE(dict->find("version")->isString());
    EXPECT_TRUE(dict->find("workspace_setting")->isObject());
    auto datas = dict->find("project_datas")->elements();
    ASSERT_EQ(datas.size(), 2u);  // the header entry is not among them
    EXPECT_EQ(datas[0].find("name")->stringView(), "One");
    EXPECT_EQ(datas[1].find("name")->stringView(), "Two");
}

TEST(WorkspaceDocument, SaveWritesOnlyWhenModifiedAndTitled)
{
    AppContext ctx;
    TempDir dir;
    WorkspaceDocument doc;
    doc.projects().reloadProjects({project("P")});
    ctx.setModified(true);
    // A false result does not by itself mean an error. This test meets it for a missing path, for
    // an unchanged workspace and for a failed write; the modified flag tells the second case from
    // the others.
    EXPECT_FALSE(doc.autoSaveAll());  // untitled: nothing to write to
    EXPECT_TRUE(ctx.isModified());
    doc.setSaveURL(dir.file("a.vantor"));
    EXPECT_TRUE(doc.autoSaveAll());
    EXPECT_FALSE(doc.autoSaveAll());  // nothing changed since
    // A failed write keeps the flag, so the next tick tries again.
    doc.setSaveURL(dir.file("missing/dir/a.vantor"));
    ctx.setModified(true);
    EXPECT_FALSE(doc.autoSaveAll());
    EXPECT_TRUE(ctx.isModified());
    EXPECT_FALSE(doc.isSaving());
}

TEST(WorkspaceDocument, LoadReplacesProjectsAndSettings)
{
    AppContext ctx;
    TempDir dir;
    WorkspaceDocument doc;
    auto p = project("Saved");
    // Saved as running but expected back as failed below: no request is in progress in a workspace
    // that was just loaded.
    p->apis()->allChildren()[0]->setStatus(QEApi::kRunning);
    doc.projects().reloadProjects({p, project("Other")});
    GlobalSetting::shared().setLastResultYOffset("42.000000");
    doc.setSaveURL(dir.file("a.vantor"));
    ctx.setModified(true);
    ASSERT_TRUE(doc.autoSaveAll());

    // A second context and document start without the saved projects, so what is found in them
    // must come from the file. Loading must also leave the new context unmodified, or the next
    // tick would write the file again.
    AppContext fresh;
    WorkspaceDocument other;
    ASSERT_TRUE(other.loadFile(dir.file("a.vantor")));
    EXPECT_FALSE(fresh.isModified());
    EXPECT_EQ(other.saveURL(), dir.file("a.vantor"));
    ASSERT_EQ(other.projects().projects().size(), 2u);
    auto loaded = other.projects().projects()[0];
    // Row numbers of loaded projects start at 1, and each project must refer to the list of the
    // document that loaded it.
    EXPECT_EQ(loaded->rowIndex(), 1);
    EXPECT_EQ(loaded->allProjectsRefs(), &other.projects());
    EXPECT_EQ(loaded->apis()->allChildren()[0]->status(), QEApi::kFailed);
    EXPECT_EQ(GlobalSetting::shared().lastResultYOffset(), std::optional<std::string>("42.000000"));
}

TEST(WorkspaceDocument, EveryLoadFailureLeavesTheWorkspaceAlone)
{
    AppContext ctx;
    TempDir dir;
    // Puts raw text into a well-formed archive without going through the JSON writer, so a case
    // can hold content that a normal save would not produce.
    auto write = [&](const std::string& name, const std::string& entry) {
        writeWorkspaceArchive(dir.file(name), [&](ArchiveSink& s) { return s.write(entry); });
        return dir.file(name);
    };
    test::writeFile(dir.file("text.vantor"), "just text");
    std::string emptyWorkspace;
    {
        WorkspaceProjectList none;
        emptyWorkspace = *toJsonText(none.workspaceDictionary(JsonValue::object()));
    }
    // The cases fail at different depths: no path, no file, no archive, a lone 0xE9 byte that is
    // not valid UTF-8, broken JSON, a source type of "Clip" where a save writes "File", no
    // projects, and a top level that is not an object.
    const std::string cases[] = {
        "",
        dir.file("missing.vantor"),
        dir.file("text.vantor"),
        write("latin1.vantor", "{\"project_datas\":[\"\xE9\"]}"),
        write("notjson.vantor", "{project_datas:"),
        write("clip.vantor", R"({"QEOBJECT_SOURCE_TYPE":"Clip","project_datas":[{"type":"Project"}]})"),
        write("empty.vantor", emptyWorkspace),  // the last project was deleted before saving
        write("scalar.vantor", "42"),
    };

    WorkspaceDocument doc;
    doc.projects().reloadProjects({project("Current")});
    doc.setSaveURL(dir.file("current.vantor"));
    GlobalSetting::shared().setLastResultYOffset("7");
    // One document goes through all the cases, so a partial change made by one failed load would
    // also show in the rounds after it. The size check stops the test before index 0 is used on an
    // empty list.
    for (const auto& path : cases) {
        EXPECT_FALSE(doc.loadFile(path)) << path;
        ASSERT_EQ(doc.projects().projects().size(), 1u);
        EXPECT_EQ(doc.projects().projects()[0]->name(), "Current");
        EXPECT_EQ(doc.saveURL(), dir.file("current.vantor"));
        EXPECT_EQ(GlobalSetting::shared().lastResultYOffset(), std::optional<std::string>("7"));
    }
}

// The file on disk is always the old or the new workspace, whatever moment a save is killed at.
TEST(WorkspaceDocument, SaveKilledAtAnyMomentLeavesOldOrNewFile)
{
    AppContext ctx;
    TempDir dir;
    const std::string path = dir.file("big.vantor");
    WorkspaceDocument doc;
    doc.projects().reloadProjects({project("Old")});
    doc.setSaveURL(path);
    ctx.setModified(true);
    ASSERT_TRUE(doc.autoSaveAll());
    // Both reference texts come from the same JSON writer, so plain string comparison works. The
    // old one is read back from disk, the new one is taken from memory and confirmed against the
    // file after the first full save.
    const std::string oldText = *toJsonText(*readWorkspaceFile(path));

    doc.projects().reloadProjects({project("New", 6 << 20)});
    const std::string newText = *toJsonText(doc.workspaceDictionary());

    // The forked child works on its own copy of the document and context, so its flag changes do
    // not reach the parent. It must leave through _exit: returning would run the rest of the test
    // a second time.
    auto saveInChild = [&]() {
        pid_t pid = fork();
        if (pid == 0) {
            ctx.setModified(true);
            _exit(doc.autoSaveAll() ? 0 : 1);
        }
        return pid;
    };
    // Time one complete save to spread the kills over it.
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = saveInChild();
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto full = std::chrono::steady_clock::now() - t0;
    ASSERT_EQ(*toJsonText(*readWorkspaceFile(path)), newText);

    // If a full save takes 400 ms, the kills come after 20, 120, 240 and 360 ms. A child that
    // finishes early does no harm, since the new text is accepted too.
    for (double fraction : {0.05, 0.3, 0.6, 0.9}) {
        // Start each round from the old file.
        doc.projects().reloadProjects({project("Old")});
        ctx.setModified(true);
        ASSERT_TRUE(doc.autoSaveAll());
        doc.projects().reloadProjects({project("New", 6 << 20)});

        pid = saveInChild();
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(full * fraction));
        kill(pid, SIGKILL);
        // Reaping the child before reading makes sure it is gone and can no longer touch the file.
        waitpid(pid, &status, 0);
        auto onDisk = readWorkspaceFile(path);
        ASSERT_TRUE(onDisk) << "broken file after a kill at " << fraction;
        const std::string text = *toJsonText(*onDisk);
        EXPECT_TRUE(text == oldText || text == newText) << fraction;
    }
}

TEST(WorkspaceDocument, NeverWritesAFileTheLoaderWouldRefuse)
{
    AppContext ctx;
    TempDir dir;
    const std::string path = dir.file("w.vantor");
    WorkspaceDocument doc;
    doc.projects().reloadProjects({project("Small")});
    doc.setSaveURL(path);
    ctx.setModified(true);
    ASSERT_TRUE(doc.autoSaveAll());
    const std::string before = test::readFile(path);

    WorkspaceProjectList bigList;
    // Four bodies of 200,000 bytes give more than 800,000 bytes of JSON, far over the limit of
    // 100,000 passed below. The list is separate, so the document keeps its small project.
    bigList.reloadProjects({project("Big", 200'000)});
    const JsonValue big = bigList.workspaceDictionary(JsonValue::object());
    std::string error;
    EXPECT_FALSE(writeWorkspaceFile(path, big, &error, 100'000));
    EXPECT_NE(error.find("larger than the 100000 bytes"), std::string::npos) << error;
    // Compares raw bytes, not parsed content: a refused write must not touch the existing file at
    // all.
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path(), path);  // no temporary left

    // Right at the limit the file is written and reads back under the same limit.
    const std::string text = toJsonText(big).value();
    // The limit is inclusive: a text of exactly text.size() bytes is accepted by the writer and by
    // the reader.
    ASSERT_TRUE(writeWorkspaceFile(path, big, &error, text.size()));
    EXPECT_TRUE(readWorkspaceArchive(path, text.size()).ok);
}

TEST(WorkspaceDocument, BodiesTravelBetweenFileAndModelWithoutCopies)
{
    AppContext ctx;
    TempDir dir;
    WorkspaceDocument doc;
    auto p = project("Bodies");
    auto api = p->apis()->allChildren()[0];
    // 10 + 20,000 + 3 = 20,013 bytes, nearly all of it spaces that JSON does not need. Parsing and
    // rewriting the body would drop them, so the comparison after loading shows that it is kept as
    // plain text.
    const std::string body = "{\"items\":[" + std::string(20000, ' ') + "1]}";
    auto result = api->defaultApiResult();
    result->setResponseJsonString(body);
    api->insertResults({result});
    // The dictionary that is saved refers to the body instead of holding a copy of it.
    const JsonValue dict = result->toDict();
    // The addresses are compared on purpose, as equal content would not reveal a copy.
    EXPECT_EQ(dict.find("responseJsonString")->stringView().data(), result->responseJsonString().data());
    // And a result made from a dictionary takes the body the dictionary holds.
    auto again = QEApiResult::fromDict(dict);
    EXPECT_EQ(again->responseJsonString().data(), result->responseJsonString().data());

    doc.projects().reloadProjects({p});
    doc.setSaveURL(dir.file("b.vantor"));
    ctx.setModified(true);
    ASSERT_TRUE(doc.autoSaveAll());
    const ArchiveReadResult read = readWorkspaceArchive(dir.file("b.vantor"));
    ASSERT_TRUE(read.ok);
    // The entry comes in one buffer of its size, with room for the reader behind it.
    EXPECT_GE(read.content.capacity() - read.content.size(), kJsonReadPadding);

    WorkspaceDocument other;
    ASSERT_TRUE(other.loadFile(dir.file("b.vantor")));
    auto loaded = other.projects().projects()[0]->apis()->allChildren()[0]->results().back();
    EXPECT_EQ(loaded->responseJsonString(), body);
    EXPECT_GE(loaded->responseBody().readPadding(), QEApiResult::kResponsePadding);
}

// The window and the command line save through the document; a kill -9 half-way leaves the
// temporary file. Opening the workspace removes it, as the next save does.
TEST(WorkspaceDocument, OpeningAndSavingRemoveWhatKilledSavesLeft)
{
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    TempDir dir;
    const std::string path = dir.file("big.vantor");
    WorkspaceDocument doc;
    doc.projects().reloadProjects({project("Old")});
    doc.setSaveURL(path);
    ctx.setModified(true);
    ASSERT_TRUE(doc.autoSaveAll());
    doc.projects().reloadProjects({project("New", 6 << 20)});

    // Lists everything except the workspace itself, so the test need not know how temporary files
    // are named.
    auto others = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename() != "big.vantor")
                names.push_back(e.path().filename().string());
        return names;
    };
    // Kills a save in a child once its temporary file holds data.
    auto killASave = [&] {
        // Leftovers of earlier kills are remembered and skipped below. They are already past the
        // size threshold and would otherwise end the wait before the new save has written
        // anything.
        const std::vector<std::string> before = others();
        const pid_t pid = fork();
        if (pid == 0) {
            ctx.setModified(true);
            _exit(doc.autoSaveAll() ? 0 : 1);
        }
        // Bounds the wait, so a save that fails or ends unnoticed makes the test fail instead of
        // hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool writing = false;
        while (!writing && std::chrono::steady_clock::now() < deadline) {
            for (const auto& name : others()) {
                std::error_code ec;
                if (std::find(before.begin(), before.end(), name) == before.end())
                    writing = writing || std::filesystem::file_size(dir.path() / name, ec) > (256u << 10);
            }
            if (!writing)
                std::this_thread::yield();
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Exactly one more file proves the kill came in time; a completed save would leave no
        // temporary file of its own.
        return others().size() == before.size() + 1;
    };

    ASSERT_TRUE(killASave()) << "the save was not caught half-way";
    // This kill has to end with two leftovers, so a save must not clear older ones before its own
    // temporary file is well under way.
    ASSERT_TRUE(killASave()) << "the save was not caught half-way";
    WorkspaceDocument opened;
    ASSERT_TRUE(opened.loadFile(path));
    EXPECT_EQ(others(), std::vector<std::string>{});

    // Leaves one new leftover for the save below, which must remove it while replacing the old
    // workspace with the new one.
    ASSERT_TRUE(killASave()) << "the save was not caught half-way";
    ctx.setModified(true);
    ASSERT_TRUE(doc.autoSaveAll());
    EXPECT_EQ(others(), std::vector<std::string>{});
    ASSERT_TRUE(opened.loadFile(path));
    EXPECT_EQ(opened.projects().projects()[0]->name(), "New");
}
