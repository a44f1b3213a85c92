/*
 * Exercises the document commands of the window controller (start, new, open, save, close) without
 * a real window. A test queues the user's replies in the fake host, runs a command, then checks
 * the title, the alerts shown, the modified flag and the files on disk. Alert replies are button
 * indexes counted from 0, and file replies are a path or nullopt for a cancelled panel. Replies
 * must be queued before the command that asks, in the order of its questions. Files live in a
 * temporary folder of each fixture.
 */
#include <gtest/gtest.h>

#include "FakeUiHost.h"
#include "QEWindowController.h"
#include "TempDir.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "workspace/WorkspaceArchive.h"

using namespace vantor;
using vantor::test::TempDir;

namespace {

std::shared_ptr<QEProject> project(const char* name)
{
    auto p = std::make_shared<QEProject>();
    p->setName(name);
    return p;
}

// The order of the members matters: the controller is built from the host and must find the
// context and the host alive, and since members are destroyed in reverse, it also goes before
// both.
struct Fixture {
    AppContext ctx;
    FakeUiHost host;
    QEWindowController controller{host};
    TempDir dir;
    int replaced = 0;
    Fixture()
    {
        // The callback holds this, so a Fixture must stay where it was built and not be copied or
        // moved.
        controller.onWorkspaceReplaced = [this] { ++replaced; };
    }
    // Messages in the order the alerts were shown, so back() is the latest one.
    std::vector<std::string> alertTexts() const
    {
        std::vector<std::string> out;
        for (const auto& a : host.alerts)
            out.push_back(a.message);
        return out;
    }
};

}  // namespace

TEST(WindowController, TitleAndLastSavedPath)
{
    Fixture f;
    f.controller.resetTitle();
    EXPECT_EQ(f.host.title, "Vantor (Untitled)");
    // An untitled workspace leaves no entry among the recent files; only one with a path does.
    EXPECT_TRUE(f.host.recentFiles.empty());

    f.controller.setSaveURL(std::string("/home/u/w.vantor"));
    f.controller.resetTitle();
    EXPECT_EQ(f.host.title, "Vantor (/home/u/w.vantor)");
    EXPECT_EQ(f.host.recentFiles, std::vector<std::string>{"/home/u/w.vantor"});
    EXPECT_EQ(f.ctx.userDefaults().string(QEWindowController::kLastSavedPathKey), "/home/u/w.vantor");
}

// The stored flag decides: without it windowDidLoad brings in one example project and sets the
// flag to "1"; with it the workspace starts empty. The second fixture sets the flag by hand to
// stand for a later start.
TEST(WindowController, FirstStartShowsTheExampleOnlyOnce)
{
    {
        Fixture f;
        f.controller.windowDidLoad(std::nullopt);
        ASSERT_EQ(f.controller.projects().projects().size(), 1u);
        EXPECT_EQ(f.ctx.userDefaults().string(QEWindowController::kAlreadyExecutedKey), "1");
        EXPECT_EQ(f.host.title, "Vantor (Untitled)");
    }
    Fixture second;
    second.ctx.userDefaults().setString(QEWindowController::kAlreadyExecutedKey, "1");
    second.controller.windowDidLoad(std::nullopt);
    EXPECT_TRUE(second.controller.projects().projects().empty());
}

TEST(WindowController, StartWithAHandedOverFile)
{
    Fixture f;
    f.ctx.userDefaults().setString(QEWindowController::kAlreadyExecutedKey, "1");
    f.controller.projects().reloadProjects({project("P")});
    const std::string path = f.dir.file("w.vantor");
    f.controller.setSaveURL(path);
    // autoSaveAll writes only a modified workspace, so the flag is set here to make sure there is
    // a file for the next fixture to open.
    f.ctx.setModified(true);
    f.controller.autoSaveAll();

    Fixture g;
    g.ctx.userDefaults().setString(QEWindowController::kAlreadyExecutedKey, "1");
    g.controller.windowDidLoad(path);
    ASSERT_EQ(g.controller.projects().projects().size(), 1u);
    EXPECT_EQ(g.host.title, "Vantor (" + path + ")");

    // A file that does not load: the alert, and the remembered path is dropped.
    Fixture h;
    h.ctx.userDefaults().setString(QEWindowController::kAlreadyExecutedKey, "1");
    h.controller.windowDidLoad(f.dir.file("nope.vantor"));
    EXPECT_EQ(h.alertTexts(), std::vector<std::string>{"Fail to open file " + f.dir.file("nope.vantor")});
    EXPECT_FALSE(h.ctx.userDefaults().string(QEWindowController::kLastSavedPathKey));
}

