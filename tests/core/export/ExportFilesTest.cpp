/*
 * Checks that an export either puts all its files in place or fails without leaving new ones
 * behind. Some tests hand an ExportFiles list straight to writeExportFiles, others go through
 * QEExportEngine::exportProject with a whole project. Afterwards filesBelow lists the folder tree,
 * so a stray or temporary file shows up as well as a missing one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ExportFixtures.h"
#include "TempDir.h"
#include "export/ExportFiles.h"
#include "export/QEExportEngine.h"
#include "runtime/AppContext.h"

using namespace vantor;
using namespace vantor::test;
namespace fs = std::filesystem;

namespace {

// Every regular file below the folder, relative to it.
std::vector<std::string> filesBelow(const fs::path& folder)
{
    std::vector<std::string> out;
    // A destination that was never created counts as empty, so failed exports can be checked the
    // same way.
    if (!fs::exists(folder))
        return out;
    // The iterator does not descend into links to folders, and is_directory follows such a link,
    // so the link itself is not listed either.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            out.push_back(fs::relative(entry.path(), folder).string());
    // Directory order is unspecified, and the tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(ExportFiles, WritesEverythingAndReplacesExistingFiles)
{
    TempDir dir;
    const fs::path dest = dir.path() / "new/deeper";
    fs::create_directories(dest / "P");
    // This older file has to be replaced by the export.
    writeFile(dest / "P/a.txt", "old");
    ExportFiles files;
    files.add("P/a.txt", "first");
    files.add("P/sub/b.txt", "b");
    files.add("P/a.txt", "second");  // the later text of the same path wins, in its place
    const ExportResult result = writeExportFiles(dest.string(), files);
    ASSERT_TRUE(result.ok);
    // The path added twice is reported once, at the place where it was first added.
    EXPECT_EQ(result.written, (std::vector<std::string>{(dest / "P/a.txt").string(), (dest / "P/sub/b.txt").string()}));
    EXPECT_EQ(readFile(dest / "P/a.txt"), "second");
    EXPECT_EQ(filesBelow(dest), (std::vector<std::string>{"P/a.txt", "P/sub/b.txt"}));
}

TEST(ExportFiles, RefusesPathsThatLeadOutsideAndLeavesNothingBehind)
{
    TempDir dir;
    const fs::path dest = dir.path() / "dest";
    // Covers steps to the parent folder, an absolute path, and empty or dot components. The last
    // two would stay inside the destination but are refused as well.
    for (const char* bad : {"../escape.txt", "P/../../escape.txt", "/abs.txt", "P//x.txt", "P/./x.txt"}) {
        ExportFiles files;
        // The good file comes first, which shows that a bad path later in the list keeps it from
        // being written too.
        files.add("P/ok.txt", "ok");
        files.add(bad, "bad");
        const ExportResult result = writeExportFiles(dest.string(), files);
        EXPECT_FALSE(result.ok) << bad;
        EXPECT_TRUE(result.written.empty()) << bad;
        // Looks at the parent of the destination, where an escaped file would land.
        EXPECT_EQ(filesBelow(dir.path()), std::vector<std::string>{}) << bad;
    }
}

TEST(ExportFiles, DoesNotFollowALinkBelowTheDestination)
{
    TempDir dir;
    const fs::path dest = dir.path() / "dest";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(dest);
    fs::create_directories(outside);
    // Writing P/iOS/x.h through this link would create the file in the outside folder.
    fs::create_directory_symlink(outside, dest / "P");
    ExportFiles files;
    files.add("P/iOS/x.h", "x");
    const ExportResult result = writeExportFiles(dest.string(), files);
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_NE(result.errors[0].find("symbolic link"), std::string::npos) << result.errors[0];
    EXPECT_EQ(filesBelow(outside), std::vector<std::string>{});
}

TEST(ExportFiles, AFileInTheWayFailsTheWholeExport)
{
    TempDir dir;
    const fs::path dest = dir.path() / "dest";
    fs::create_directories(dest);
    // The project is named Shop, so its export needs a folder where this file stands.
    writeFile(dest / "Shop", "a file where the project folder belongs");
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    auto project = shopProject();
    ExportRequest request{project->beans()->allChildren(), project->apis()->allChildren(), true, true, dest.string()};
    const ExportResult result = QEExportEngine::exportProject(*project, request);
    EXPECT_FALSE(result.ok);
    ASSERT_FALSE(result.errors.empty());
    EXPECT_NE(result.errors[0].find("Cannot create folder"), std::string::npos) << result.errors[0];
    // The file in the way is still there and nothing was added beside it.
    EXPECT_EQ(filesBelow(dest), std::vector<std::string>{"Shop"});
}

TEST(ExportFiles, ProjectAndBeanNamesCannotLeadOutsideTheDestination)
{
    TempDir dir;
    AppContext ctx;
    ctx.log().setSink([](std::string_view) {});
    auto project = std::make_shared<QEProject>();
    // As a folder name this would lead to the parent, so the export is expected to use two
    // underscores instead.
    project->setName("..");
    auto bean = exportBean(*project, "../../../evil", {exportProperty("a", "String")});
    const fs::path dest = dir.path() / "dest";
    ExportRequest request{{bean}, {}, true, true, dest.string()};
    const ExportResult result = QEExportEngine::exportProject(*project, request);
    ASSERT_TRUE(result.ok);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    for (const std::string& file : result.written)
        EXPECT_EQ(file.rfind(dest.string() + "/__/", 0), 0u) << file;
    // Each dot and slash becomes one underscore, nine in all before evil.
    EXPECT_TRUE(fs::exists(dest / "__/JAVA/com/vantor/beans/_________evil.java"));
    // Equal counts over the whole temporary folder mean that no file was written beside the
    // destination.
    EXPECT_EQ(filesBelow(dir.path()).size(), result.written.size());
}

TEST(ExportFiles, ANameAsLongAsTheFileSystemTakesIsWritten)
{
    TempDir dir;
    const fs::path dest = dir.path() / "dest";
    // NAME_MAX (255) for the file itself; its temporary file beside it must fit too.
    const std::string name = std::string(250, 'B') + ".java";
    ExportFiles files;
    files.add("P/" + name, "class");
    const ExportResult result = writeExportFiles(dest.string(), files);
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors.front());
    EXPECT_EQ(readFile(dest / "P" / name), "class");
    // The temporary file must be gone once the export is done.
    EXPECT_EQ(filesBelow(dest), std::vector<std::string>{"P/" + name});
}