TEST(WindowController, SaveAskForALocationOnlyWhenUntitled)
{
    Fixture f;
    f.controller.projects().reloadProjects({project("P")});
    // Cancelling the panel writes nothing and keeps the workspace untitled.
    f.host.fileAnswers.push_back(std::nullopt);
    f.controller.saveDocument();
    // Still the host's initial empty title: a cancelled save does not even write "Vantor
    // (Untitled)".
    EXPECT_EQ(f.host.title, "");
    EXPECT_FALSE(f.controller.saveURL());
    // The flag survives the cancelled save, so the changes still count as unsaved.
    EXPECT_TRUE(f.ctx.isModified());

    const std::string path = f.dir.file("a.vantor");
    f.host.fileAnswers.push_back(path);
    f.controller.saveDocument();
    EXPECT_EQ(f.host.title, "Vantor (" + path + ")");
    EXPECT_TRUE(readWorkspaceArchive(path).ok);
    EXPECT_FALSE(f.ctx.isModified());

    // Save writes even without changes; the timer does not.
    std::filesystem::remove(path);
    // With the file gone, its existence tells which call wrote it. The save above cleared the
    // modified flag, so the timer's call leaves it missing.
    f.controller.autoSaveAll();
    EXPECT_FALSE(std::filesystem::exists(path));
    f.controller.saveDocument();
    EXPECT_TRUE(std::filesystem::exists(path));

    const std::string other = f.dir.file("b.vantor");
    // Save As asks for a location although the workspace already has one, and the title then
    // follows the new path.
    f.host.fileAnswers.push_back(other);
    f.controller.saveDocumentAs();
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_EQ(f.host.title, "Vantor (" + other + ")");
}

TEST(WindowController, OpenFailureKeepsTheWorkspace)
{
    Fixture f;
    f.controller.projects().reloadProjects({project("Current")});
    const std::string bad = f.dir.file("bad.vantor");
    // The file exists but is no archive, so opening fails on its content rather than on a missing
    // path.
    test::writeFile(bad, "not a zip");
    f.host.fileAnswers.push_back(bad);
    f.controller.openDocument();
    EXPECT_EQ(f.alertTexts(), std::vector<std::string>{"Fail to open file " + bad});
    EXPECT_EQ(f.host.alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(f.controller.projects().projects()[0]->name(), "Current");
    // A cancelled panel does nothing at all.
    f.controller.openDocument();
    // Only one path was queued and the first call used it, so the second gets no file. The count
    // stays at the one alert from before.
    EXPECT_EQ(f.host.alerts.size(), 1u);
}

// Up to two questions come in turn: whether to start anew (Yes, No), then, with unsaved changes,
// whether to save (Save, Don't save, Cancel). Backing out at either one keeps the projects.
TEST(WindowController, NewAsksAndStartsEmpty)
{
    Fixture f;
    f.controller.projects().reloadProjects({project("P")});
    f.ctx.setModified(true);
    f.host.alertAnswers = {1};  // No
    f.controller.newDocument();
    EXPECT_EQ(f.controller.projects().projects().size(), 1u);

    f.host.alertAnswers = {0, 2};  // Yes, then Cancel at the save question
    f.controller.newDocument();
    EXPECT_EQ(f.controller.projects().projects().size(), 1u);

    // The insertion is put in an undo group to give the history a step. Without it the later check
    // that nothing can be undone would prove little.
    f.ctx.undoManager().beginUndoGrouping();
    f.controller.projects().insertProjects({project("Q")});
    f.ctx.undoManager().endUndoGrouping();
    f.host.alertAnswers = {0, 1};  // Yes, Don't save
    f.controller.newDocument();
    EXPECT_TRUE(f.controller.projects().projects().empty());
    EXPECT_FALSE(f.ctx.undoManager().canUndo());
    EXPECT_EQ(f.host.title, "Vantor (Untitled)");
    EXPECT_EQ(f.alertTexts().back(), "You haven't save your workspace yet, save first?");
}

TEST(WindowController, CloseRules)
{
    // Untitled and modified: Don't save quits without writing.
    {
        Fixture f;
        f.ctx.setModified(true);
        f.host.alertAnswers = {1};
        EXPECT_TRUE(f.controller.windowShouldClose());
        // The quit question has its own wording, "save before quit?", where New asks "save
        // first?".
        EXPECT_EQ(f.alertTexts(), std::vector<std::string>{"You haven't save your workspace yet, save before quit?"});
    }
    // Save, then cancelling the panel keeps the window open; Cancel too.
    {
        Fixture f;
        f.ctx.setModified(true);
        f.host.alertAnswers = {0};
        // Choosing Save for an untitled workspace leads to the file panel, so this case needs a
        // file reply as well as the alert reply.
        f.host.fileAnswers.push_back(std::nullopt);
        EXPECT_FALSE(f.controller.windowShouldClose());
        f.host.alertAnswers = {2};
        EXPECT_FALSE(f.controller.windowShouldClose());
    }
    // Save with a location writes and closes.
    {
        Fixture f;
        f.controller.projects().reloadProjects({project("P")});
        f.ctx.setModified(true);
        f.host.alertAnswers = {0};
        f.host.fileAnswers.push_back(f.dir.file("c.vantor"));
        EXPECT_TRUE(f.controller.windowShouldClose());
        EXPECT_TRUE(readWorkspaceArchive(f.dir.file("c.vantor")).ok);
    }
    // A titled workspace is saved without asking; when that write fails the user decides.
    {
        Fixture f;
        f.controller.projects().reloadProjects({project("P")});
        // The folder "gone" is never created, so the write to this path fails.
        f.controller.setSaveURL(f.dir.file("gone/c.vantor"));
        f.ctx.setModified(true);
        f.host.alertAnswers = {0};
        EXPECT_FALSE(f.controller.windowShouldClose());
        // The failure is the only alert: with a known path the save question is skipped. Reply 0
        // is "Don't Quit", which keeps the window open.
        EXPECT_EQ(f.alertTexts(), std::vector<std::string>{"Fail to save file " + f.dir.file("gone/c.vantor")});
        // The second attempt fails to save too, and reply 1, "Quit Anyway", lets the window close
        // with the changes unwritten.
        f.host.alertAnswers = {1};
        EXPECT_TRUE(f.controller.windowShouldClose());
    }
}

// openFile answers false only when the user backs out at the save question; in that case the
// current projects stay.
TEST(WindowController, HandedOverFileWhileRunning)
{
    Fixture f;
    f.controller.projects().reloadProjects({project("Old")});
    const std::string path = f.dir.file("o.vantor");
    f.controller.setSaveURL(path);
    f.ctx.setModified(true);
    f.controller.autoSaveAll();

    Fixture g;
    g.controller.projects().reloadProjects({project("Unsaved")});
    g.ctx.setModified(true);
    g.host.alertAnswers = {2};  // Cancel
    EXPECT_FALSE(g.controller.openFile(path));
    EXPECT_EQ(g.controller.projects().projects()[0]->name(), "Unsaved");
    g.host.alertAnswers = {1};  // Don't save
    EXPECT_TRUE(g.controller.openFile(path));
    EXPECT_EQ(g.controller.projects().projects()[0]->name(), "Old");
    // Two calls so far but one replacement: the cancelled one must not fire the callback.
    EXPECT_EQ(g.replaced, 1);
    // A failed load still answers true, after the alert.
    EXPECT_TRUE(g.controller.openFile(g.dir.file("missing.vantor")));
    EXPECT_EQ(g.alertTexts().back(), "Fail to open file " + g.dir.file("missing.vantor"));
}

TEST(WindowController, AFileThatFailedToLoadAtStartIsNeverWritten)
{
    Fixture f;
    f.ctx.userDefaults().setString(QEWindowController::kAlreadyExecutedKey, "1");
    const std::string damaged = f.dir.file("damaged.vantor");
    // Known content, compared byte for byte at the end, so that any write to the file would show.
    const std::string bytes(2000, 'x');
    test::writeFile(damaged, bytes);

    f.controller.windowDidLoad(damaged);
    ASSERT_EQ(f.host.alerts.size(), 1u);
    EXPECT_EQ(f.host.alerts[0].message, "Fail to open file " + damaged);
    EXPECT_FALSE(f.host.alerts[0].informativeText.empty());  // the reason
    // This is what protects the file: the path that failed to load is not taken as the save
    // location, so the timer has nowhere to write.
    EXPECT_FALSE(f.controller.saveURL());
    EXPECT_EQ(f.host.title, "Vantor (Untitled)");

    // Edits, the timer and closing with "Don't save" leave the damaged file alone.
    f.controller.projects().reloadProjects({project("New")});
    f.ctx.setModified(true);
    f.controller.autoSaveAll();
    // Closing asks here because the workspace counts as untitled; a remembered path would have
    // been saved to without a question.
    f.host.alertAnswers = {1};
    EXPECT_TRUE(f.controller.windowShouldClose());
    EXPECT_EQ(test::readFile(damaged), bytes);
}

TEST(WindowController, AlertsNameTheChoiceThatKeepsData)
{
    // What Escape answers for each alert the document commands show.
    Fixture f;
    f.controller.projects().reloadProjects({project("P")});
    f.ctx.setModified(true);
    // Three replies serve two calls: 1 ends the first at "No", then 0 and 2 take the second
    // through "Yes" to "Cancel". With the failed save below that makes four alerts.
    f.host.alertAnswers = {1, 0, 2};
    f.controller.newDocument();  // asks "Do you really...": No
    f.controller.newDocument();  // Yes (default), then the save question: Cancel
    // Giving the workspace a path that cannot be written makes the close skip the save question
    // and reach the failure alert.
    f.controller.setSaveURL(f.dir.file("gone/c.vantor"));
    f.host.alertAnswers = {0};
    EXPECT_FALSE(f.controller.windowShouldClose());
    // Stops the test here if an alert is missing, since the loop below indexes the alerts by
    // position.
    ASSERT_EQ(f.host.alerts.size(), 4u);

    struct Expect {
        std::string message;
        std::vector<std::string> buttons;
        std::string cancel;
    };
    const std::vector<Expect> expected = {
        {"Do you really want to start a new workspace?", {"Yes", "No"}, "No"},
        {"Do you really want to start a new workspace?", {"Yes", "No"}, "No"},
        {"You haven't save your workspace yet, save first?", {"Save", "Don't save", "Cancel"}, "Cancel"},
        {"Fail to save file " + f.dir.file("gone/c.vantor"), {"Don't Quit", "Quit Anyway"}, "Don't Quit"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Alert& a = f.host.alerts[i];
        SCOPED_TRACE(a.message);
        EXPECT_EQ(a.message, expected[i].message);
        EXPECT_EQ(a.buttons, expected[i].buttons);
        // cancelButton is an index into the buttons, compared by its text. For {"Yes", "No"} it
        // must be 1, while for {"Don't Quit", "Quit Anyway"} it is 0 and so coincides with the
        // default button.
        EXPECT_EQ(a.buttons[static_cast<std::size_t>(a.cancelButton)], expected[i].cancel);
        EXPECT_EQ(a.defaultButton, 0);
    }
    // The failed save says why.
    EXPECT_FALSE(f.host.alerts[3].informativeText.empty());
}

// Unlike a failed save while closing, which offers to quit anyway, a failed Save command only
// informs, with a single OK.
TEST(WindowController, AnExplicitSaveThatFailsSaysSo)
{
    Fixture f;
    f.controller.projects().reloadProjects({project("P")});
    f.controller.setSaveURL(f.dir.file("gone/c.vantor"));
    f.controller.saveDocument();
    ASSERT_EQ(f.host.alerts.size(), 1u);
    EXPECT_EQ(f.host.alerts[0].message, "Fail to save file " + f.dir.file("gone/c.vantor"));
    EXPECT_EQ(f.host.alerts[0].buttons, std::vector<std::string>{"OK"});
    // A failed write must not clear the flag, or the changes would pass for saved and a later
    // close would not try again.
    EXPECT_TRUE(f.ctx.isModified());
    // The timer stays silent.
    f.controller.autoSaveAll();
    // The workspace is still modified and its path still cannot be written, yet the count stays at
    // 1: a failing autosave does not interrupt the user.
    EXPECT_EQ(f.host.alerts.size(), 1u);
}
